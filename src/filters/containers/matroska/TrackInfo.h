/*
 * Lets clients ask a splitter about its tracks by index. Values common to all kinds come in one
 * packed record, those of video or audio in another, and texts through methods of their own. Each
 * record starts with its size, and the assertions after it pin down its length.
 */
#pragma once

#include "platform/base/Com.h"

#include <variant>

// The records have the layout that outside clients know.
#pragma pack(push, 1)

struct TrackBasicsRecord {
    // Counts the whole record, this field included.
    uint16_t size = sizeof(TrackBasicsRecord);
    uint8_t type = 0;
    // The flags take four bytes each and hold 0 or 1 when filled from a bool.
    uint32_t isDefault = 0;
    uint32_t mayLace = 0;
    uint32_t minCache = 0;
    uint32_t maxCache = 0;
    // Three letters and a closing zero.
    char language[4] = {};
};
// That is 2 + 1 + 4 * 4 + 4 bytes. Without the packing, the compiler would pad after the type to
// align the next field.
static_assert(sizeof(TrackBasicsRecord) == 23);

struct VideoTrackRecord {
    uint16_t size = sizeof(VideoTrackRecord);
    uint32_t interlaced = 0;
    uint32_t pixelWidth = 0;
    uint32_t pixelHeight = 0;
    uint32_t displayWidth = 0;
    uint32_t displayHeight = 0;
    uint8_t displayUnit = 0;
    uint8_t aspectRatioType = 0;
};
static_assert(sizeof(VideoTrackRecord) == 24);

struct AudioTrackRecord {
    uint16_t size = sizeof(AudioTrackRecord);
    // The model holds both rates as double, so they are narrowed for this record.
    float samplingFrequency = 0;
    float outputSamplingFrequency = 0;
    uint32_t channels = 0;
    uint32_t bitDepth = 0;
};
static_assert(sizeof(AudioTrackRecord) == 18);

#pragma pack(pop)

/// The details of the tracks that have a pin, in the order of the pins. An index past the last gives nothing.
struct ITrackInfo : virtual IUnknown {
    static constexpr IID kIid = "03E98D51-DDE7-43AA-B70C-42EF84A3A23D"_guid;

    using Extras = std::variant<std::monostate, VideoTrackRecord, AudioTrackRecord>;

    virtual size_t TrackCount() const = 0;
    virtual std::optional<TrackBasicsRecord> TrackBasics(size_t index) const = 0;
    // Holds std::monostate for a track that is neither video nor audio.
    virtual Extras TrackExtras(size_t index) const = 0;
    virtual QString TrackCodecId(size_t index) const = 0;
    virtual QString TrackName(size_t index) const = 0;
    virtual QString TrackCodecName(size_t index) const = 0;
    virtual QString TrackCodecInfoUrl(size_t index) const = 0;
    virtual QString TrackCodecDownloadUrl(size_t index) const = 0;
};
