#pragma once

#include "platform/graph/MediaSample.h"
#include "platform/stock/ffmpeg/Ffmpeg.h"

#include <QSize>

namespace ffmpeg {

/// The shape of a picture whose pixels have the given shape, in lowest terms. An unknown pixel is square.
QSize PictureAspect(QSize size, AVRational pixelAspect);

bool HaveSameShape(QSize a, QSize b);

/// Any of the video format blocks, in one form.
struct VideoBlock {
    VIDEOINFOHEADER2 header;
    ByteSpan privateData; ///< Points into the type.

    /// Empty without a block, or with a size that no picture has.
    static std::optional<VideoBlock> Of(const CMediaType& type);
    QSize StoredSize() const { return {header.bmiHeader.biWidth, std::abs(header.bmiHeader.biHeight)}; }
    /// Empty when the block does not say.
    QSize Aspect() const { return {int(header.dwPictAspectRatioX), int(header.dwPictAspectRatioY)}; }
};

/// A picture in memory that someone else owns, top row first.
struct PictureView {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    QSize size;
    std::array<uint8_t*, 4> planes{};
    std::array<int, 4> pitches{};

    static PictureView Of(const AVFrame& frame);
};

/// The layout of uncompressed pictures.
struct PictureFormat {
    GUID subtype;
    QSize size;
    QSize storedSize; ///< The picture lies in its top left corner.
    bool bottomUp = false;
    QSize aspect;
    REFERENCE_TIME frameTime = 0;
    bool statesAspect = true; ///< Whether the block is a `VIDEOINFOHEADER2`.

    bool operator==(const PictureFormat&) const = default;

    /// The types that have a layout.
    static std::vector<MediaTypePair> TypePairs();
    /// Empty unless the type is one of `TypePairs`.
    static std::optional<PictureFormat> Of(const CMediaType& type);
    /// This format in one of `TypePairs` and at a size, stored without needless padding.
    PictureFormat As(const GUID& newSubtype, QSize newSize) const;
    /// The type that announces another size or shape; empty when this format says as much already.
    std::optional<CMediaType> ChangedTo(QSize newSize, QSize newAspect) const;
    /// This picture in every layout, with both kinds of block; the layouts of `first` come first, so that a picture
    /// that is already in one of them goes on unconverted.
    std::vector<CMediaType> AllMediaTypes(AVPixelFormat first = AV_PIX_FMT_NONE) const;

    CMediaType ToMediaType() const;
    size_t ByteCount() const;
    /// `bytes` holds at least `ByteCount`.
    PictureView ViewOf(MutableByteSpan bytes) const;
};

/// Copies pictures from one layout and size to another.
class PictureConverter {
public:
    HRESULT Convert(const PictureView& from, const PictureView& to);
    /// Makes the picture the sample's data.
    HRESULT Convert(const PictureView& from, const PictureFormat& format, IMediaSample& sample);

private:
    Owned<SwsContext> m_scaler;
    std::tuple<AVPixelFormat, QSize, AVPixelFormat, QSize> m_scalerJob;
};

} // namespace ffmpeg
