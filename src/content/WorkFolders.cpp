/*
 * Makes the work folders inside the user's data folder and deletes files from a given one, without
 * descending into its subfolders.
 */
#include "content/WorkFolders.h"

#include "platform/base/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

constexpr qint64 kOldFileSeconds = 7 * 24 * 3600;

} // namespace

void CreateWorkFolders()
{
    for (const QString& folder : kWorkFolders)
        QDir().mkpath(UserDataFolder() + u'/' + folder);
}

void CleanWorkFolder(const QString& subfolder, bool oldOnly, const QString& name)
{
    const QDir folder(UserDataFolder() + u'/' + subfolder);
    const QStringList filters = name.isEmpty() ? QStringList() : QStringList{name};
    const QDateTime now = QDateTime::currentDateTime();
    for (const QFileInfo& entry : folder.entryInfoList(filters, QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry.size() == 0 || entry.isSymLink())
            continue;
        // `secsTo` gives 0 for an invalid time, so a file without a known read time stays when
        // `oldOnly` is set.
        if (!oldOnly || entry.lastRead().secsTo(now) > kOldFileSeconds)
            QFile::remove(entry.filePath());
    }
}
