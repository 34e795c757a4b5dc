#pragma once

#include "content/Pictures.h"
#include "filters/product/sources/ProductSource.h"

struct ICxImageSourceFilter : IProductSourceFilter {
    static constexpr IID kIid = "D2EED877-895F-4D62-B00B-BEF5AE8EEE8D"_guid;
};

/// Repeats a picture at the record's frame rate, or loops through the frames of an animation with their own delays.
/// Each frame is decoded when the loop first reaches it, and kept.
class CCxImageSourceFilterPin : public CProductSourcePin {
public:
    using CProductSourcePin::CProductSourcePin;

    /// Loads the first frame of the record's file, which gives the stream its size. Fails when there is none.
    HRESULT SetSource(SourceRecord record);

private:
    struct StoredFrame {
        QImage pixels; ///< The bottom row first.
        std::chrono::milliseconds delay;
    };

    HRESULT OnThreadCreate() override;
    HRESULT FillBuffer(IMediaSample& sample) override;

    void StoreFrame(PictureReader::Picture picture);
    void LoadNextFrame();
    std::chrono::milliseconds DelayBefore(size_t index) const;

    /// Null once there are no more frames to load.
    std::unique_ptr<PictureReader> m_reader;
    std::vector<StoredFrame> m_frames;
    size_t m_next = 0;
    REFERENCE_TIME m_streamClock = 0;
};

class CCxImageSourceFilter final : public CProductSourceFilter<ICxImageSourceFilter, CCxImageSourceFilterPin> {
public:
    static constexpr CLSID kClsid = "3F0E1C6C-59C9-4369-AA57-E419DF465A59"_guid;

    CCxImageSourceFilter() : CProductSourceFilter(kClsid) {}
};
