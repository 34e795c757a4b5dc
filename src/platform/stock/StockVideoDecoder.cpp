/*
 * Turns compressed video into uncompressed pictures on top of the base class's decoding loop.
 * Prepare sees each packet before the decoder and notes its time; DeliverFrame later gives each
 * decoded picture a time, converts it to the agreed layout and sends it on. The input's type
 * supplies the first guess at size, shape and frame time, and the pictures themselves correct size
 * and shape. Quality messages from downstream set m_late, which Prepare turns into skipped
 * pictures.
 */
#include "platform/stock/StockVideoDecoder.h"

#include "platform/base/ByteReader.h"
#include "platform/graph/ClassIds.h"

using ffmpeg::PictureFormat;

namespace {

constexpr AVCodecID kCodecsWithOwnDecoder[] = {AV_CODEC_ID_ROQ, AV_CODEC_ID_RV10, AV_CODEC_ID_RV20, AV_CODEC_ID_RV30,
                                               AV_CODEC_ID_RV40};

/// Assumed until the first picture, when the type gives no size.
constexpr QSize kAssumedSize(320, 240);
// 10,000,000 units a second / 25 = 400,000 units, or 40 ms.
constexpr REFERENCE_TIME kAssumedFrameTime = kUnitsPerSecond / 25;
/// Splitters give a packet of unknown duration one unit or so.
constexpr REFERENCE_TIME kShortestFrameTime = kUnitsPerMillisecond;
/// Behind by more than this, pictures that no others need are not decoded.
constexpr REFERENCE_TIME kTolerableLateness = 200 * kUnitsPerMillisecond;
constexpr int kOutputBuffers = 3;

PictureFormat AnnouncedFormat(const ffmpeg::VideoBlock& block)
{
    const QSize size = block.StoredSize().isEmpty() ? kAssumedSize : block.StoredSize();
    return {.size = size,
            .aspect = block.Aspect().isEmpty() ? ffmpeg::PictureAspect(size, {}) : block.Aspect(),
            .frameTime = block.header.AvgTimePerFrame};
}

uint32_t FieldFlagsOf(const AVFrame& frame)
{
    if (!frame.interlaced_frame)
        return AM_VIDEO_FLAG_WEAVE;
    // Without either flag, the picture is interlaced with its second field first.
    return frame.top_field_first ? uint32_t(AM_VIDEO_FLAG_FIELD1FIRST) : 0;
}

} // namespace

CStockVideoDecoder::CStockVideoDecoder() : CStockDecoder(CLSID_AVIDec, MEDIATYPE_Video) {}

bool CStockVideoDecoder::IsForAnother(const CMediaType& type, AVCodecID codec) const
{
    return PictureFormat::Of(type) || std::ranges::count(kCodecsWithOwnDecoder, codec) != 0;
}

