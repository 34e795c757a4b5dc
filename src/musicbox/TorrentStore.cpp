/*
 * Adds torrents to the session from magnet links and .torrent files, and keeps their handles in
 * m_torrents for lookup by info hash. AddTorrentSources takes m_lock and picks one of two paths;
 * the magnet path switches to the file path when a valid .torrent is already stored for the hash.
 * Resume data, when it matches, replaces the fresh parameters before the torrent is added. The
 * rest builds the addresses around this: web seeds and trackers for a song, and magnet links with
 * their Base32 and URL encodings.
 */
#include "musicbox/BtEngine.h"

#include "platform/base/File.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/announce_entry.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int64_t kLargestResumeFile = 8'000'000;
/// The torrent engine's word for no limit on connections or uploads.
constexpr int kNoLimit = -1;
// A digit's position is its value: 'A' is 0, 'Z' is 25, '2' is 26 and '7' is 31.
constexpr std::string_view kBase32Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

bool FileExists(const std::string& path)
{
    return QFile::exists(QString::fromStdString(path));
}

void RemoveFile(const std::string& path)
{
    QFile::remove(QString::fromStdString(path));
}

// A torrent added by magnet link has no torrent_file until its metadata arrives.
bool HasMetadata(const lt::torrent_handle& handle)
{
    return handle.is_valid() && handle.torrent_file() != nullptr;
}

// Adds the seeds of a '|'-separated list that the torrent does not have yet. Before the metadata
// is there, the list is added without this comparison.
void AddWebSeedList(std::string_view list, const lt::torrent_handle& handle)
{
    const std::set<std::string> present = HasMetadata(handle) ? handle.url_seeds() : std::set<std::string>();
    for (const std::string& seed : SplitBarList(list)) {
        if (!present.contains(seed))
            handle.add_url_seed(seed);
    }
}

// Adds the trackers whose exact address is not present yet, all in tier 0. As with web seeds, the
// comparison needs the metadata.
void AddTrackerList(std::string_view list, const lt::torrent_handle& handle)
{
    std::vector<lt::announce_entry> present;
    if (HasMetadata(handle))
        present = handle.trackers();
    for (const std::string& tracker : SplitBarList(list)) {
        if (std::any_of(present.begin(), present.end(),
                        [&](const lt::announce_entry& entry) { return entry.url == tracker; }))
            continue;
        lt::announce_entry entry(tracker);
        entry.tier = 0;
        handle.add_tracker(entry);
    }
}

void RaiseIfMissing(const lt::torrent_handle& handle, lt::piece_index_t piece)
{
    if (!handle.have_piece(piece) && handle.piece_priority(piece) != lt::top_priority)
        handle.piece_priority(piece, lt::top_priority);
}

/// The given sources of a torrent that was known by its magnet link alone, then those its file names.
void AddKnownSources(const lt::torrent_handle& known, const lt::torrent_info& info, std::string_view webSeeds,
                     std::string_view trackers)
{
    AddWebSeedList(webSeeds, known);
    AddTrackerList(trackers, known);
    // Each address from the file goes through the list functions one at a time, so those just
    // added from the caller's lists are not added again.
    for (const lt::announce_entry& tracker : info.trackers())
        AddTrackerList(tracker.url, known);
    for (const lt::web_seed_entry& seed : info.web_seeds())
        AddWebSeedList(seed.url, known);
}

/// The stored resume data of this torrent, when the file holds any for it.
bool ReadResumeData(const std::string& path, const lt::torrent_info& info, lt::add_torrent_params& params)
{
    const Result<Bytes> resume = ReadWholeFile(QString::fromStdString(path), kLargestResumeFile);
    if (!resume || resume->empty())
        return false;
    lt::error_code resumeError;
    lt::add_torrent_params saved = lt::read_resume_data(
        {reinterpret_cast<const char*>(resume->data()), std::ptrdiff_t(resume->size())}, resumeError);
    // Data that belongs to another torrent is refused. `params` is written after this test, so it
    // keeps its values on every failure.
    if (resumeError || saved.info_hashes.v1 != info.info_hashes().v1)
        return false;
    params = std::move(saved);
    return true;
}

