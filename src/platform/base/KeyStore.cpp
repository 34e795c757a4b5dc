/*
 * Keeps a tree of named values in step with a file that other processes may change too. Reads go
 * through `Refresh`, which parses the file again when its stamp differs. A change runs on the tree
 * at once and is queued; when the outermost `Batch` ends, `Commit` replays the queue on the file's
 * latest contents. A change must therefore bear being run twice, on different trees.
 */
#include "platform/base/KeyStore.h"

#include "platform/base/File.h"
#include "platform/base/Paths.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

thread_local KeyStore* t_redirect = nullptr;

bool OpenPrivately(QFile& file)
{
    return file.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner);
}

bool IsBelow(const QString& path, const QString& key)
{
    // The added separator keeps `Software\MakerTwo` from counting as below `Software\Maker`.
    return key.isEmpty() || path.startsWith(key + u'\\', Qt::CaseInsensitive);
}

} // namespace

KeyStore::KeyStore(QString path, const KeyFileFormat& format) : m_path(std::move(path)), m_format(format) {}

KeyStore& KeyStore::Current()
{
    if (t_redirect)
        return *t_redirect;
    static KeyStore user(UserDataFolder() + "/Melodra.keys");
    return user;
}

std::optional<KeyValue> KeyStore::Value(const QString& key, const QString& name)
{
    std::lock_guard lock(m_mutex);
    // A failed refresh leaves the last tree read in place, and the answer comes from that.
    Refresh();
    const auto values = m_tree.find(key);
    if (values == m_tree.end() || !values->second.contains(name))
        return std::nullopt;
    return values->second.at(name);
}

KeyValues KeyStore::Values(const QString& key)
{
    std::lock_guard lock(m_mutex);
    Refresh();
    return m_tree.contains(key) ? m_tree.at(key) : KeyValues();
}

KeyTree KeyStore::Tree()
{
    std::lock_guard lock(m_mutex);
    Refresh();
    return m_tree;
}

QStringList KeyStore::SubKeys(const QString& key)
{
    std::lock_guard lock(m_mutex);
    Refresh();
    QStringList names;
    for (const auto& [path, values] : m_tree) {
        if (!IsBelow(path, key))
            continue;
        // For the key `Software`, the path `Software\Maker\Program` gives `Maker`, even when
        // `Software\Maker` has no entry of its own.
        const QString name = path.mid(key.isEmpty() ? 0 : key.size() + 1).section(u'\\', 0, 0);
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

bool KeyStore::HasKey(const QString& key)
{
    std::lock_guard lock(m_mutex);
    // `SubKeys` goes first because it refreshes the tree that `contains` looks at; the recursive
    // mutex lets it lock again.
    return !SubKeys(key).isEmpty() || m_tree.contains(key);
}

HRESULT KeyStore::Set(const QString& key, const QString& name, KeyValue value)
{
    return Apply([key, name, value = std::move(value)](KeyTree& tree) { tree[key][name] = value; });
}

HRESULT KeyStore::DeleteValue(const QString& key, const QString& name)
{
    return Apply([key, name](KeyTree& tree) {
        if (tree.contains(key))
            tree[key].erase(name);
    });
}

HRESULT KeyStore::DeleteKey(const QString& key)
{
    return Apply([key](KeyTree& tree) {
        tree.erase(key);
        std::erase_if(tree, [&](const auto& entry) { return IsBelow(entry.first, key); });
    });
}

HRESULT KeyStore::Batch(const std::function<void()>& changes)
{
    std::lock_guard lock(m_mutex);
    // Must come before the depth rises: inside a batch `Refresh` does nothing, as reading again
    // would drop the changes not yet written.
    Refresh();
    ++m_batchDepth;
    changes();
    return --m_batchDepth == 0 ? Commit() : S_OK;
}

HRESULT KeyStore::Apply(Change change)
{
    return Batch([&] {
        change(m_tree);
        m_pending.push_back(std::move(change));
    });
}

HRESULT KeyStore::Refresh()
{
    if (m_path.isEmpty() || m_batchDepth > 0)
        return S_OK;
    struct stat status {};
    stat(QFile::encodeName(m_path).constData(), &status);
    // Taken before the read, so a file replaced in between shows another stamp next time and is
    // read again.
    const Stamp stamp{int64_t(status.st_ino), status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
    if (stamp == m_stamp)
        return S_OK;

    const Result<Bytes> contents = ReadWholeFile(m_path);
    if (!contents && contents.Code() != STG_E_FILENOTFOUND)
        return contents.Code();
    m_tree = contents ? m_format.parse(*contents) : KeyTree();
    m_stamp = stamp;
    return S_OK;
}

HRESULT KeyStore::Commit()
{
    const std::vector<Change> changes = std::exchange(m_pending, {});
    if (m_path.isEmpty() || changes.empty())
        return S_OK;
    // Forces a read of the file, so that the changes, already in `m_tree`, are replayed on its
    // contents alone. The second reset rids the tree of changes that could not be written.
    m_stamp.reset();
    const HRESULT result = MergeIntoFile(changes);
    m_stamp.reset();
    return result;
}

HRESULT KeyStore::MergeIntoFile(const std::vector<Change>& changes)
{
    // Locks a separate file, since the rename gives `m_path` a new inode and a lock on the old one
    // would not keep out those who open the new.
    const FileLock lock(m_path + ".lock");
    if (!lock.IsHeld())
        return ResultOfErrno(lock.Error(), STG_E_WRITEFAULT);
    RETURN_IF_FAILED(Refresh());
    const Bytes before = m_format.serialize(m_tree);
    for (const Change& change : changes)
        change(m_tree);
    const Bytes after = m_format.serialize(m_tree);
    // Values set again to what they hold change nothing, and the file is left alone: each replacement waits for the
    // disk, and a start sets a few dozen values as they were.
    if (after == before)
        return S_OK;

    // The lock makes one fixed name safe, so killed writers leave no litter behind.
    QFile next(m_path + ".new");
    const QByteArray contents = ToByteArray(after);
    // The data is synced before the rename, so that the name does not come to stand for contents
    // still unwritten.
    if (!OpenPrivately(next) || next.write(contents) != contents.size() || !next.flush() ||
        fdatasync(next.handle()) != 0 ||
        rename(QFile::encodeName(next.fileName()).constData(), QFile::encodeName(m_path).constData()) != 0)
        return ResultOfErrno(errno, STG_E_WRITEFAULT);
    return S_OK;
}

// Redirects nest: each puts back the one before it, so they must end in reverse order on the
// thread that made them.
KeyStoreRedirect::KeyStoreRedirect(KeyStore& target) : m_previous(std::exchange(t_redirect, &target)) {}

KeyStoreRedirect::~KeyStoreRedirect()
{
    t_redirect = m_previous;
}
