/*
 * Shares one hold on a folder among the readers of this process and backs it with a lock file that
 * other players can see. The map keeps weak references, so the release of the last reader's
 * pointer runs the destructor that deletes the folder. Cleaned paths serve as keys throughout.
 */
#include "platform/stock/dvd/UnpackedFolders.h"

#include "platform/base/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <map>
#include <mutex>

namespace {

QString LockPath(const QString& folder)
{
    return QDir::cleanPath(folder) + ".lock";
}

/// One folder's hold in this process; the lock is null when another player holds the folder.
struct FolderHold {
    QString folder;
    std::unique_ptr<QLockFile> lock;

    ~FolderHold()
    {
        // Without the lock the folder is another player's and stays. Otherwise it is deleted
        // before unlocking, so that nobody can claim it halfway.
        if (!lock)
            return;
        QDir(folder).removeRecursively();
        lock->unlock();
    }
};

struct Holds {
    std::mutex mutex; ///< Guards `byFolder`.
    std::map<QString, std::weak_ptr<FolderHold>> byFolder;
};

Holds& HoldsOfProcess()
{
    static Holds holds;
    return holds;
}

} // namespace

QString UnpackedImagesFolder()
{
    return QDir(UserDataFolder()).filePath("disc-images");
}

std::shared_ptr<void> HoldUnpackedFolder(const QString& folder)
{
    Holds& holds = HoldsOfProcess();
    const std::lock_guard guard(holds.mutex);
    const QString key = QDir::cleanPath(folder);
    if (std::shared_ptr<FolderHold> held = holds.byFolder[key].lock())
        return held;
    auto hold = std::make_shared<FolderHold>();
    hold->folder = key;
    QDir().mkpath(QFileInfo(key).absolutePath());
    auto lock = std::make_unique<QLockFile>(LockPath(key));
    // Zero turns off expiry by age, so a lock held for hours stays valid.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        hold->lock = std::move(lock);
    // A hold without a lock is recorded too, and later readers share it while it lives.
    holds.byFolder[key] = hold;
    return hold;
}

void RemoveLeftUnpackedFolders(const QString& root)
{
    Holds& holds = HoldsOfProcess();
    const std::lock_guard guard(holds.mutex);
    const QDir dir(root);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString folder = QDir::cleanPath(dir.filePath(name));
        // An expired entry does not shield its folder.
        if (const auto held = holds.byFolder.find(folder); held != holds.byFolder.end() && !held->second.expired())
            continue;
        // A lock whose player has ended is stale, and taken over.
        QLockFile lock(LockPath(folder));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue;
        QDir(folder).removeRecursively();
        lock.unlock();
    }
}
