#pragma once

// What the "moov" box says about a file.

#include "filters/splitters/mp4/SampleEntry.h"
#include "platform/base/Time.h"

#include <QPoint>
#include <QSize>

namespace mp4 {

struct Track {
    uint32_t id = 0;
    TrackKind kind = TrackKind::Other;
    QString name;
    std::string language; ///< Three letters, or none.
    QSize size{720, 576};
    QPoint translation;
    uint32_t timeScale = 0;
    /// The composition time at which the edit list starts the track: what lies before it is decoded but not shown.
    int64_t mediaStart = 0;
    bool hasEditList = false;
    REFERENCE_TIME duration = 0; ///< Whole milliseconds.
    std::vector<SampleEntry> entries;
    Bytes rawEntries; ///< As the file has them, in which form decoders find their private data.
    SampleTable samples;

    REFERENCE_TIME ToTime(int64_t units) const { return MulDiv(units, kUnitsPerSecond, timeScale); }
    /// When a sample of that composition time is shown.
    REFERENCE_TIME TimeOf(int64_t compositionTime) const { return ToTime(SubtractTimes(compositionTime, mediaStart)); }
    /// Null when the sample names an entry that is not there.
    const SampleEntry* EntryOf(const Sample& sample) const;
    /// Whether the sample lasts just one frame of sound, as in uncompressed tracks.
    bool IsOneSoundFrame(const Sample& sample) const;
};

struct Chapter {
    REFERENCE_TIME start = 0;
    QString name;
};

struct Tags {
    QString title;
    QString artist;
    QString writer;
    QString album;
    QString year;
    QString tool;
    QString comment;
    QString genre;
    int trackNumber = 0;
};

struct Movie {
    std::vector<Track> tracks; ///< Only those of a kind that we play, and with a time scale.
    std::vector<Chapter> chapters;
    Tags tags;
};

/// From the body of a "moov" box, compressed or not. What is damaged is left out.
Movie ReadMovie(ByteSpan boxes, int64_t fileLength);

} // namespace mp4
