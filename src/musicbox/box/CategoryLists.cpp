/*
 * Turns category list files into song records and picks songs out of lists already loaded. An
 * ordinary list is split straight into records, while a torrent list passes through a temporary
 * file and the engine, and comes back as one record per large enough file. The two fill functions
 * walk every source list in order and hand matches to the caller's `add`, asking `count` afresh
 * before each one because adding may change it.
 */
#include "musicbox/box/CategoryLists.h"

#include "musicbox/BtEntryPoints.h"
#include "musicbox/Catalogue.h"
#include "platform/base/CodePage.h"
#include "platform/base/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <array>

namespace {

// The bound itself is left out: a file of exactly 1048576 bytes is skipped, one of 1048577 is
// listed.
constexpr int64_t kSmallestListedFile = 1048576;
constexpr size_t kLongestTorrentFileName = 1020;
constexpr size_t kLongestArtist = 16;

struct InitialRange {
    uint16_t first;
    uint16_t last;
    char letter;
};

// Both ends of a range belong to it, and the first byte of the character is the high one. No range
// carries I, U or V, so only artists beginning with those letters in ASCII reach them.
constexpr std::array kGbkInitials{
    InitialRange{0xB0A1, 0xB0C4, 'A'}, InitialRange{0xB0C5, 0xB2C0, 'B'}, InitialRange{0xB2C1, 0xB4ED, 'C'},
    InitialRange{0xB4EE, 0xB6E9, 'D'}, InitialRange{0xB6EA, 0xB6FF, 'E'}, InitialRange{0xB7A2, 0xB8C0, 'F'},
    InitialRange{0xB8C1, 0xB9FD, 'G'}, InitialRange{0xB9FE, 0xBBF6, 'H'}, InitialRange{0xBBF7, 0xBFA5, 'J'},
    InitialRange{0xBFA6, 0xC0AB, 'K'}, InitialRange{0xC0AC, 0xC2E7, 'L'}, InitialRange{0xC2E8, 0xC4C2, 'M'},
    InitialRange{0xC4C3, 0xC5B5, 'N'}, InitialRange{0xC5B6, 0xC5BD, 'O'}, InitialRange{0xC5BE, 0xC6D9, 'P'},
    InitialRange{0xC6DA, 0xC8BA, 'Q'}, InitialRange{0xC8BB, 0xC8F5, 'R'}, InitialRange{0xC8F6, 0xCBF9, 'S'},
    InitialRange{0xCBFA, 0xCDD9, 'T'}, InitialRange{0xCDDA, 0xCEF3, 'W'}, InitialRange{0xCEF4, 0xD1B8, 'X'},
    InitialRange{0xD1B9, 0xD4D0, 'Y'}, InitialRange{0xD4D1, 0xD7F9, 'Z'},
};

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
    });
}

} // namespace

std::vector<SongRecord> LoadCategorySongs(const QString& listPath)
{
    const std::optional<Bytes> records = ReadCategoryList(listPath);
    if (!records)
        return {};
    std::vector<SongRecord> songs = SplitSongRecords(*records);
    for (const SongRecord& song : songs) {
        // Stored records can carry flags and a state from elsewhere; they are reset so that each
        // song starts as new here.
        song->ClearFlag(SongFlag::kTorrentFile | SongFlag::kSeedsAdded | SongFlag::kPlayWhenReady);
        song->SetState(SongState::New);
    }
    return songs;
}

