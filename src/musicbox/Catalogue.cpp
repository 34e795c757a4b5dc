/*
 * Reads catalogue texts, locates and unpacks the category lists they name, and downloads files
 * over HTTP. A catalogue file is read whole, cut into items and handed to the caller one by one.
 * An item then leads to a path inside the music catalogue's folder, the path to inflated bytes,
 * and the bytes to song records. Item values stay GBK until a path or a display text is built from
 * them. The functions share no state apart from one text converter, which has its own lock.
 */
#include "musicbox/Catalogue.h"

#include "content/DataFiles.h"
#include "content/MarkedText.h"
#include "content/ProductContext.h"
#include "musicbox/ContentService.h"
#include "platform/base/ByteReader.h"
#include "platform/base/CodePage.h"
#include "platform/base/File.h"
#include "platform/base/Paths.h"
#include "platform/ui/UiString.h"
#include "util/BlockingFetch.h"
#include "util/Inflate.h"

#include <QDir>
#include <QFileInfo>

#include <charconv>

#include <opencc.h>

namespace {

// In bytes of the raw GBK value: 259 passes, 260 drops the whole item.
constexpr size_t kLongestValue = 259;
constexpr size_t kLongestUrl = 2083;
/// Catalogues are small; a larger file is not one.
constexpr int64_t kLargestCatalogue = 64 << 20;
// Bounds both the packed file and the unpacked size that it states.
constexpr uint32_t kLargestCategoryList = 256 << 20;

// A marker that is not found gives an empty string and the item stays; a value over `limit` gives
// nullopt, which makes ParseCatalogue drop the item.
std::optional<std::string> Attribute(std::string_view item, std::string_view marker, size_t limit)
{
    const std::optional<MarkedText> value = ExtractBetweenA(item, marker, "\"");
    if (!value)
        return std::string();
    if (value->inside.size() > limit)
        return std::nullopt;
    return std::string(value->inside);
}

/// Leading blanks, a sign and digits, as C reads a number; anything else reads as 0.
bool IsEnabled(std::string_view value)
{
    // An item without the attribute counts as enabled.
    if (value.empty())
        return true;
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    // std::from_chars takes a minus but no plus, so a plus is stepped over here.
    if (!value.empty() && value.front() == '+')
        value.remove_prefix(1);
    long number = 0;
    // On text that is no number, or one too large for a long, `number` keeps its 0 and the item is
    // off.
    std::from_chars(value.data(), value.data() + value.size(), number);
    return number != 0;
}

// The added slash keeps siblings out: for the folder /a/b, /a/b/c is inside, while /a/bc and
// /a/b/../c are not.
bool StaysInside(const QString& folder, const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    return clean.startsWith(QDir::cleanPath(folder) + "/");
}

} // namespace

std::vector<CatalogueItem> ParseCatalogue(std::string_view text)
{
    // The text ends at its first NUL; without one, find gives npos and min picks the full size.
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    std::vector<CatalogueItem> items;
    int ordinal = 0;
    for (std::optional<MarkedText> found = ExtractBetweenA(text, "<cat ", "/cat>"); found;
         found = ExtractBetweenA(found->rest, "<cat ", "/cat>")) {
        const std::string_view item = found->inside;
        const std::optional<std::string> enable = Attribute(item, "enable=\"", kLongestValue);
        const std::optional<std::string> name = Attribute(item, "name=\"", kLongestValue);
        const std::optional<std::string> list = Attribute(item, "list=\"", kLongestValue);
        const std::optional<std::string> url = Attribute(item, "url=\"", kLongestUrl);
        const std::optional<std::string> hash = Attribute(item, "hash=\"", kLongestValue);
        if (!enable || !name || !list || !url || !hash || !IsEnabled(*enable))
            continue;
        // The ordinal grows only here, so skipped items leave no gap: if the second of three is
        // disabled, the others get 1 and 2.
        items.push_back({++ordinal, *name, *list, *url, *hash});
    }
    return items;
}

void ReadCatalogueFile(const QString& path, const std::function<void(const CatalogueItem&)>& onItem)
{
    const Result<Bytes> contents = ReadWholeFile(path, kLargestCatalogue);
    if (!contents)
        return;
    // The items live only for this loop; a callback that needs one later has to copy it.
    for (const CatalogueItem& item : ParseCatalogue(AsText(*contents)))
        onItem(item);
}

