#include "content/Desktop.h"

#include "content/ContentTexts.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStandardPaths>

QFont GetDefaultLogFont()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::font() : QFont(QString());
}

void ApplyDefaultFont(QWidget& window)
{
    window.setFont(GetDefaultLogFont());
}

void CreateDefaultPointFont(QWidget& window)
{
    constexpr int kPoints = 12 * 72 / 96;
    QFont font = GetDefaultLogFont();
    font.setPointSize(kPoints);
    window.setFont(font);
}

QString BrowseForFolder(QWidget* owner)
{
    return QFileDialog::getExistingDirectory(owner, Tr(kBrowseDirectoryText), QDir::homePath());
}

HRESULT DeleteFileToRecycleBin(const QString& path)
{
    if (!QFileInfo::exists(path))
        return STG_E_FILENOTFOUND;
    // The home trash lies in the data folder, which a new account may not have yet. Without it the toolkit moves the
    // file into "files" below the working folder and calls that a success; so the folder is made first, and a file
    // that went anywhere but to an absolute place is put back.
    // The folders that the toolkit then makes there go too, unless they were there before.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    const QStringList stray{QStringLiteral("files"), QStringLiteral("info")};
    QStringList strayBefore;
    for (const QString& folder : stray)
        if (QFileInfo::exists(folder))
            strayBefore.append(folder);
    QString trashed;
    if (!QFile::moveToTrash(path, &trashed))
        return E_FAIL;
    if (QDir::isAbsolutePath(trashed))
        return S_OK;
    QFile::rename(trashed, path);
    QFile::remove(QFileInfo(trashed).path() + "/../info/" + QFileInfo(trashed).fileName() + ".trashinfo");
    for (const QString& folder : stray)
        if (!strayBefore.contains(folder))
            QDir().rmdir(folder);
    return E_FAIL;
}
