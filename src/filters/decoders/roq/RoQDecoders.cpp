/*
 * Holds a video and an audio filter that unwrap RoQ chunks and pass the payload on for decoding.
 * Picture chunks depend on each other: Transform keeps a codebook in m_decoder and returns S_FALSE
 * for it, while a frame chunk draws with the stored vectors and is then converted by WritePicture
 * into the connected type. StartStreaming must have created the decoder before the first chunk,
 * and m_mutex orders decoding against seeking and stopping. The audio filter keeps no decoding
 * state between samples, as a sound chunk brings its own starting values.
 */
#include "filters/decoders/roq/RoQDecoders.h"

#include "filters/splitters/roq/RoQChunk.h"
#include "platform/graph/MediaGuids.h"
#include "util/MediaTypes.h"
#include "util/frames/FrameConvert.h"
#include "util/frames/FrameCopy.h"

using namespace roq;

namespace {

const GUID kVideoSubtype = FourCCGuid(FourCC("RoQV"));
const GUID kAudioSubtype = FourCCGuid(FourCC("RoQA"));
constexpr int kAudioBuffers = 8;

struct OutputKind {
    GUID subtype;
    int bits;
    uint32_t compression;
};

// The order here is the order of the list that GetOutputTypes offers. CheckTransform compares only
// the subtype, so the RGB kinds that appear twice make no difference to it.
constexpr OutputKind kOutputKinds[] = {
    {MEDIASUBTYPE_YV12, 12, FourCC("YV12")}, {MEDIASUBTYPE_I420, 12, FourCC("I420")},
    {MEDIASUBTYPE_IYUV, 12, FourCC("IYUV")}, {MEDIASUBTYPE_YUY2, 16, FourCC("YUY2")},
    {MEDIASUBTYPE_ARGB32, 32, BI_RGB},       {MEDIASUBTYPE_RGB32, 32, BI_RGB},
    {MEDIASUBTYPE_RGB24, 24, BI_RGB},        {MEDIASUBTYPE_RGB565, 16, BI_RGB},
    {MEDIASUBTYPE_RGB555, 16, BI_RGB},       {MEDIASUBTYPE_ARGB32, 32, BI_BITFIELDS},
    {MEDIASUBTYPE_RGB32, 32, BI_BITFIELDS},  {MEDIASUBTYPE_RGB24, 24, BI_BITFIELDS},
    {MEDIASUBTYPE_RGB565, 16, BI_BITFIELDS}, {MEDIASUBTYPE_RGB555, 16, BI_BITFIELDS},
};

bool IsPlanar(const GUID& subtype)
{
    return subtype == MEDIASUBTYPE_YV12 || subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_IYUV;
}

/// The chunk's header, and its payload as far as the sample holds it.
std::optional<std::pair<ChunkHeader, ByteSpan>> ChunkOf(ByteSpan data)
{
    const std::optional<ChunkHeader> header = ReadChunkHeader(data);
    if (!header)
        return std::nullopt;
    const ByteSpan payload = data.subspan(kHeaderBytes);
    // The shorter of the declared and the held length wins: 600 bytes behind a header that
    // declares 1,000 give 600, and bytes after the declared size are cut off.
    return std::pair(*header, payload.first(std::min<size_t>(payload.size(), header->size)));
}

bool IsDecodedSample(const SampleProperties& properties)
{
    // A sample without a start time counts as shown; a negative start lies before the segment.
    return !properties.preroll && !(properties.start && *properties.start < 0);
}

} // namespace

// Pictures

