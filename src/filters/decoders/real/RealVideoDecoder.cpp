/*
 * Checks a connection by opening libavcodec's decoder for the offered type, and opens it anew when
 * streaming starts. Transform hands samples to the decoder with a millisecond timestamp counted
 * from the stream's beginning, and DeliverPicture turns that back into segment time for the
 * pictures that come out. The two buffers filled in StartStreaming pass a picture back and forth
 * between packing, blending and enlarging. NewSegment resets decoder and timing under the receive
 * lock, while AlterQuality only sets a flag that Transform reads.
 */
#include "filters/decoders/real/RealVideoDecoder.h"

#include "filters/decoders/real/Regroup.h"
#include "filters/splitters/realmedia/RMFile.h"
#include "util/MediaTypes.h"
#include "util/frames/Deinterlace.h"

namespace {

/// Later than this, pictures that follow each other closely are skipped.
constexpr REFERENCE_TIME kDropWhenLate = 5'000'000;

AVCodecID CodecOf(uint32_t code)
{
    if (code == FourCC("RV20"))
        return AV_CODEC_ID_RV20;
    if (code == FourCC("RV30"))
        return AV_CODEC_ID_RV30;
    if (code == FourCC("RV40") || code == FourCC("RV41"))
        return AV_CODEC_ID_RV40;
    return AV_CODEC_ID_NONE;
}

/// The stream's header lies after the video record.
ByteSpan TypeSpecificData(const CMediaType& type)
{
    if (type.formattype == FORMAT_VideoInfo)
        return type.BytesAfter<VIDEOINFOHEADER>();
    return type.BytesAfter<VIDEOINFOHEADER2>();
}

} // namespace