/// A single file streams from its ends first; a torrent of several files waits until one is chosen, unless it
/// resumed with its metadata. A finished one seeds.
void StartAddedTorrent(const lt::torrent_handle& handle, int pieces, bool severalFiles)
{
    // Expects a torrent that was added paused. An unfinished single-file torrent gets its
    // priorities here but stays paused; NormalizeTorrent resumes it when a range is streamed.
    const lt::piece_index_t firstPiece{0};
    const lt::piece_index_t lastPiece{pieces - 1};
    if (HasMetadata(handle)) {
        handle.unset_flags(lt::torrent_flags::sequential_download);
        if (!severalFiles) {
            // Resets the middle pieces, as resume data may bring back older priorities. With 5
            // pieces, 1 to 3 become default and 0 and 4 are raised; with a single piece the loop
            // does not run.
            for (lt::piece_index_t piece{1}; piece < lastPiece; ++piece) {
                if (handle.piece_priority(piece) != lt::default_priority)
                    handle.piece_priority(piece, lt::default_priority);
            }
            RaiseIfMissing(handle, firstPiece);
            RaiseIfMissing(handle, lastPiece);
        } else if (handle.flags() & lt::torrent_flags::paused) {
            handle.set_flags(lt::torrent_flags::auto_managed);
            handle.resume();
        }
    }
    if (handle.status().is_finished && (handle.flags() & lt::torrent_flags::paused)) {
        handle.set_flags(lt::torrent_flags::super_seeding | lt::torrent_flags::auto_managed);
        handle.resume();
    }
}

/// The extension of the last part of a path or address, with its dot.
std::string_view ExtensionOf(std::string_view path)
{
    // A dot before the last separator belongs to a folder, so "a.b/song" has no extension while
    // "a/song.mp3" gives ".mp3".
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == path.npos || (slash != path.npos && dot < slash))
        return {};
    return path.substr(dot);
}

bool StartsWithHttp(std::string_view text)
{
    constexpr std::string_view kHttp = "http://";
    return text.size() >= kHttp.size() &&
           std::equal(kHttp.begin(), kHttp.end(), text.begin(), [](char a, char b) { return a == std::tolower(b); });
}

} // namespace

std::string HexOf(const lt::sha1_hash& hash)
{
    return HexText({reinterpret_cast<const uint8_t*>(hash.data()), hash.size()});
}

InfoHash ToInfoHash(const lt::sha1_hash& hash)
{
    InfoHash bytes;
    std::memcpy(bytes.data(), hash.data(), bytes.size());
    return bytes;
}

// Takes m_lock itself; code that already holds the lock calls FindLocked.
std::optional<lt::torrent_handle> CBTEngine::FindTorrent(const InfoHash& infoHash)
{
    std::lock_guard lock(m_lock);
    return FindLocked(infoHash);
}

// Needs m_lock held by the caller. The first byte of the hash picks the bucket and the full hex
// text is the key, so a hash that starts with ab is looked up in bucket 171. Insert has to file
// handles in the same way.
std::optional<lt::torrent_handle> CBTEngine::FindLocked(const InfoHash& infoHash)
{
    if (!m_session)
        return std::nullopt;
    const auto& bucket = m_torrents[infoHash[0]];
    const auto found = bucket.find(HexText(infoHash));
    if (found == bucket.end())
        return std::nullopt;
    return found->second;
}

// Replaces the handle of a torrent that is already filed under this hash. The caller holds m_lock.
void CBTEngine::Insert(const lt::torrent_handle& handle)
{
    const lt::sha1_hash hash = handle.info_hashes().v1;
    m_torrents[uint8_t(hash[0])][HexOf(hash)] = handle;
}

void CBTEngine::AddTorrentSources(std::string_view trackers, const QString& torrentPath, std::string_view text,
                                  std::string_view webSeeds)
{
    std::lock_guard lock(m_lock);
    if (!m_session || m_cacheFolder.empty() || !QDir(m_options.cacheFolder).exists())
        return;
    // A given path wins over the text. Whatever does not begin with "magnet:" is taken as the path
    // of a .torrent file.
    const std::string source = torrentPath.isEmpty() ? std::string(text) : torrentPath.toStdString();
    if (source.empty())
        return;
    try {
        if (source.starts_with("magnet:"))
            AddFromMagnet(source, webSeeds, trackers);
        else
            AddFromTorrentFile(webSeeds, trackers, source);
    } catch (const std::exception&) {
        // A handle that went away while it was set up leaves the torrent out.
    }
}