// Only the size must agree, as the converter sees to the layout. Pictures that turn out to have
// another size are dealt with in FollowFormatOf.
HRESULT CStockVideoDecoder::CheckTransform(const CMediaType& input, const CMediaType& output)
{
    const auto block = ffmpeg::VideoBlock::Of(input);
    const auto format = PictureFormat::Of(output);
    return block && format && format->size == AnnouncedFormat(*block).size ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

std::vector<CMediaType> CStockVideoDecoder::GetOutputTypes()
{
    const CMediaType input = m_input->ConnectionMediaType().value_or(CMediaType());
    const auto block = ffmpeg::VideoBlock::Of(input);
    // An uncompressed picture keeps its own layout, and with it every value.
    return block ? AnnouncedFormat(*block).AllMediaTypes(Decoder().pix_fmt) : std::vector<CMediaType>();
}

AllocatorProperties CStockVideoDecoder::DecideBufferSize()
{
    return {kOutputBuffers, m_outputFormat.ByteCount()};
}

HRESULT CStockVideoDecoder::SetMediaType(PinDirection direction, const CMediaType& type)
{
    RETURN_IF_FAILED(CStockDecoder::SetMediaType(direction, type));
    if (direction == PinDirection::Output) {
        m_outputFormat = *PictureFormat::Of(type);
        return S_OK;
    }
    m_announced = AnnouncedFormat(*ffmpeg::VideoBlock::Of(type));
    // An aspect that merely repeats the size's shape says nothing. For 720x576, a stated 16:9
    // overrides what the pictures say, while 5:4 leaves the choice to them.
    m_containerStatesAspect = !ffmpeg::HaveSameShape(m_announced.aspect, m_announced.size);
    m_needsPalette = true;
    return S_OK;
}

HRESULT CStockVideoDecoder::AlterQuality(const Quality& quality)
{
    // Each message replaces the last: 250 ms late starts the skipping, and 150 ms ends it.
    m_late = quality.late > kTolerableLateness;
    return S_OK;
}

void CStockVideoDecoder::ForgetStream()
{
    m_times.Clear();
    m_nextStart = 0;
    // The next packet carries the palette again, as the decoder starts afresh.
    m_needsPalette = true;
    m_late = false;
}

bool CStockVideoDecoder::Prepare(AVPacket& packet)
{
    // Noted before decoding, so that the time is there when DeliverFrame looks for it.
    if (packet.pts != AV_NOPTS_VALUE)
        m_times.AddPacket(packet.pts);
    if (std::exchange(m_needsPalette, false))
        AttachPalette(packet);
    Decoder().skip_frame = m_late ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    return true;
}

/// A palette follows the bitmap header in the type, but decoders look for it beside a packet.
void CStockVideoDecoder::AttachPalette(AVPacket& packet) const
{
    constexpr int kDeepestPaletted = 8;
    constexpr uint32_t kOpaque = 0xFF000000;
    const AVCodecContext& decoder = Decoder();
    if (decoder.bits_per_coded_sample < 1 || decoder.bits_per_coded_sample > kDeepestPaletted || !decoder.extradata)
        return;
    ByteReader in({decoder.extradata, size_t(decoder.extradata_size)});
    std::array<uint32_t, AVPALETTE_COUNT> palette;
    // The alpha byte is set in each entry, since the decoder's palette is ARGB and a bitmap's
    // leaves that byte unused.
    std::ranges::generate(palette, [&] { return in.U32LE() | kOpaque; });
    if (uint8_t* sideData = av_packet_new_side_data(&packet, AV_PKT_DATA_PALETTE, sizeof palette))
        std::ranges::copy(BytesOf(palette), sideData);
}

void CStockVideoDecoder::FollowFormatOf(const AVFrame& frame, IMediaSample& sample)
{
    const QSize size(frame.width, frame.height);
    const QSize aspect =
        m_containerStatesAspect ? m_announced.aspect : ffmpeg::PictureAspect(size, frame.sample_aspect_ratio);
    if (const auto changed = m_outputFormat.ChangedTo(size, aspect))
        ChangeOutputType(*changed, sample);
}

HRESULT CStockVideoDecoder::DeliverFrame(const AVFrame& frame)
{
    // The announced frame time is media time and must be scaled: at double rate, 40 ms lasts 20
    // ms.
    const REFERENCE_TIME usualDuration =
        StreamDuration(m_announced.frameTime > 0 ? m_announced.frameTime : kAssumedFrameTime);
    const REFERENCE_TIME start =
        frame.pts == AV_NOPTS_VALUE ? m_nextStart : m_times.TakeFor(frame.pts, Decoder().has_b_frames);
    // Kept for a following picture without a time: after one at 80 ms that lasts 40 ms, it starts
    // at 120 ms. It is updated before the early return below, so that undelivered pictures count
    // too.
    m_nextStart = AddTimes(start, frame.pkt_duration > kShortestFrameTime ? frame.pkt_duration : usualDuration);
    // A picture that is over by 0 lies before the segment's start. It was needed only for decoding
    // others, and S_OK keeps the stream going.
    if (m_nextStart <= 0)
        return S_OK;

    const auto buffer = m_output->GetDeliveryBuffer();
    if (!buffer)
        return buffer.Code();
    IMediaSample& sample = **buffer;
    // Comes before the conversion, which writes in m_outputFormat, so that a change of format
    // applies to this very picture.
    FollowFormatOf(frame, sample);
    if (const HRESULT result = m_converter.Convert(ffmpeg::PictureView::Of(frame), m_outputFormat, sample);
        Failed(result)) {
        NotifyEvent(EC_ERRORABORT, result);
        return result;
    }
    sample.Properties().typeSpecificFlags = FieldFlagsOf(frame);
    return Deliver(sample, start, m_nextStart);
}