/// Simplified characters in Traditional form, or the text as it is when the converter's data is missing.
QString ToTraditional(const QString& text)
{
    // One converter serves every thread, so conversions take turns.
    static std::mutex lock;
    static const opencc_t converter = opencc_open(OPENCC_DEFAULT_CONFIG_SIMP_TO_TRAD);
    if (converter == opencc_t(-1) || text.isEmpty())
        return text;
    const QByteArray utf8 = text.toUtf8();
    std::lock_guard guard(lock);
    char* converted = opencc_convert_utf8(converter, utf8.constData(), size_t(utf8.size()));
    if (!converted)
        return text;
    const QString result = QString::fromUtf8(converted);
    // The buffer belongs to OpenCC and goes back through its own function, after QString has
    // copied it.
    opencc_convert_utf8_free(converted);
    return result;
}

QString GbkToDisplayText(std::string_view text)
{
    const QString decoded = DecodeText(AsBytes(text.substr(0, std::min(text.find('\0'), text.size()))), CodePage::Gbk);
    return CurrentUiLanguage() == UiLanguage::TraditionalChinese ? ToTraditional(decoded) : decoded;
}

QString CategoryListPath(const CatalogueItem& item)
{
    const QString folder = QFileInfo(FindDataFile(kMusicCatalogue)).absolutePath();
    const QString name = GbkToDisplayText(item.name);
    const QString list = GbkToDisplayText(item.list);
    if (list.isEmpty())
        return {};
    // A name ending in .torrent puts the list straight into the catalogue's folder; otherwise the
    // name is a subfolder, so "pop" and "a.dat" give "pop/a.dat".
    const QString path = name.endsWith(".torrent", Qt::CaseInsensitive) ? ResolveLooseName(folder, list)
                                                                        : ResolveLooseName(folder, name + "/" + list);
    return StaysInside(folder, path) ? path : QString();
}

std::optional<Bytes> ReadCategoryList(const QString& path)
{
    const Result<Bytes> contents = ReadWholeFile(path, kLargestCategoryList);
    if (!contents)
        return std::nullopt;
    ByteReader in(*contents);
    const uint32_t length = in.U32LE();
    // Checked before inflating: a file under four bytes has no size, and an excessive size must
    // not reach Inflate.
    if (in.Overrun() || length > kLargestCategoryList)
        return std::nullopt;
    return Inflate(in.Rest(), length);
}

std::vector<SongRecord> SplitSongRecords(ByteSpan records)
{
    std::vector<SongRecord> songs;
    while (!records.empty()) {
        auto parsed = MY_MUSIC_ITEM::Parse(records);
        if (!parsed)
            break;
        songs.push_back(std::move(parsed->first));
        // The second value is the number of bytes the record took, so the next one starts right
        // behind it.
        records = records.subspan(parsed->second);
    }
    return songs;
}

bool HttpDownloadToFile(const QString& url, const QString& path, bool force)
{
    const QUrl address(url);
    if (address.scheme() != "http" && address.scheme() != "https")
        return false;
    QNetworkRequest request(address);
    request.setRawHeader("Accept", "*/*");
    // The folder part of the address, without file name or query.
    request.setRawHeader("Referer", address.adjusted(QUrl::RemoveFilename | QUrl::RemoveQuery).toEncoded());
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setRawHeader("Connection", "close");
    request.setHeader(QNetworkRequest::UserAgentHeader, kServiceUserAgent);

    const std::optional<FetchedReply> reply =
        BlockingFetch(request, std::nullopt, {}, [] { return Product().Closing.load(); });
    if (!reply || (reply->status != 200 && reply->status != 206) || !reply->length)
        return false;
    // Only sizes are compared, so new content of equal length needs `force`.
    if (!force && GetFileSize64(path) == *reply->length)
        return false;
    // The file is replaced only once the body is complete; a transfer cut short leaves the old one
    // in place.
    if (reply->body.size() != *reply->length)
        return false;
    (void)CreateDirectoryTree(path);
    return Succeeded(ReplaceFile(path, AsBytes(reply->body)));
}

bool DownloadFileWithRetry(const QString& path, const QString& url, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Forced, because an unforced download also returns false for a file of equal size, which
        // would count as a failure here.
        if (HttpDownloadToFile(url, path, true))
            return true;
    }
    return false;
}
