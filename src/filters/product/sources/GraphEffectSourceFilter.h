#pragma once

#include "content/swf/FlashPlayer.h"
#include "filters/product/sources/ProductSource.h"

#include <QImage>

#include <memory>

/// The source of an effect overlay: a picture, an animation or a movie that the mixer lays over the picture.
struct IGraphEffectSourceFilter : IProductSourceFilter {
    static constexpr IID kIid = "14CBF5D8-F431-4FF8-AF39-15923DC408D6"_guid;

    /// Takes the record before the filter joins its graph, and writes back into it the kind of picture (a package
    /// image when it has transparency, else a package movie) and the windows found in its transparency. A file that
    /// cannot be read still opens: the source then sends black frames of the record's size.
    virtual HRESULT SetSourceParam(SourceRecord record) = 0;
};

/// Windows of a picture's transparency, in its pixels with rows counted from the bottom, padded by 2 pixels. A window
/// counts when it is more than a thousandth of the picture and not the whole of it.
std::vector<RECT> FindAlphaHoles(const QImage& picture);

/// Sends the frames of a picture (kept, with its transparency), of an animation (a bounded number of them decoded at
/// a time, at their own delays) or of a movie (drawn on the main window's thread at the record's rate).
class CGraphEffectSourceFilterPin : public CProductSourcePin {
public:
    using CProductSourcePin::CProductSourcePin;
    ~CGraphEffectSourceFilterPin() override;

    HRESULT SetSource(SourceRecord record);

    /// How many decoded frames of an animation are kept at most.
    static constexpr size_t kKeptFrames = 16;

private:
    struct EffectFrame {
        Bytes pixels; ///< BGRA, the bottom row first; empty until decoded.
        std::chrono::milliseconds delay{0};
    };

    HRESULT OnThreadCreate() override;
    HRESULT FillBuffer(IMediaSample& sample) override;

    bool OpenPicture(SOURCE_GRAPH_PARAM& record);
    void PrepareEffectFrame(QImage picture, std::chrono::milliseconds delay, size_t index);
    void LoadEffectFrame(size_t index);
    void ForgetOldFrames(size_t keep);

    std::vector<EffectFrame> m_frames;
    std::vector<size_t> m_decodedOrder; ///< The oldest decoded frame first.
    bool m_alpha = false;
    bool m_colourKeyed = false;
    std::unique_ptr<FlashPlayer> m_flash;
    int64_t m_frameCounter = 0;
    REFERENCE_TIME m_streamClock = 0;
};

class CGraphEffectSourceFilter final
    : public CProductSourceFilter<IGraphEffectSourceFilter, CGraphEffectSourceFilterPin> {
public:
    static constexpr CLSID kClsid = "D720CDBA-7BB0-4487-9370-955AD49CFF13"_guid;

    CGraphEffectSourceFilter() : CProductSourceFilter(kClsid) {}

    HRESULT SetSourceParam(SourceRecord record) override { return SetSource(std::move(record)); }
};
