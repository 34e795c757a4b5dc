#pragma once

#include "platform/base/Com.h"
#include "platform/graph/MediaType.h"

/// Bits of `SampleProperties::typeSpecificFlags` for video.
enum VideoSampleFlag : uint32_t {
    AM_VIDEO_FLAG_FIELD1FIRST = 0x04,
    AM_VIDEO_FLAG_WEAVE = 0x08,
    AM_VIDEO_FLAG_P_SAMPLE = 0x10,
    AM_VIDEO_FLAG_B_SAMPLE = 0x20,
    AM_VIDEO_FLAG_REPEAT_FIELD = 0x40,
};

/// Bits of `SampleProperties::typeSpecificFlags` for compressed sound.
enum AudioSampleFlag : uint32_t {
    /// The sound ends at this sample's stop: what decodes beyond it is the encoder's padding, not to be heard.
    kSoundEndsAtStop = 0x100,
};

inline constexpr uint32_t AM_STREAM_MEDIA = 0;

/// Everything about a sample but its bytes.
struct SampleProperties {
    /// Stream time: 0 is the start of the segment, and the playback rate is already divided out.
    std::optional<REFERENCE_TIME> start;
    std::optional<REFERENCE_TIME> stop;
    bool syncPoint = false;
    bool discontinuity = false;
    /// To be decoded but not presented.
    bool preroll = false;
    uint32_t typeSpecificFlags = 0;
    uint32_t streamId = AM_STREAM_MEDIA;
    /// The stream's type from this sample on.
    std::optional<CMediaType> mediaType;

    void SetTime(REFERENCE_TIME from, REFERENCE_TIME to)
    {
        start = from;
        stop = to;
    }
};

/// A buffer on loan from an allocator, to which it returns with its last reference. Whoever has delivered a sample
/// does not write to it again.
struct IMediaSample : virtual IUnknown {
    static constexpr IID kIid = "56A8689A-0AD4-11CE-B03A-0020AF0BA770"_guid;
    /// Every buffer is aligned to this, but for a producer's bytes that a sample carries (`IAdoptingSample`), which are
    /// aligned to 16; each has as many readable bytes after its end for vector code.
    static constexpr size_t kAlignment = 64;

    virtual SampleProperties& Properties() = 0;
    /// The whole buffer.
    virtual MutableByteSpan Buffer() = 0;
    /// The part that holds data: at first as much as the allocator's buffer size.
    virtual MutableByteSpan Data() = 0;
    /// Sets the length of the data and gives it. A buffer that is too small grows, keeps its data, and stays that
    /// large in its pool, so a larger packet or picture needs no new agreement on buffers.
    virtual MutableByteSpan Resize(size_t length) = 0;

    void SetData(ByteSpan bytes)
    {
        Resize(0);
        // Not std::ranges::copy, which moves one byte at a time between spans.
        std::copy(bytes.begin(), bytes.end(), Resize(bytes.size()).begin());
    }
};

struct AllocatorProperties {
    int bufferCount = 0;
    size_t bufferSize = 0;
};

/// A pool of samples. Its count is what holds a producer back when its consumer is slow.
struct IMemAllocator : virtual IUnknown {
    static constexpr IID kIid = "56A8689C-0AD4-11CE-B03A-0020AF0BA770"_guid;

    /// Grants exactly what is asked, or fails. Only while not committed.
    virtual HRESULT SetProperties(const AllocatorProperties& properties) = 0;
    virtual AllocatorProperties GetProperties() const = 0;
    virtual HRESULT Commit() = 0;
    /// Fails every waiting and later `GetBuffer`, and frees the buffers as they come back.
    virtual void Decommit() = 0;
    /// Waits for a free sample, which comes with its properties cleared.
    virtual Result<ComPtr<IMediaSample>> GetBuffer() = 0;
};
