/*
 * Gathers the filters that might open a name and ranks them. Each candidate is added under a
 * Group, which decides its place, so the calls need not follow the final order: extension matches
 * are added after the stored check bytes, yet OwnExtension ranks higher. A name that LocalPathOf
 * turns into a path is matched by the file's bytes, any other by its protocol, and both kinds by
 * extension.
 */
#include "engine/SourceCandidates.h"

#include "engine/CheckBytes.h"
#include "platform/base/KeyStore.h"
#include "platform/base/Paths.h"

#include <QUrl>

namespace {

/// Candidates are tried in this order.
enum Group {
    // The numeric values are the ranking, so moving or inserting a name here changes which filter
    // is tried first.
    OwnProtocol,
    OwnCheckBytes,
    OwnExtension,
    OwnCatchAll,
    StoredProtocolAndExtension,
    StoredProtocol,
    UrlReader,
    StoredExtension,
    StoredCheckBytes,
    FileReader,
};

constexpr CLSID kStreamBufferSourceClsid = "C9F5FE02-F851-4EB5-99EE-AD602AF1E619"_guid;
const QString kSourceFilterValue = QStringLiteral("Source Filter");

QString ClassesKey(const QString& path)
{
    return kClassesRootKey.toString() + u'\\' + path;
}

GUID StoredGuid(const QString& key, const QString& name)
{
    // A missing value and one that is no GUID both come out as GUID_NULL, which AddRegistered
    // drops.
    return GUID::FromString(KeyStore::Current().Get<QString>(key, name).value_or(QString())).value_or(GUID_NULL);
}

void AddRegistered(CFGFilterList& list, Group group, const CLSID& clsid, std::vector<MediaTypePair> types = {})
{
    // Callers can pass on whatever the key store gave them: a null class id adds nothing.
    if (clsid.IsNull())
        return;
    auto descriptor = std::make_shared<CFGFilterRegistry>(clsid);
    descriptor->SetMediaTypes(std::move(types));
    list.Add(std::move(descriptor), group);
}

void AddOwnSources(CFGFilterList& list, const std::vector<DescriptorPtr>& sources, Group group,
                   const std::function<bool(const SourceCriteria&)>& suits)
{
    // A source that suits several groups is handed to the list once for each of them.
    for (const DescriptorPtr& source : sources) {
        if (suits(source->criteria))
            list.Add(source, group);
    }
}

void AddUrlSources(CFGFilterList& list, const QString& protocol, const QString& extension)
{
    const QString key = ClassesKey(protocol);
    // For protocol "mms" and extension ".asf" this reads the value ".asf" of the key
    // "mms\Extensions", below the classes root.
    if (!extension.isEmpty())
        AddRegistered(list, StoredProtocolAndExtension, StoredGuid(key + "\\Extensions", extension));
    AddRegistered(list, StoredProtocol, StoredGuid(key, kSourceFilterValue));
    AddRegistered(list, UrlReader, CLSID_URLReader);
}

/// Below "Media Type\<major>\<subtype>", every value is a pattern of check bytes.
void AddStoredMediaTypes(CFGFilterList& list, const ReadableFile& file)
{
    KeyStore& store = KeyStore::Current();
    // Values that are not strings are passed over, and one matching pattern is enough.
    const auto matchesFile = [&](const auto& value) {
        const auto* pattern = std::get_if<QString>(&value.second);
        return pattern && MatchesCheckBytes(file, *pattern);
    };
    for (const QString& majorName : store.SubKeys(ClassesKey("Media Type"))) {
        const QString majorKey = ClassesKey("Media Type\\" + majorName);
        for (const QString& subName : store.SubKeys(majorKey)) {
            const QString key = majorKey + u'\\' + subName;
            const auto major = GUID::FromString(majorName);
            const auto sub = GUID::FromString(subName);
            // Both key names must parse as GUIDs. That also skips the "Extensions" key, which lies
            // beside the major types and is read by AddStoredExtension.
            if (major && sub && std::ranges::any_of(store.Values(key), matchesFile))
                AddRegistered(list, StoredCheckBytes, StoredGuid(key, kSourceFilterValue), {{*major, *sub}});
        }
    }
}

void AddStoredExtension(CFGFilterList& list, const QString& extension)
{
    const QString key = ClassesKey("Media Type\\Extensions\\" + extension);
    // The two types may be GUID_NULL when the key lacks them; the filter is still added if its
    // class id is there.
    AddRegistered(list, StoredExtension, StoredGuid(key, kSourceFilterValue),
                  {{StoredGuid(key, "Media Type"), StoredGuid(key, "Subtype")}});
}

} // namespace

std::optional<QString> LocalPathOf(const QString& name)
{
    if (name.startsWith("file://", Qt::CaseInsensitive))
        return QUrl(name).toLocalFile();
    return IsUrl(name) ? std::nullopt : std::optional(name);
}

Result<std::vector<DescriptorPtr>> FindSourceCandidates(const QString& name, const std::vector<DescriptorPtr>& sources)
{
    const QString extension = LowerCaseExtension(name);
    CFGFilterList list;
    // This extension gets its own source in the first group, for a local name and a URL alike.
    if (extension == ".dvr-ms")
        list.Add(std::make_shared<CFGFilterRegistry>(kStreamBufferSourceClsid, ToMerit64(MERIT_PREFERRED)),
                 OwnProtocol);

    if (const std::optional<QString> path = LocalPathOf(name)) {
        // An audio-CD track is named below its drive or image and is no file of its own.
        const auto file = OpenFileForReading(*path);
        // A track that cannot be opened goes on without the byte tests, so only its extension and
        // the catch-all entries can find it a reader.
        if (!file && extension != ".cda")
            return Failure{VFW_E_NOT_FOUND};
        if (file) {
            AddOwnSources(list, sources, OwnCheckBytes, [&](const SourceCriteria& criteria) {
                return std::ranges::any_of(criteria.checkBytes,
                                           [&](const QString& pattern) { return MatchesCheckBytes(**file, pattern); });
            });
            AddStoredMediaTypes(list, **file);
        }
    } else {
        const QString protocol = name.section(u':', 0, 0).trimmed().toLower();
        AddOwnSources(list, sources, OwnProtocol,
                      [&](const SourceCriteria& criteria) { return criteria.protocols.contains(protocol); });
        AddUrlSources(list, protocol, extension);
    }

    if (!extension.isEmpty()) {
        AddOwnSources(list, sources, OwnExtension,
                      [&](const SourceCriteria& criteria) { return criteria.extensions.contains(extension); });
        AddStoredExtension(list, extension);
    }
    // Sources that state no criteria at all are candidates for every name that gets this far.
    AddOwnSources(list, sources, OwnCatchAll, &SourceCriteria::IsEmpty);
    // The stock file reader is added for URLs as well, in the last group.
    AddRegistered(list, FileReader, CLSID_AsyncReader, {{MEDIATYPE_Stream}});
    return list.Sorted();
}
