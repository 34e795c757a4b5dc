/*
 * Answers questions about files and prepares folders and target paths for writing; loose names are
 * resolved against the user's data folder, recordings against their configured folder.
 */
#include "content/DataFiles.h"

#include "content/MemoryFile.h"
#include "content/ProductContext.h"
#include "platform/base/Paths.h"

#include <QDir>

bool FileExists(const QString& path)
{
    return FindMemoryFile(path) || QFileInfo::exists(path);
}

int64_t GetFileSize64(const QString& path)
{
    const auto file = OpenFileForReading(path);
    return file ? (*file)->Size() : 0;
}

HRESULT CreateDirectoryTree(const QString& path)
{
    // "a/b/c.bin" gives "a/b/"; a path without '/' gives an empty folder, which counts as success.
    const QString folder = path.left(path.lastIndexOf(u'/') + 1);
    return folder.isEmpty() || QDir().mkpath(folder) ? S_OK : E_ACCESSDENIED;
}

QString GetModuleFolderPath(const QString& name)
{
    return ResolveLooseName(UserDataFolder(), name);
}

QString CreateDataSubfolder(const QString& name)
{
    const QString folder = GetModuleFolderPath(name);
    QDir().mkpath(folder);
    return folder;
}

HRESULT CopyFileToProgramFolder(const QString& subfolder, const QString& path)
{
    const QString target = QDir(CreateDataSubfolder(subfolder)).filePath(QFileInfo(path).fileName());
    // Equal size alone counts as the same file, whatever the contents; S_FALSE is still a success
    // code.
    if (FileExists(target) && GetFileSize64(target) == GetFileSize64(path))
        return S_FALSE;
    const Result<Bytes> contents = ReadWholeFile(path);
    return contents ? ReplaceFile(target, *contents) : contents.Code();
}

QString MakeDataFilePath(const QString& name)
{
    const QDir folder(Product().Recording.folder.Get());
    folder.mkpath(".");
    // Folders in the name are dropped: "x/clip.avi" gives "clip.avi".
    return folder.filePath(QFileInfo(name).fileName());
}