HRESULT CRealVideoDecoder::CheckInputType(const CMediaType& type)
{
    if (type.majortype != MEDIATYPE_Video || !IsFourCCGuid(type.subtype) ||
        CodecOf(type.subtype.Data1) == AV_CODEC_ID_NONE)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (const VIDEOINFOHEADER2* info = type.Format<VIDEOINFOHEADER2>()) {
        // The aspect fields must be at least the picture's size in pixels: 640x480 with 4 by 3 is
        // refused, with 640 by 480 it passes. The 64-bit casts keep a negative width from turning
        // into a large unsigned number in the comparison.
        if (int64_t(info->dwPictAspectRatioX) < info->bmiHeader.biWidth ||
            int64_t(info->dwPictAspectRatioY) < info->bmiHeader.biHeight)
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    const auto bitmap = GetVideoBitmapHeader(type);
    if (!bitmap || bitmap->biWidth <= 0 || bitmap->biHeight <= 0 || bitmap->biWidth > int(8192) ||
        bitmap->biHeight > int(8192))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // OpenDecoder replaces m_decoder, so once the pin is connected a type check must not reach it.
    // CheckTransform also comes through here and would otherwise throw away a decoder in use.
    if (m_input->IsConnected())
        return S_OK;
    return Succeeded(OpenDecoder(type)) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CRealVideoDecoder::CheckTransform(const CMediaType& input, const CMediaType& output)
{
    if (m_output->IsConnected()) {
        const auto proposed = GetVideoBitmapHeader(output);
        const auto current = GetVideoBitmapHeader(m_output->CurrentMediaType());
        if (proposed && current && std::abs(proposed->biHeight) != std::abs(current->biHeight))
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    const auto layout = VideoOutputLayout::Of(output);
    return CheckInputType(input) == S_OK && layout && layout->CanBeMadeFrom(MEDIASUBTYPE_I420)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

/// libavcodec takes the codec's data that follows the header's fixed fields; its frame sizes are in there too.
HRESULT CRealVideoDecoder::OpenDecoder(const CMediaType& type)
{
    // The old decoder goes first, so a failure below leaves m_decoder null and Transform then
    // drops its input.
    m_decoder.reset();
    const ByteSpan data = TypeSpecificData(type);
    const std::optional<rm::RealVideoHeader> header = rm::ReadRealVideoHeader(data);
    if (!header)
        return E_FAIL;
    const AVCodec* codec = avcodec_find_decoder(CodecOf(type.subtype.Data1));
    ffmpeg::Owned<AVCodecContext> decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!decoder)
        return E_FAIL;
    decoder->width = header->width;
    decoder->height = header->height;
    decoder->codec_tag = header->codec;
    decoder->thread_count = 1;
    const ByteSpan extra = data.subspan(rm::RealVideoHeader::kCodecDataOffset);
    // libavcodec may read past the end of extradata, so zeroed padding must follow it. The block
    // comes from av_mallocz because the context later frees it with the matching allocator.
    decoder->extradata = static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!decoder->extradata)
        return E_OUTOFMEMORY;
    std::copy(extra.begin(), extra.end(), decoder->extradata);
    decoder->extradata_size = int(extra.size());
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return E_FAIL;
    m_decoder = std::move(decoder);
    m_codec = header->codec;
    return S_OK;
}

HRESULT CRealVideoDecoder::StartStreaming()
{
    if (Failed(OpenDecoder(m_input->CurrentMediaType())))
        return E_FAIL;
    // Both buffers start as black I420, luma 0 and chroma 128. At 320x240 that is 76,800 luma
    // bytes and 38,400 chroma bytes.
    const size_t luma = size_t(CurrentSize().width) * CurrentSize().height;
    for (Bytes* buffer : {&m_bufferA, &m_bufferB}) {
        buffer->assign(luma * 3 / 2, 128);
        std::fill_n(buffer->begin(), luma, uint8_t(0));
    }
    return S_OK;
}

void CRealVideoDecoder::StopStreaming()
{
    m_bufferA = {};
    m_bufferB = {};
    m_decoder.reset();
}

HRESULT CRealVideoDecoder::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    {
        // The flush discards pictures and references from before the seek, so none of them comes
        // out measured against the new m_segmentStart. Both therefore change under one lock.
        std::lock_guard lock(ReceiveLock());
        m_lastTime = UINT32_MAX;
        m_dropFrames = false;
        if (m_decoder)
            avcodec_flush_buffers(m_decoder.get());
        m_segmentStart = start;
    }
    return CBaseVideoFilter::NewSegment(start, stop, rate);
}

HRESULT CRealVideoDecoder::AlterQuality(const Quality& quality)
{
    // Between the two limits the flag keeps its state: late by 0.6 s turns skipping on, 0.2 s
    // leaves it on, 0 turns it off.
    if (quality.late > kDropWhenLate)
        m_dropFrames = true;
    else if (quality.late <= 0)
        m_dropFrames = false;
    return E_NOTIMPL;
}

HRESULT CRealVideoDecoder::Transform(IMediaSample& input)
{
    const ByteSpan data = input.Data();
    if (data.empty() || !m_decoder)
        return S_OK;
    const SampleProperties& properties = input.Properties();
    const REFERENCE_TIME start = properties.start.value_or(0) + m_segmentStart;
    // The slice table must lie within the frame.
    const size_t pictureStart = 9 + 8 * size_t(data[0]);
    // One count byte and 8 bytes for each of data[0] + 1 slices precede the picture: with a first
    // byte of 2 it begins at 9 + 16 = 25.
    if (pictureStart > data.size())
        return S_OK;
    const auto time = uint32_t(start / kUnitsPerMillisecond);
    // A skipped sample still moves m_lastTime, so a run is skipped whole: after 40 ms, samples at
    // 41 and 42 are both left out and one at 80 is decoded.
    if (m_dropFrames && m_lastTime + 1 == time) {
        m_lastTime = time;
        return S_OK;
    }

    m_packet->data = const_cast<uint8_t*>(data.data());
    m_packet->size = int(data.size());
    m_packet->pts = start / kUnitsPerMillisecond;
    const ByteSpan picture = data.subspan(pictureStart);
    bool interlaced = false;
    // Only this version of the codec has the field flags there.
    if (m_codec == FourCC("RV41")) {
        const auto size = rm::ParseRealVideoFrameSizeEx(picture);
        interlaced = size && size->interlaced;
    }
    m_lastTime = time;
    if (avcodec_send_packet(m_decoder.get(), m_packet.get()) < 0)
        return S_OK;
    // Preroll samples and those starting before the segment are decoded too, since later pictures
    // may refer to them. Their output is drained but not delivered.
    const bool deliver = !properties.preroll && start - m_segmentStart >= 0;
    while (avcodec_receive_frame(m_decoder.get(), m_frame.get()) == 0) {
        if (deliver && m_frame->pts != AV_NOPTS_VALUE)
            RETURN_IF_FAILED(DeliverPicture(*m_frame, interlaced, properties.discontinuity));
    }
    return S_OK;
}

HRESULT CRealVideoDecoder::DeliverPicture(const AVFrame& frame, bool interlaced, bool discontinuity)
{
    const int width = CurrentSize().width;
    const int height = CurrentSize().height;
    // A picture larger than the stream's size, or of another format, does not fit the buffers.
    if (frame.format != AV_PIX_FMT_YUV420P || frame.width > width || frame.height > height || frame.width < 2 ||
        frame.height < 2 || m_bufferA.size() < size_t(width) * height * 3 / 2)
        return S_OK;

    // The codec's picture, packed into buffer A.
    const int codedWidth = frame.width & ~1;
    // Sides are rounded down to even so that chroma is exactly half: 175x143 is packed as 174x142
    // with chroma of 87x71.
    const int codedHeight = frame.height & ~1;
    uint8_t* out = m_bufferA.data();
    for (int plane = 0; plane < 3; ++plane) {
        const int planeWidth = plane ? codedWidth / 2 : codedWidth;
        const int planeHeight = plane ? codedHeight / 2 : codedHeight;
        for (int y = 0; y < planeHeight; ++y, out += planeWidth)
            std::copy_n(frame.data[plane] + ptrdiff_t(y) * frame.linesize[plane], planeWidth, out);
    }

    Bytes* current = &m_bufferA;
    Bytes* spare = &m_bufferB;
    if (interlaced) {
        const size_t luma = size_t(codedWidth) * codedHeight;
        const size_t chroma = luma / 4;
        BlendLines({spare->data(), codedWidth}, {current->data(), codedWidth}, codedWidth, codedHeight);
        for (const size_t offset : {luma, luma + chroma})
            BlendLines({spare->data() + offset, codedWidth / 2}, {current->data() + offset, codedWidth / 2},
                       codedWidth / 2, codedHeight / 2);
        std::swap(current, spare);
    }
    if (codedWidth != width || codedHeight != height) {
        if (real::EnlargePicture(*current, *spare, codedWidth, codedHeight, width, height) == real::EnlargedInto::Spare)
            std::swap(current, spare);
    }

    const auto sample = GetDeliveryBuffer({width, height});
    if (!sample)
        return sample.Code();
    const size_t luma = size_t(width) * height;
    const SourcePicture source{MEDIASUBTYPE_I420,
                               {width, height},
                               {current->data(), current->data() + luma, current->data() + luma + luma / 4, width}};
    RETURN_IF_FAILED(CopyBuffer(**sample, source));
    SampleProperties& properties = (*sample)->Properties();
    // Undoes Transform's shift: in a segment from 10 s, a sample at 0.04 s goes in as 10,040 ms
    // and comes out at 400,000 units again. No duration is known here, so the stop is one unit
    // later.
    const REFERENCE_TIME start = frame.pts * kUnitsPerMillisecond - m_segmentStart;
    properties.SetTime(start, start + 1);
    properties.discontinuity = discontinuity;
    return m_output->Deliver(**sample);
}
