#pragma once

// What splitters tell the player beyond their streams.

#include "platform/base/Com.h"
#include "platform/base/Time.h"

#include <vector>

struct IKeyFrameInfo : virtual IUnknown {
    static constexpr IID kIid = "01A5BBD3-FE71-487C-A2EC-F585918A8724"_guid;

    /// The video's key frames in media time, in order. E_NOTIMPL for a format without an index.
    virtual Result<std::vector<REFERENCE_TIME>> ListKeyFrames() = 0;

    Result<size_t> CountKeyFrames()
    {
        const auto times = ListKeyFrames();
        return times ? Result<size_t>(times->size()) : times.Error();
    }
};

struct BufferState {
    size_t packets = 0;
    size_t bytes = 0;
    bool connected = false;
};

enum class DeliveryPriority { BelowNormal = -1, Normal = 0 };

struct IBufferInfo : virtual IUnknown {
    static constexpr IID kIid = "46070104-1318-4A82-8822-E99AB7CD15C1"_guid;

    virtual int CountBuffers() = 0;
    /// What waits in the queue of the output with that index.
    virtual Result<BufferState> QueryBufferState(int index) = 0;
    virtual DeliveryPriority QueryPriority() = 0;
};

/// On an output pin; bits a second.
struct IBitRateInfo : virtual IUnknown {
    static constexpr IID kIid = "EB2CD9E6-BA08-4ACB-AA0F-3D8D0DD521CA"_guid;

    virtual uint32_t CurrentBitRate() const = 0;
    virtual uint32_t AverageBitRate() const = 0;
};

/// Each answer is empty when the file does not say.
struct IAMMediaContent : virtual IUnknown {
    static constexpr IID kIid = "FA2AA8F4-8B62-11D0-A520-000000000000"_guid;

    virtual std::optional<QString> AuthorName() = 0;
    virtual std::optional<QString> Title() = 0;
    virtual std::optional<QString> Rating() = 0;
    virtual std::optional<QString> Description() = 0;
    virtual std::optional<QString> Copyright() = 0;
};

inline constexpr uint32_t AM_EXSEEK_CANSEEK = 1;
inline constexpr uint32_t AM_EXSEEK_MARKERSEEK = 4;

/// Chapters as markers, which are numbered from 1.
struct IAMExtendedSeeking : virtual IUnknown {
    static constexpr IID kIid = "FA2AA8F9-8B62-11D0-A520-000000000000"_guid;

    virtual uint32_t ExSeekCapabilities() = 0;
    virtual int MarkerCount() = 0;
    virtual std::optional<int> CurrentMarker() = 0;
    /// In seconds.
    virtual std::optional<double> GetMarkerTime(int marker) = 0;
    virtual std::optional<QString> GetMarkerName(int marker) = 0;
};