// Runs under the m_lock of AddTorrentSources, hence FindLocked. A link without a readable info
// hash adds nothing.
void CBTEngine::AddFromMagnet(std::string_view link, std::string_view webSeeds, std::string_view trackers)
{
    const std::optional<InfoHash> infoHash = MagnetInfoHash(link);
    if (!infoHash)
        return;
    const std::string hex = HexText(*infoHash);
    const std::string torrentFile = TorrentFilePath(hex);
    lt::error_code error;
    // A stored .torrent is preferred, since it has the metadata that a magnet link would first
    // have to fetch from peers. A file that does not parse falls through to the link.
    if (FileExists(torrentFile) && lt::torrent_info(torrentFile, error).is_valid() && !error) {
        AddFromTorrentFile(webSeeds, trackers, torrentFile);
        return;
    }
    if (FindLocked(*infoHash))
        return;

    lt::add_torrent_params params = lt::parse_magnet_uri(lt::string_view(link.data(), link.size()), error);
    if (error)
        return;
    params.storage_mode = lt::storage_mode_sparse;
    // In seed mode libtorrent would assume that all the data is already on disk.
    params.flags &= ~lt::torrent_flags::seed_mode;
    params.save_path = SavePath(hex);
    const lt::torrent_handle handle = m_session->add_torrent(std::move(params), error);
    if (error || !handle.is_valid())
        return;
    AddWebSeedList(webSeeds, handle);
    AddTrackerList(trackers, handle);
    // The link is kept on disk until AddFromTorrentFile finds the metadata for the same hash and
    // removes it.
    if (!FileExists(MagnetFilePath(hex)))
        SaveBufferToFile(AsBytes(link), MagnetFilePath(hex));
    Insert(handle);
    // Here the connection limit of the engine applies, whereas a torrent added from its file has
    // none.
    handle.set_max_connections(m_connectionLimit);
    handle.set_max_uploads(kNoLimit);
    handle.set_upload_limit(m_uploadLimit);
    handle.set_download_limit(m_downloadLimit);
}

// Adds a torrent with known metadata, or completes one that was known by its magnet link alone.
// Called with m_lock held, directly or through AddFromMagnet.
void CBTEngine::AddFromTorrentFile(std::string_view webSeeds, std::string_view trackers, const std::string& path)
{
    if (m_cacheFolder.empty() || !QDir(m_options.cacheFolder).exists())
        return;
    lt::error_code error;
    auto info = std::make_shared<lt::torrent_info>(path, error);
    if (error || !info->is_valid())
        return;
    const std::string hex = HexOf(info->info_hashes().v1);

    if (const std::optional<lt::torrent_handle> known = FindLocked(ToInfoHash(info->info_hashes().v1))) {
        // The metadata goes into the existing handle, so its place in m_torrents stays valid. A
        // torrent that already has its metadata is left as it is.
        if (known->is_valid() && !HasMetadata(*known) && known->set_metadata(info->info_section())) {
            AddKnownSources(*known, *info, webSeeds, trackers);
            RemoveFile(MagnetFilePath(hex));
        }
        return;
    }
    RemoveFile(MagnetFilePath(hex));

    lt::add_torrent_params params;
    // On success this replaces the whole of `params`, so every field set by hand has to follow it.
    const bool resumed = ReadResumeData(ResumeFilePath(hex), *info, params);
    const bool severalFiles = info->num_files() > 1;
    if (!resumed && severalFiles) {
        // Nothing is fetched until a file is chosen.
        params.file_priorities.assign(size_t(info->num_files()), lt::dont_download);
        params.piece_priorities.assign(size_t(info->num_pieces()), lt::dont_download);
    }
    params.ti = info;
    // Without auto_managed, libtorrent's queue does not start the torrent by itself. Without
    // duplicate_is_error, adding a torrent that the session already has returns its handle instead
    // of an error.
    params.flags &=
        ~(lt::torrent_flags::seed_mode | lt::torrent_flags::auto_managed | lt::torrent_flags::duplicate_is_error);
    // Added paused, so that StartAddedTorrent can set the priorities before any piece is
    // requested.
    params.flags |= lt::torrent_flags::paused;
    params.storage_mode = lt::storage_mode_sparse;
    params.save_path = SavePath(hex);
    const lt::torrent_handle handle = m_session->add_torrent(std::move(params), error);
    if (error || !handle.is_valid())
        return;

    {
        const auto listening = ListenFirst();
        StartAddedTorrent(handle, info->num_pieces(), severalFiles);
    }
    AddWebSeedList(webSeeds, handle);
    AddTrackerList(trackers, handle);
    Insert(handle);
    handle.set_max_connections(kNoLimit);
    handle.set_max_uploads(kNoLimit);
    handle.set_upload_limit(m_uploadLimit);
    handle.set_download_limit(m_downloadLimit);
}

