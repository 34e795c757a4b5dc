#include "platform/stock/StockDecoder.h"

#include "platform/stock/ffmpeg/CodecTypes.h"

#include <algorithm>
#include <thread>

namespace {

/// A video decoder gets a thread for each quarter of a 720-line picture, at least two, up to a thread for each
/// processor. Each thread holds a context and pictures of its own, and beyond that the film plays no better: a
/// 720-line film takes four, where one for each of sixteen processors held 44 MiB more for nothing.
void ThreadsForVideo(AVCodecContext& decoder)
{
    if (decoder.codec_type != AVMEDIA_TYPE_VIDEO)
        return;
    constexpr int64_t kPixelsAThread = 1280 * 720 / 4;
    constexpr int64_t kLeast = 2;
    const int64_t pixels = int64_t(std::max(decoder.width, 0)) * std::max(decoder.height, 0);
    const int64_t processors = std::max<int64_t>(std::thread::hardware_concurrency(), 1);
    decoder.thread_count = int(std::clamp((pixels + kPixelsAThread - 1) / kPixelsAThread, kLeast, processors));
}

} // namespace

CStockDecoder::CStockDecoder(const CLSID& clsid, const GUID& majorType)
    : CTransformFilter(clsid), m_majorType(majorType)
{}

HRESULT CStockDecoder::CheckInputType(const CMediaType& type)
{
    const auto codec = type.majortype == m_majorType ? ffmpeg::CodecParametersOf(type) : nullptr;
    return codec && avcodec_find_decoder(codec->codec_id) && !IsForAnother(type, codec->codec_id)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CStockDecoder::SetMediaType(PinDirection direction, const CMediaType& type)
{
    if (direction == PinDirection::Output)
        return S_OK;
    auto decoder = ffmpeg::OpenDecoder(*ffmpeg::CodecParametersOf(type), ThreadsForVideo);
    if (!decoder)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (m_fed && m_input->CheckStreaming() == S_OK)
        Decode(nullptr);
    m_decoder = std::move(decoder);
    m_fed = false;
    return S_OK;
}

void CStockDecoder::Reset()
{
    if (std::exchange(m_fed, false))
        avcodec_flush_buffers(m_decoder.get());
    m_discontinuity = true;
    ForgetStream();
}

HRESULT CStockDecoder::StartStreaming()
{
    Reset();
    return S_OK;
}

HRESULT CStockDecoder::EndFlush()
{
    Reset();
    return CTransformFilter::EndFlush();
}

HRESULT CStockDecoder::EndOfStream()
{
    if (m_fed)
        Decode(nullptr);
    Reset();
    return CTransformFilter::EndOfStream();
}

HRESULT CStockDecoder::Receive(IMediaSample& sample)
{
    const SampleProperties& properties = sample.Properties();
    if (sample.Data().empty() || properties.streamId != AM_STREAM_MEDIA)
        return S_OK;

    av_packet_unref(m_packet.get());
    m_packet->data = sample.Data().data();
    m_packet->size = int(sample.Data().size());
    m_packet->flags = properties.syncPoint ? AV_PKT_FLAG_KEY : 0;
    m_packet->pts = properties.start.value_or(AV_NOPTS_VALUE);
    if (properties.start && properties.stop)
        m_packet->duration = SubtractTimes(*properties.stop, *properties.start);
    m_discontinuity |= properties.discontinuity;
    if (!Prepare(*m_packet))
        return S_OK;
    m_fed = true;
    return Decode(m_packet.get());
}

HRESULT CStockDecoder::Decode(const AVPacket* packet)
{
    // A damaged frame must not hide the sound ones that the decoder still holds, nor keep us asking for ever.
    constexpr int kMostErrors = 32;

    avcodec_send_packet(m_decoder.get(), packet);
    for (int errors = 0; errors < kMostErrors;) {
        const int received = avcodec_receive_frame(m_decoder.get(), m_frame.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received < 0)
            ++errors;
        else if (const HRESULT result = DeliverFrame(*m_frame); result != S_OK)
            return result;
    }
    return S_OK;
}

REFERENCE_TIME CStockDecoder::StreamDuration(REFERENCE_TIME duration) const
{
    return DivideByRate(duration, m_input->CurrentSegment().rate);
}

HRESULT CStockDecoder::Deliver(IMediaSample& sample, REFERENCE_TIME start, REFERENCE_TIME stop)
{
    SampleProperties& properties = sample.Properties();
    properties.SetTime(start, stop);
    properties.syncPoint = true;
    properties.discontinuity = std::exchange(m_discontinuity, false);
    return m_output->Deliver(sample);
}
