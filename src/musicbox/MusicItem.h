#pragma once

// The song record: one layout for the song lists, the category files, the favourites and the torrent engine.

#include "platform/base/Bytes.h"

#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

enum class SongState : uint32_t {
    New = 0,
    Online = 1,
    Local = 2,
    Requested = 3,
    Waiting = 4,
    Downloading = 5,
    // Never written here, but a record made elsewhere may carry them; the torrent check treats them as new.
    Unused6 = 6,
    Unused7 = 7,
};

/// Bits of `MY_MUSIC_ITEM::flags`.
namespace SongFlag {
inline constexpr uint16_t kTextLengthMask = 0x03FF;
inline constexpr uint16_t kTorrentFile = 0x0400;   ///< Names one file of a torrent by its index.
inline constexpr uint16_t kScrambled = 0x0800;     ///< The whole 8-byte blocks of the text are scrambled.
inline constexpr uint16_t kGbkText = 0x1000;       ///< The texts are GBK.
inline constexpr uint16_t kSeedsAdded = 0x2000;    ///< Its trackers and web seed went to the engine in this run.
inline constexpr uint16_t kPlayWhenReady = 0x4000; ///< Starts playing once its torrent is there.
} // namespace SongFlag

using FileHash = std::array<uint8_t, 16>;
using InfoHash = std::array<uint8_t, 20>;

/// One song, stored little-endian as a 44-byte header and then its text: title, artist and path, each ending in a
/// NUL. Records are shared between the lists and the engine, and live until the program ends.
struct MY_MUSIC_ITEM {
    static constexpr size_t kHeaderBytes = 44;
    static constexpr size_t kLargestText = 1023;
    /// The state's place in `sizeAndState`, above the size.
    static constexpr int kStateShift = 29;
    static constexpr uint32_t kSizeMask = (uint32_t(1) << kStateShift) - 1;

    /// Bits 0-9 are the length of `text`; the engine sets `kSeedsAdded` from any thread.
    std::atomic<uint16_t> flags = 0;
    /// Bits 0-28 are the file's size, or its index in the torrent for a torrent-file record; bits 29-31 the state.
    std::atomic<uint32_t> sizeAndState = 0;
    /// The eD2k hash of the file; for a torrent-file record, its size and offset in the torrent.
    FileHash fileHash{};
    InfoHash infoHash{};
    /// Changed only under `TextLock()`.
    Bytes text;

    /// A record of these texts, or empty when they are longer than the record can hold.
    static std::shared_ptr<MY_MUSIC_ITEM> Make(std::string_view title, std::string_view artist, std::string_view path,
                                               uint16_t flagBits = 0);
    /// The record at the start of `bytes`, and how long it is; empty when it does not fit or its text does not end
    /// in three terminated strings.
    static std::optional<std::pair<std::shared_ptr<MY_MUSIC_ITEM>, size_t>> Parse(ByteSpan bytes);
    /// The stored form, as it is now.
    Bytes Serialize() const;

    bool HasFlag(uint16_t bit) const { return (flags & bit) != 0; }
    void SetFlag(uint16_t bit) { flags |= bit; }
    void ClearFlag(uint16_t bit) { flags &= uint16_t(~bit); }
    /// Sets the bit and tells whether it was clear.
    bool TestAndSetFlag(uint16_t bit) { return (flags.fetch_or(bit) & bit) == 0; }

    uint32_t SizeOrIndex() const { return sizeAndState & kSizeMask; }
    SongState State() const { return SongState(sizeAndState >> kStateShift); }
    void SetState(SongState state);
    /// Sets the state only while it is still `expected`; false when another thread changed it meanwhile.
    bool ReplaceState(SongState expected, SongState state);

private:
    /// A value of `sizeAndState` with its state bits replaced.
    static uint32_t WithState(uint32_t packed, SongState state);
};

using SongRecord = std::shared_ptr<MY_MUSIC_ITEM>;

/// Held round every change and read of a record's text, by whichever list or engine thread does it.
std::mutex& TextLock();

/// Scrambles the text when it is plain. For the copies that are saved.
void ScrambleSongRecord(MY_MUSIC_ITEM& record);
/// Makes the text readable, for good, when it is scrambled.
void UnscrambleMusicItemStrings(MY_MUSIC_ITEM& record);

/// The three texts as stored, after unscrambling.
struct SongTexts {
    std::string title;
    std::string artist;
    std::string path;
};
SongTexts ReadSongTexts(MY_MUSIC_ITEM& record);

/// The title and artist to show, cleaned of the download tools' marks.
std::pair<QString, QString> GetSongTitleAndArtist(MY_MUSIC_ITEM& record);
QString GetSongPathText(MY_MUSIC_ITEM& record);
/// True for an absolute path to a file that is not empty.
bool IsLocalSongFile(MY_MUSIC_ITEM& record);
/// The name under which a favourite is stored: its hash in hex, a dot and its size or index.
QString FormatSongValueName(const MY_MUSIC_ITEM& record);

/// Lower-case hex digits of each byte.
std::string HexText(ByteSpan bytes);