// Adds the default trackers and the song's web seeds. A song that is one file of a torrent gets
// neither, and without a service address the trackers are still added.
void CBTEngine::BuildWebSeedUrl(const lt::torrent_handle& handle, MY_MUSIC_ITEM& song)
{
    if (song.HasFlag(SongFlag::kTorrentFile) || !HasMetadata(handle))
        return;
    const std::string path = ReadSongTexts(song).path;
    AddTrackerList(m_options.defaultTrackers, handle);
    if (m_options.serviceUrl.empty())
        return;
    const std::string seed = SongWebSeeds(m_options.serviceUrl, song, path);
    AddWebSeedList(seed, handle);
}

// Builds the address from the file hash, its first three digits as folders, then the size and the
// extension. A hash that begins with 3fa9 and a path ending in .mp3 give "3/f/a/3fa9…", a dot, the
// size and ".mp3". A path that is itself an http address comes first, joined by '|' for
// AddWebSeedList to split.
std::string SongWebSeeds(std::string_view serviceUrl, const MY_MUSIC_ITEM& song, std::string_view pathText)
{
    const std::string hex = HexText(song.fileHash);
    std::string seed = std::string(serviceUrl) + "/qdepot/audio/file/" + hex.substr(0, 1) + "/" + hex.substr(1, 1) +
                       "/" + hex.substr(2, 1) + "/" + hex + "." + std::to_string(song.SizeOrIndex()) +
                       std::string(ExtensionOf(pathText));
    return StartsWithHttp(pathText) ? std::string(pathText) + "|" + seed : seed;
}

void CBTEngine::AddSongSeedsOnce(MY_MUSIC_ITEM& song)
{
    const std::optional<lt::torrent_handle> handle = FindTorrent(song.infoHash);
    // The flag is tested last, so a song whose torrent is not there yet does not use up its one
    // turn.
    if (!handle || !handle->is_valid() || !song.TestAndSetFlag(SongFlag::kSeedsAdded))
        return;
    try {
        BuildWebSeedUrl(*handle, song);
    } catch (const std::exception&) {
    }
}

// An unknown torrent, missing metadata or an index out of range gives an entry with its default
// values, not an empty optional.
std::optional<BtFileEntry> CBTEngine::GetFileEntry(int index, const InfoHash& infoHash)
{
    BtFileEntry entry;
    const std::optional<lt::torrent_handle> handle = FindTorrent(infoHash);
    if (!handle)
        return entry;
    try {
        const std::shared_ptr<const lt::torrent_info> info = handle->torrent_file();
        if (!info || index < 0 || index >= info->num_files())
            return entry;
        const lt::file_storage& files = info->files();
        const lt::file_index_t file{index};
        entry.path = files.file_path(file).substr(0, kLongestTorrentName);
        entry.size = files.file_size(file);
        entry.offset = files.file_offset(file);
    } catch (const std::exception&) {
    }
    return entry;
}

// Encodes without '=' padding. The byte 255 gives 31, '7', from its upper five bits; the remaining
// three are filled up with zeros to 28, '4', so the text is "74". A hash of 20 bytes makes 32
// digits with no rest.
std::string Base32Encode(ByteSpan bytes)
{
    std::string text;
    uint32_t bits = 0;
    int count = 0;
    for (const uint8_t byte : bytes) {
        // Bits already written are not cleared: the mask of 31 hides them and later shifts push
        // them out.
        bits = bits << 8 | byte;
        count += 8;
        while (count >= 5) {
            text.push_back(kBase32Digits[(bits >> (count - 5)) & 31]);
            count -= 5;
        }
    }
    if (count > 0)
        text.push_back(kBase32Digits[(bits << (5 - count)) & 31]);
    return text;
}

