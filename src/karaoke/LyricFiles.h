#pragma once

// Where a song's lyrics are, and how their files are read.

#include "karaoke/Lyrics.h"
#include "platform/base/Bytes.h"
#include "platform/base/Result.h"

#include <array>

/// The song's digest as the catalogue gives it.
using SongHash = std::array<uint8_t, 16>;

inline constexpr int64_t kLargestLyricFile = 1 << 20;

/// Text with a byte-order mark is UTF-8 or UTF-16 as it says; text without one is UTF-8 when it is valid as that,
/// else GBK, which is what Chinese lyric files are written in.
QString DecodeLyricText(ByteSpan bytes);

/// Reads an .lrc or a .ksc file, by its extension, ignoring case. Fails for a file that is missing, larger than
/// `kLargestLyricFile`, or holds no timed line.
Result<Lyrics> LoadLyricFile(const QString& path);

/// The lyric file of a song: one of the same name beside it, else one in `lyricFolder` of the song's name, else one
/// there named after its hash in hexadecimal. A karaoke script wins over an .lrc of the same name. Empty when none.
QString FindLyricFile(const QString& songPath, const QString& lyricFolder, const SongHash* hash = nullptr);

/// The "LRC" folder of the user's data folder.
QString LyricFolder();
