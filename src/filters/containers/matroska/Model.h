#pragma once

// What a Matroska file says about itself.

#include "filters/containers/matroska/Ebml.h"
#include "platform/base/Time.h"

namespace matroska {

struct Info {
    uint64_t timecodeScale = 1'000'000; ///< Nanoseconds in a timecode unit.
    double duration = 0;                ///< In timecode units.
    QString title;

    REFERENCE_TIME ToTime(int64_t timecode) const;
    REFERENCE_TIME Duration() const;
};

enum class TrackType : uint64_t { Video = 1, Audio = 2, Subtitle = 17 };

struct Video {
    bool interlaced = false;
    uint32_t pixelWidth = 0;
    uint32_t pixelHeight = 0;
    uint32_t displayWidth = 0;
    uint32_t displayHeight = 0;
    uint8_t displayUnit = 0;
    uint8_t aspectRatioType = 0;
    double frameRate = 0;
};

struct Audio {
    double samplingFrequency = 0;
    double outputSamplingFrequency = 0;
    uint32_t channels = 0;
    uint32_t bitDepth = 0;
};

enum class EncodingScope : uint64_t { Frames = 1, CodecPrivate = 2 };

struct ContentEncoding {
    enum class Type : uint64_t { Compression = 0, Encryption = 1 };
    enum class Algorithm : uint64_t { Zlib = 0, HeaderStripping = 3 };

    uint64_t order = 0;
    uint64_t scopes = 0; ///< Bits of `EncodingScope`.
    Type type{};
    Algorithm algorithm{};
    Bytes settings;
};

struct TrackEntry {
    uint32_t number = 0;
    TrackType type{};
    bool isDefault = true;
    bool mayLace = true;
    uint32_t minCache = 0;
    uint32_t maxCache = 0;
    REFERENCE_TIME defaultDuration = 0;
    QString name;
    std::string language;
    std::string codecId;
    Bytes codecPrivate;
    QString codecName;
    std::string codecInfoUrl;
    std::string codecDownloadUrl;
    Video video;
    Audio audio;
    /// In the order of undoing.
    std::vector<ContentEncoding> encodings;

    /// Undoes the content encodings of a scope. False for damaged data, encryption, or an unknown compression.
    [[nodiscard]] bool Expand(Bytes& data, EncodingScope scope) const;
};

struct CueTrackPosition {
    uint32_t track = 0;
    int64_t clusterPosition = 0; ///< From the start of the segment's data.
};

struct CuePoint {
    int64_t timecode = 0;
    std::vector<CueTrackPosition> positions;
};

struct ChapterDisplay {
    QString text;
    std::string language;
};

struct ChapterAtom {
    REFERENCE_TIME start = 0;
    int level = 0; ///< How many atoms it lies inside.
    std::vector<ChapterDisplay> displays;
};

struct AttachedFile {
    QString name;
    QString description;
    std::string mimeType;
    Bytes data;
};

struct SeekEntry {
    Id id;
    int64_t position; ///< From the start of the segment's data.
};

struct Segment {
    int64_t start = 0; ///< Of its data in the file.
    int64_t end = 0;
    Info info;
    std::vector<SeekEntry> seekEntries;
    std::vector<TrackEntry> tracks;
    std::vector<CuePoint> cues;
    /// The atoms of each edition, every one before those inside it.
    std::vector<std::vector<ChapterAtom>> editions;
    std::vector<AttachedFile> attachments;

    /// Takes in one of the segment's children other than a cluster.
    void Add(const Element& element);
    /// The track that seeking goes by: the first video track, else the first audio track, else number 1.
    uint32_t GetMasterTrack() const;
};

/// A number from a file as a signed one.
constexpr int64_t Signed(uint64_t value)
{
    return int64_t(std::min<uint64_t>(value, kMaxTime));
}

} // namespace matroska