HRESULT CRoQVideoDecoder::CheckInputType(const CMediaType& type)
{
    if (type.majortype != MEDIATYPE_Video || type.subtype != kVideoSubtype)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const std::optional<BITMAPINFOHEADER> bitmap = GetVideoBitmapHeader(type);
    // Only pictures of whole blocks, whose size the file cannot inflate beyond bounds.
    if (!bitmap || !PictureDecoder::IsDecodable(bitmap->biWidth, std::abs(bitmap->biHeight)))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CRoQVideoDecoder::CheckTransform(const CMediaType& input, const CMediaType& output)
{
    RETURN_IF_FAILED(CheckInputType(input));
    const bool known =
        std::ranges::any_of(kOutputKinds, [&](const OutputKind& kind) { return kind.subtype == output.subtype; });
    if (output.majortype != MEDIATYPE_Video || !known)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const std::optional<BITMAPINFOHEADER> in = GetVideoBitmapHeader(input);
    const std::optional<BITMAPINFOHEADER> out = GetVideoBitmapHeader(output);
    // The sign only tells the order of the rows, so 240 and -240 match. In 64 bits even the lowest
    // 32-bit value has a magnitude.
    if (in && out && std::abs(int64_t(in->biHeight)) != std::abs(int64_t(out->biHeight)))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The input's header exists here because CheckInputType has passed. A wider output is allowed,
    // as when a 320-pixel picture goes into rows of 384; WritePicture takes its pitch from the
    // output.
    if (out && out->biWidth < in->biWidth)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

std::vector<CMediaType> CRoQVideoDecoder::GetOutputTypes()
{
    if (!m_input->IsConnected())
        return {};
    const std::optional<BITMAPINFOHEADER> input = GetVideoBitmapHeader(m_input->CurrentMediaType());
    if (!input)
        return {};
    std::vector<CMediaType> types;
    for (const OutputKind& kind : kOutputKinds) {
        VIDEOINFOHEADER info{.AvgTimePerFrame = GetVideoFrameDuration(m_input->CurrentMediaType()).value_or(0)};
        // The height keeps the input's sign. At 320x240 the image takes 115,200 bytes with 12 bits
        // and 230,400 with 24. RGB rows need no padding, since a width divisible by 16 fills whole
        // 32-bit words at these depths.
        info.bmiHeader = {.biWidth = input->biWidth,
                          .biHeight = input->biHeight,
                          .biPlanes = uint16_t(IsPlanar(kind.subtype) ? 3 : 1),
                          .biBitCount = uint16_t(kind.bits),
                          .biCompression = kind.compression,
                          .biSizeImage = uint32_t(int64_t(input->biWidth) * std::abs(input->biHeight) * kind.bits / 8)};
        CMediaType type{.majortype = MEDIATYPE_Video, .subtype = kind.subtype};
        type.SetFormat(info);
        type.SetSampleSize(info.bmiHeader.biSizeImage);
        types.push_back(std::move(type));
    }
    return types;
}

AllocatorProperties CRoQVideoDecoder::DecideBufferSize()
{
    const std::optional<BITMAPINFOHEADER> output = GetVideoBitmapHeader(m_output->CurrentMediaType());
    return {.bufferCount = 1, .bufferSize = output ? output->biSizeImage : 0};
}

HRESULT CRoQVideoDecoder::StartStreaming()
{
    const std::optional<BITMAPINFOHEADER> input = GetVideoBitmapHeader(m_input->CurrentMediaType());
    // Checked again because the size decides how much the decoder allocates. A new decoder starts
    // from black.
    if (!input || !PictureDecoder::IsDecodable(input->biWidth, std::abs(input->biHeight)))
        return E_UNEXPECTED;
    std::lock_guard lock(m_mutex);
    m_decoder.emplace(input->biWidth, std::abs(input->biHeight));
    return S_OK;
}

void CRoQVideoDecoder::StopStreaming()
{
    std::lock_guard lock(m_mutex);
    m_decoder.reset();
}

HRESULT CRoQVideoDecoder::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    {
        std::lock_guard lock(m_mutex);
        // Transform needs the start to recognise the picture at time zero. Clearing keeps motion
        // after a seek from copying blocks of the old position; the codebooks stay.
        m_segmentStart = start;
        if (m_decoder)
            m_decoder->Clear();
    }
    return CTransformFilter::NewSegment(start, stop, rate);
}

HRESULT CRoQVideoDecoder::Transform(IMediaSample& input, IMediaSample& output)
{
    std::lock_guard lock(m_mutex);
    // A type on the output sample announces a changed format; it must be taken over before
    // WritePicture reads the current type.
    if (const std::optional<CMediaType>& changed = output.Properties().mediaType)
        RETURN_IF_FAILED(m_output->SetMediaType(*changed));
    const ByteSpan data = input.Data();
    if (data.empty())
        return S_FALSE;
    // What comes before the segment is neither decoded nor shown.
    if (!IsDecodedSample(input.Properties()))
        return S_FALSE;
    const auto chunk = ChunkOf(data);
    if (!chunk || !m_decoder)
        return E_UNEXPECTED;
    const auto& [header, payload] = *chunk;
    if (header.id == ChunkId::Codebook) {
        m_decoder->ReadCodebook(header.argument, payload);
        return S_FALSE;
    }
    if (header.id != ChunkId::Frame)
        return E_UNEXPECTED;
    // First means time zero of the whole stream, not of the segment: a sample at 0 in a segment
    // from 2 s is not first. A missing start counts as 0.
    const bool isFirst = m_segmentStart + input.Properties().start.value_or(0) == 0;
    m_decoder->DecodeFrame(header.argument, payload, isFirst);
    return WritePicture(output);
}

HRESULT CRoQVideoDecoder::WritePicture(IMediaSample& output)
{
    const CMediaType& type = m_output->CurrentMediaType();
    const std::optional<BITMAPINFOHEADER> bitmap = GetVideoBitmapHeader(type);
    if (!bitmap)
        return E_UNEXPECTED;
    const Planes& picture = m_decoder->Picture();
    const int width = picture.width;
    const int height = picture.height;
    const int bits = bitmap->biBitCount;
    // The output's rows may be wider than the picture; CheckTransform made sure they are not narrower.
    const int pitch = IsPlanar(type.subtype) ? bitmap->biWidth : int(DibPitch(bitmap->biWidth, bits));
    const size_t size =
        IsPlanar(type.subtype) ? size_t(pitch) * size_t(height) * 3 / 2 : size_t(pitch) * size_t(height);
    const MutableByteSpan out = output.Resize(size);
    const ConstPlanar420 source{picture.Y(), picture.U(), picture.V(), width};
    if (IsPlanar(type.subtype)) {
        // The chroma planes follow the luma with half its pitch: with a pitch of 384 and 240 rows
        // they begin at 92,160 and 115,200. YV12 puts V first, the other two U.
        uint8_t* first = out.data() + size_t(pitch) * size_t(height);
        uint8_t* second = first + size_t(pitch / 2) * size_t(height / 2);
        const bool vFirst = type.subtype == MEDIASUBTYPE_YV12;
        CopyPlanar420(width, height, {out.data(), vFirst ? second : first, vFirst ? first : second, pitch}, source);
        return S_OK;
    }
    Plane destination{out.data(), pitch};
    // YUY2 rows run top-down whatever the sign of the height, so this returns before the flip.
    if (type.subtype == MEDIASUBTYPE_YUY2) {
        ConvertPlanar420ToYuy2(width, height, destination, source, false);
        return S_OK;
    }
    // A positive height means a bottom-up bitmap: the picture's top row belongs in the last row of
    // memory.
    if (bitmap->biHeight > 0)
        destination = destination.Flipped(height);
    if (!ConvertPlanar420ToRgb(width, height, destination, bits, source))
        std::fill(out.begin(), out.end(), 0);
    return S_OK;
}

// Sound

HRESULT CRoQAudioDecoder::CheckInputType(const CMediaType& type)
{
    const WAVEFORMATEX* format = type.Format<WAVEFORMATEX>();
    if (type.majortype != MEDIATYPE_Audio || type.subtype != kAudioSubtype || !format)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // DecodeSound returns no samples for other channel counts.
    return format->nChannels == 1 || format->nChannels == 2 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CRoQAudioDecoder::CheckTransform(const CMediaType& input, const CMediaType& output)
{
    RETURN_IF_FAILED(CheckInputType(input));
    return output.majortype == MEDIATYPE_Audio && output.subtype == MEDIASUBTYPE_PCM ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

std::vector<CMediaType> CRoQAudioDecoder::GetOutputTypes()
{
    if (!m_input->IsConnected())
        return {};
    const WAVEFORMATEX* input = m_input->CurrentMediaType().Format<WAVEFORMATEX>();
    if (!input)
        return {};
    // The output has 16 bits whatever the input declares, because DecodeSound yields int16_t.
    return {PcmFormat{int(input->nSamplesPerSec), input->nChannels, 16}.ToMediaType()};
}

AllocatorProperties CRoQAudioDecoder::DecideBufferSize()
{
    const WAVEFORMATEX* input = m_input->CurrentMediaType().Format<WAVEFORMATEX>();
    // Room for one second of sound: 2 channels at 22,050 Hz take 88,200 bytes. Without a format
    // the size is 0.
    const size_t second = input ? size_t(input->nChannels) * 2 * input->nSamplesPerSec : 0;
    return {.bufferCount = kAudioBuffers, .bufferSize = second};
}

HRESULT CRoQAudioDecoder::Transform(IMediaSample& input, IMediaSample& output)
{
    if (const std::optional<CMediaType>& changed = output.Properties().mediaType)
        RETURN_IF_FAILED(m_output->SetMediaType(*changed));
    const ByteSpan data = input.Data();
    if (data.empty())
        return S_FALSE;
    if (!IsDecodedSample(input.Properties()))
        return S_FALSE;
    const auto chunk = ChunkOf(data);
    if (!chunk || !IsSound(chunk->first.id))
        return E_UNEXPECTED;
    const auto& [header, payload] = *chunk;
    // The chunk's id, not the media type, decides the channels. A payload byte becomes one 16-bit
    // sample, so 1,000 bytes give 2,000.
    const std::vector<int16_t> samples = DecodeSound(ChannelsOf(header.id), header.argument, payload);
    output.SetData({reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * sizeof(int16_t)});
    return S_OK;
}