std::vector<SongRecord> LoadTorrentCategorySongs(const QString& listPath, InfoHash& infoHash)
{
    const std::optional<Bytes> torrent = ReadCategoryList(listPath);
    if (!torrent || torrent->empty())
        return {};
    QTemporaryFile file(QDir(UserDataFolder()).filePath(QStringLiteral("category-XXXXXX.torrent")));
    if (!file.open() ||
        file.write(reinterpret_cast<const char*>(torrent->data()), qint64(torrent->size())) != qint64(torrent->size()))
        return {};
    // The engine opens the file by its path, so buffered bytes must be on disk first. The file is
    // removed when `file` goes out of scope, after all entries are read.
    file.flush();
    const QString path = file.fileName();
    BtEngineAddTorrent(path);
    const int count = BtReadTorrentFile(path, infoHash);
    std::vector<SongRecord> songs;
    for (int index = 0; index < count; ++index) {
        const std::optional<BtFileEntry> entry = BtEngineGetFileEntry(index, infoHash);
        PumpMessages();
        if (!entry || entry->size <= kSmallestListedFile)
            continue;
        const std::string_view name = std::string_view(entry->path).substr(0, kLongestTorrentFileName);
        SongRecord song = MY_MUSIC_ITEM::Make({}, {}, name, SongFlag::kTorrentFile);
        if (!song)
            continue;
        // The file's index in the torrent, not its row in the list: if file 1 is too small, the
        // records carry 0, 2 and so on.
        song->sizeAndState = uint32_t(index) & MY_MUSIC_ITEM::kSizeMask;
        // Size and offset go in lowest byte first, eight bytes each: a size of 1048577 (0x100001)
        // is stored as 01 00 10 followed by five zeros.
        for (size_t i = 0; i < 8; ++i) {
            song->fileHash[i] = uint8_t(uint64_t(entry->size) >> (8 * i));
            song->fileHash[8 + i] = uint8_t(uint64_t(entry->offset) >> (8 * i));
        }
        song->infoHash = infoHash;
        songs.push_back(std::move(song));
    }
    return songs;
}

char ArtistInitial(std::string_view artist)
{
    if (artist.empty())
        return '?';
    const auto first = uint8_t(artist[0]);
    if (first < 0x80) {
        if (first >= 'a' && first <= 'z')
            return char(first - 32);
        return first >= 'A' && first <= 'Z' ? char(first) : '?';
    }
    if (artist.size() < 2)
        return '?';
    // The cast keeps a negative `char` from setting the high bits. Bytes B0 and C5 give 0xB0C5,
    // the first code under 'B'.
    const uint16_t code = uint16_t(first << 8 | uint8_t(artist[1]));
    for (const InitialRange& range : kGbkInitials)
        if (code >= range.first && code <= range.last)
            return range.letter;
    return '?';
}

std::string ArtistGbkText(MY_MUSIC_ITEM& song)
{
    std::string artist = ReadSongTexts(song).artist;
    // Text that begins with an ASCII byte needs no conversion for the letter, since ArtistInitial
    // then looks at that byte alone.
    if (song.HasFlag(SongFlag::kGbkText) || artist.empty() || uint8_t(artist[0]) < 0x80)
        return artist;
    const QByteArray gbk = EncodeText(QString::fromUtf8(artist.data(), qsizetype(artist.size())), CodePage::Gbk);
    return gbk.toStdString();
}

void FillArtistCategory(char letter, const SongSources& sources, int limit, const std::function<int()>& count,
                        const std::function<void(const SongRecord&)>& add)
{
    std::string remembered;
    for (const std::vector<SongRecord>& list : sources) {
        for (const SongRecord& song : list) {
            PumpMessages();
            if (!song)
                continue;
            const std::string artist = ArtistGbkText(*song);
            if (artist.empty() || artist.size() > kLongestArtist || EqualIgnoringAsciiCase(artist, remembered))
                continue;
            // Remembered before the letter is tested, so artists of other letters end a run too:
            // X, X, Y, X offers X twice. The run carries on from one list into the next.
            remembered = artist;
            if (ArtistInitial(artist) == letter && count() < limit)
                add(song);
        }
    }
}

void FillSearchResults(const QString& upperText, const SongSources& sources, int limit,
                       const std::function<int()>& count, const std::function<void(const SongRecord&)>& add)
{
    for (const std::vector<SongRecord>& list : sources) {
        for (const SongRecord& song : list) {
            PumpMessages();
            if (!song)
                continue;
            const auto [title, artist] = GetSongTitleAndArtist(*song);
            // An empty `upperText` is contained in every title and would match all songs.
            if ((title.toUpper().contains(upperText) || artist.toUpper().contains(upperText)) && count() < limit)
                add(song);
        }
    }
}
