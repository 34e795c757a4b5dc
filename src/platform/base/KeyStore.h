#pragma once

#include "platform/base/Bytes.h"
#include "platform/base/Result.h"

#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <variant>

using KeyValue = std::variant<uint32_t, QString, Bytes>;

struct LessIgnoringCase {
    bool operator()(const QString& a, const QString& b) const { return a.compare(b, Qt::CaseInsensitive) < 0; }
};
using KeyValues = std::map<QString, KeyValue, LessIgnoringCase>;
/// The values of each key, by the key's whole path.
using KeyTree = std::map<QString, KeyValues, LessIgnoringCase>;

/// How a tree is laid out in a file.
struct KeyFileFormat {
    KeyTree (*parse)(ByteSpan contents);
    Bytes (*serialize)(const KeyTree& tree);
};
extern const KeyFileFormat kTypedKeyFormat;
/// A section for each key. Every value comes back as text.
extern const KeyFileFormat kIniKeyFormat;

/// Named values below keys such as `Software\Maker\Program`, in a private file that threads and processes share.
///
/// Names ignore case. A read costs one `stat` while the file is unchanged. A change is merged into the latest contents
/// under a lock, and the file is replaced atomically, unless the change leaves it as it was; a change that cannot be
/// written is reported and dropped.
class KeyStore {
public:
    /// With an empty path the store lives in memory only.
    explicit KeyStore(QString path = {}, const KeyFileFormat& format = kTypedKeyFormat);

    /// The user's store, unless a `KeyStoreRedirect` is in force on this thread.
    static KeyStore& Current();

    std::optional<KeyValue> Value(const QString& key, const QString& name);
    /// Empty when the value is missing or of another type.
    template <class T>
    std::optional<T> Get(const QString& key, const QString& name)
    {
        const auto value = Value(key, name);
        return value && std::holds_alternative<T>(*value) ? std::optional(std::get<T>(*value)) : std::nullopt;
    }
    KeyValues Values(const QString& key);
    /// Every key with its values.
    KeyTree Tree();
    QStringList SubKeys(const QString& key);
    bool HasKey(const QString& key);

    HRESULT Set(const QString& key, const QString& name, KeyValue value);
    HRESULT DeleteValue(const QString& key, const QString& name);
    /// Deletes the key with all below it.
    HRESULT DeleteKey(const QString& key);

    /// Writes all that `changes` does in one step and gives its outcome. Other threads wait meanwhile.
    HRESULT Batch(const std::function<void()>& changes);

private:
    using Change = std::function<void(KeyTree&)>;
    /// A file's inode, size and time of last change.
    using Stamp = std::array<int64_t, 4>;

    HRESULT Apply(Change change);
    HRESULT Refresh();
    HRESULT Commit();
    HRESULT MergeIntoFile(const std::vector<Change>& changes);

    const QString m_path;
    const KeyFileFormat m_format;
    std::recursive_mutex m_mutex; ///< Guards all below; taken before the file's lock.
    KeyTree m_tree;
    std::optional<Stamp> m_stamp;
    std::vector<Change> m_pending;
    int m_batchDepth = 0;
};

/// While it lives, `KeyStore::Current` gives `target` on this thread.
class KeyStoreRedirect {
public:
    explicit KeyStoreRedirect(KeyStore& target);
    KeyStoreRedirect(const KeyStoreRedirect&) = delete;
    ~KeyStoreRedirect();

private:
    KeyStore* const m_previous;
};
