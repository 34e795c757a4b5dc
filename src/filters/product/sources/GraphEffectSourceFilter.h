#pragma once

#include "content/Pictures.h"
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
    HRESULT SetSource(SourceRecord record);
    /// How many frames of an animation are decoded and kept now.
    size_t DecodedFrameCount() const { return m_decodedOrder.size(); }

    /// How many decoded frames of an animation are kept at most.
    static constexpr size_t kKeptFrames = 16;

private:
    struct EffectFrame {
        Bytes pixels; ///< BGRA, the bottom row first; empty until decoded.
        std::chrono::milliseconds delay{0};
    };

    HRESULT OnThreadCreate() override;
    HRESULT FillBuffer(IMediaSample& sample) override;

    /// False when the file is no picture that can be read.
    bool OpenPicture(SOURCE_GRAPH_PARAM& record);
    void OpenEffectFlash(const SOURCE_GRAPH_PARAM& record);
    void PrepareEffectFrame(QImage picture, std::chrono::milliseconds delay, size_t index);
    /// Decodes frame `index` again from the file, reading on from the last one decoded. False past the last frame.
    bool LoadEffectFrame(size_t index);
    void Keep(size_t index);
    /// Sends the movie's latest frame and asks for the one of the stream time `next`.
    void FillFlashFrame(IMediaSample& sample, REFERENCE_TIME next);
    size_t NextFrameIndex(int64_t counter);

    QSize m_size; ///< Of the picture.
    std::vector<EffectFrame> m_frames;
    /// Empty until the animation's end has been read once.
    std::optional<size_t> m_frameCount;
    std::vector<size_t> m_decodedOrder; ///< The oldest decoded frame first.
    std::unique_ptr<PictureReader> m_reader;
    size_t m_readerNext = 0; ///< The frame that `m_reader` gives next.
    bool m_alpha = false;
    bool m_gif = false;
    /// The colour that stands for transparency in every frame: a GIF's own, or magenta where it covers much.
    std::optional<QRgb> m_keyColour;
    /// Shared with the draws that it has posted to the main window, which may run after the pin has gone.
    std::shared_ptr<FlashPlayer> m_flash;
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