// Accepts both cases and stops at the first '='; any other character outside the alphabet makes
// the result empty. "74" collects 10 bits, 1020; shifted right by 2 they give 255, and the two
// left over are dropped.
std::optional<Bytes> Base32Decode(std::string_view text)
{
    Bytes bytes;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=')
            break;
        const size_t digit = kBase32Digits.find(char(std::toupper(uint8_t(c))));
        if (digit == kBase32Digits.npos)
            return std::nullopt;
        bits = bits << 5 | uint32_t(digit);
        count += 5;
        if (count >= 8) {
            bytes.push_back(uint8_t(bits >> (count - 8)));
            count -= 8;
        }
    }
    return bytes;
}

// Escapes byte by byte, so a space becomes "%20" and a UTF-8 character one escape for each of its
// bytes. '&' and '=' are escaped too, which keeps a value from ending its argument early.
std::string EscapeUrlValue(std::string_view text)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    constexpr std::string_view kKept = "-_!.~*()";
    std::string escaped;
    for (const char c : text) {
        // A char may be negative, which isalnum does not accept and which would spoil the digit
        // indexes below.
        const auto byte = uint8_t(c);
        if (std::isalnum(byte) && byte < 0x80) {
            escaped.push_back(c);
        } else if (kKept.find(c) != kKept.npos) {
            escaped.push_back(c);
        } else {
            escaped.push_back('%');
            escaped.push_back(kDigits[byte >> 4]);
            escaped.push_back(kDigits[byte & 15]);
        }
    }
    return escaped;
}

// `size` is counted like a buffer with room for a final zero: the link has at most size - 1
// characters, and a size of 0 gives an empty one. The info hash stands first, so a cut takes the
// later arguments before it.
std::string BuildMagnetLink(size_t size, const QString& path, const InfoHash& infoHash, std::string_view tracker,
                            std::string_view webSeed)
{
    std::string link = "magnet:?xt=urn:btih:" + Base32Encode(infoHash);
    const std::string name = path.isEmpty() ? std::string() : QFileInfo(path).fileName().toStdString();
    if (!name.empty())
        link += "&dn=" + EscapeUrlValue(name);
    if (!tracker.empty())
        link += "&tr=" + EscapeUrlValue(tracker);
    if (!webSeed.empty())
        link += "&as=" + EscapeUrlValue(webSeed);
    if (size == 0)
        return {};
    if (link.size() > size - 1)
        link.resize(size - 1);
    return link;
}

// The first argument that starts with "xt=urn:btih:" decides: if its value is malformed, the
// search ends without a result.
std::optional<InfoHash> MagnetInfoHash(std::string_view link)
{
    const size_t query = link.find('?');
    if (query == link.npos)
        return std::nullopt;
    std::string_view arguments = link.substr(query + 1);
    while (!arguments.empty()) {
        const size_t end = std::min(arguments.find('&'), arguments.size());
        const std::string_view argument = arguments.substr(0, end);
        // The last argument has no '&' after it, so the step is held to what is left.
        arguments.remove_prefix(std::min(end + 1, arguments.size()));
        constexpr std::string_view kTopic = "xt=urn:btih:";
        if (!argument.starts_with(kTopic))
            continue;
        const std::string_view value = argument.substr(kTopic.size());
        InfoHash hash{};
        if (value.size() == 40) {
            const QByteArray bytes = QByteArray::fromHex(QByteArray(value.data(), qsizetype(value.size())));
            // fromHex skips characters that are not hex digits, and 39 good ones would still make
            // 20 bytes, so the characters are checked as well.
            if (bytes.size() != 20 || value.find_first_not_of("0123456789abcdefABCDEF") != value.npos)
                return std::nullopt;
            std::copy(bytes.begin(), bytes.end(), hash.begin());
            return hash;
        }
        const std::optional<Bytes> decoded = Base32Decode(value);
        // Any length other than 40 is read as Base32, where 32 digits make the 20 bytes. A shorter
        // value is refused, and of a longer one the first 20 bytes count.
        if (!decoded || decoded->size() < hash.size())
            return std::nullopt;
        std::copy_n(decoded->begin(), hash.size(), hash.begin());
        return hash;
    }
    return std::nullopt;
}
