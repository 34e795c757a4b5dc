#pragma once

// A cue sheet whose tracks lie in files of their own, as rippers write them ("FILE" before each "TRACK"), or in a file
// that is not named after the sheet. The CD library reads only a sheet's namesake ".bin", by its absolute sectors;
// such sheets are read here: raw files ("BINARY") and WAVE files of 16-bit stereo PCM at 44.1 kHz.

#include <QString>

#include <optional>
#include <vector>

struct CueTrack {
    int number = 0;
    bool audio = false;
    QString file;      ///< Absolute.
    bool wave = false; ///< The file is a WAVE file: its samples follow its header.
    int64_t start = 0; ///< Its first index, in bytes from the start of its file's samples.
    QString title;
    QString performer;
};

struct CueSheet {
    QString title;
    QString performer;
    std::vector<CueTrack> tracks;
};

/// The CD library writes past its tables for a sheet of more than 99 tracks, and reads tracks that come before a
/// file, or out of order, outside them: false for such a sheet, and for one of more than a megabyte.
bool CueSheetWithinLimits(const QString& path);

/// The sheet when its tracks need reading here: it names more than one file, or a file other than its namesake
/// ".bin"; nullopt for any other sheet, one that does not read, or one of more than 99 tracks or tracks out of order.
std::optional<CueSheet> ReadSeparateFileSheet(const QString& path);

/// Where a track's samples lie in its file: the byte of the first and their length, to the next track of the same
/// file or the end of its samples. Nullopt when the file does not open, is not a WAVE file of CD audio where the
/// sheet says so, or ends before the track starts.
struct CueTrackData {
    int64_t offset = 0;
    int64_t length = 0;
};
std::optional<CueTrackData> ReadCueTrackData(const CueSheet& sheet, int track);
