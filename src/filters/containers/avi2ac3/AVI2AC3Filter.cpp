/*
 * Converts AC-3 and DTS samples between wave types and DVD types, in whichever direction the
 * connected input calls for. KindOf reduces a media type to a codec and a family, and type
 * negotiation and sample processing branch on its answer. Receive picks the route of a sample: a
 * payload too long for one PES packet is cut up by DeliverInPieces, the rest goes through the base
 * class to Transform, which adds or strips headers. Both read the pins' current types anew for
 * each sample.
 */
#include "filters/containers/avi2ac3/AVI2AC3Filter.h"

#include "filters/containers/avi2ac3/PrivateStream.h"
#include "platform/base/ByteReader.h"
#include "platform/graph/MediaGuids.h"

namespace {

// The codec and the family of a media type: Dvd kinds may carry pack and PES headers, Wave kinds
// are bare frames. None is a type that the filter refuses.
enum class Kind { None, DvdAc3, DvdDts, WaveAc3, WaveDts };

/// 14 + 21 + 2013 bytes fill one DVD sector.
constexpr size_t kPieceBytes = 2013;
constexpr int kOutputBuffers = 2;
constexpr size_t kLeastOutputBuffer = 1 << 20;
constexpr uint8_t kAc3Substream = 0x80;
constexpr uint8_t kDtsSubstream = 0x88;
constexpr uint8_t kPesHeaderDataLength = 8; // its offset in a PES header
constexpr size_t kPesFixedBytes = 9;
constexpr size_t kSubstreamHeaderBytes = 4;
constexpr uint8_t kAc3SyncWord[] = {0x0B, 0x77};
constexpr uint8_t kDtsSyncWord[] = {0x7F, 0xFE, 0x80, 0x01};
constexpr uint8_t kPackStart[] = {0x00, 0x00, 0x01, 0xBA};
constexpr uint8_t kPrivateStreamStart[] = {0x00, 0x00, 0x01, 0xBD};

bool IsDvdMajor(const GUID& major)
{
    return major == MEDIATYPE_Audio || major == MEDIATYPE_MPEG2_PES || major == MEDIATYPE_DVD_ENCRYPTED_PACK;
}

// The DVD subtypes are tested first and need no format block, so the DVD types that DvdTypesOf
// offers without one are still recognised. A wave type must have both the subtype and the matching
// format tag.
Kind KindOf(const CMediaType& type)
{
    if (IsDvdMajor(type.majortype) && type.subtype == MEDIASUBTYPE_DOLBY_AC3)
        return Kind::DvdAc3;
    if (IsDvdMajor(type.majortype) && type.subtype == MEDIASUBTYPE_DTS)
        return Kind::DvdDts;
    const WAVEFORMATEX* format = type.Format<WAVEFORMATEX>();
    if (type.majortype != MEDIATYPE_Audio || !format)
        return Kind::None;
    if (type.subtype == MEDIASUBTYPE_WAVE_DOLBY_AC3 && format->wFormatTag == WAVE_FORMAT_DOLBY_AC3)
        return Kind::WaveAc3;
    if (type.subtype == MEDIASUBTYPE_WAVE_DTS && format->wFormatTag == WAVE_FORMAT_DTS)
        return Kind::WaveDts;
    return Kind::None;
}

bool IsDvd(Kind kind)
{
    return kind == Kind::DvdAc3 || kind == Kind::DvdDts;
}

bool IsDts(Kind kind)
{
    return kind == Kind::DvdDts || kind == Kind::WaveDts;
}

bool StartsWith(ByteSpan data, ByteSpan prefix)
{
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

/// The wave type of a DVD input.
CMediaType WaveTypeOf(const CMediaType& input, Kind kind)
{
    // Without a readable format block the rate, byte rate and sample size become 0 instead of
    // being read through null.
    const WAVEFORMATEX* from = input.Format<WAVEFORMATEX>();
    const WAVEFORMATEX format{.wFormatTag = IsDts(kind) ? WAVE_FORMAT_DTS : WAVE_FORMAT_DOLBY_AC3,
                              .nChannels = 2,
                              .nSamplesPerSec = from ? from->nSamplesPerSec : 0,
                              .nAvgBytesPerSec = from ? from->nAvgBytesPerSec : 0,
                              .nBlockAlign = 1,
                              .wBitsPerSample = from ? from->wBitsPerSample : uint16_t(0)};
    CMediaType type{.majortype = MEDIATYPE_Audio,
                    .subtype = IsDts(kind) ? MEDIASUBTYPE_WAVE_DTS : MEDIASUBTYPE_WAVE_DOLBY_AC3};
    type.SetFormat(format);
    return type;
}

/// The DVD types of a wave input. The DTS one keeps the tag 1 and six channels that DVD decoders expect.
std::vector<CMediaType> DvdTypesOf(Kind kind)
{
    Bytes format;
    if (IsDts(kind)) {
        format = ToBytes(BytesOf(WAVEFORMATEX{.wFormatTag = WAVE_FORMAT_PCM, .nChannels = 6, .nSamplesPerSec = 48000}));
    } else {
        // A WAVEFORMATEX and the Dolby record's big-endian flag, then four bytes of zeros.
        format = ToBytes(BytesOf(
            WAVEFORMATEX{.wFormatTag = WAVE_FORMAT_DOLBY_AC3, .nChannels = 6, .nSamplesPerSec = 48000, .cbSize = 5}));
        Append(format, std::array<uint8_t, 5>{1, 0, 0, 0, 0});
    }
    std::vector<CMediaType> types;
    for (const GUID& major : {MEDIATYPE_Audio, MEDIATYPE_MPEG2_PES, MEDIATYPE_MPEG2_PES, MEDIATYPE_DVD_ENCRYPTED_PACK,
                              MEDIATYPE_DVD_ENCRYPTED_PACK}) {
        CMediaType type{.majortype = major, .subtype = IsDts(kind) ? MEDIASUBTYPE_DTS : MEDIASUBTYPE_DOLBY_AC3};
        // Even places in the list get the format: 0 is bare audio with it, 1 and 2 are PES without
        // and with it, 3 and 4 the pack without and with it. Reordering the majors above shifts
        // this pairing.
        const bool withFormat = types.size() % 2 == 0;
        type.formattype = withFormat ? FORMAT_WaveFormatEx : FORMAT_None;
        if (withFormat)
            type.format = format;
        types.push_back(std::move(type));
    }
    return types;
}

/// The payload of a DVD sample; empty when its headers claim more than it holds.
std::optional<ByteSpan> DvdPayload(ByteSpan data)
{
    // Both layers are optional and come off from the outside in: data that starts with neither
    // start code is returned whole, as bare frames.
    if (StartsWith(data, kPackStart)) {
        if (data.size() < dvd::kPackHeaderBytes)
            return std::nullopt;
        data = data.subspan(dvd::kPackHeaderBytes);
    }
    if (StartsWith(data, kPrivateStreamStart)) {
        // The length byte sits at offset 8, so at least 9 bytes must be there before it is read.
        if (data.size() <= kPesHeaderDataLength)
            return std::nullopt;
        // With 8 bytes of header data this is 9 + 8 + 4 = 21, the size that WriteHeaders makes. A
        // packet of exactly that size gives an empty payload, not a failure.
        const size_t skipped = kPesFixedBytes + data[kPesHeaderDataLength] + kSubstreamHeaderBytes;
        if (data.size() < skipped)
            return std::nullopt;
        data = data.subspan(skipped);
    }
    return data;
}

/// The offset + 1 of the piece's first sync word, or 1 without one.
uint16_t FirstAccessUnit(ByteSpan piece, bool isDts)
{
    const ByteSpan sync = isDts ? ByteSpan(kDtsSyncWord) : ByteSpan(kAc3SyncWord);
    const auto found = std::search(piece.begin(), piece.end(), sync.begin(), sync.end());
    // Frames of 1536 bytes start at 0, 1536 and 3072; the second piece covers 2013 to 4025, so its
    // first sync word lies at 3072 - 2013 = 1059 and the result is 1060. A piece has at most 2013
    // bytes, so the cast loses nothing.
    return found == piece.end() ? 1 : uint16_t(found - piece.begin() + 1);
}

} // namespace

HRESULT CAVI2AC3Filter::CheckInputType(const CMediaType& type)
{
    // A DVD type must bring a wave format here, since WaveTypeOf takes the sample rate from it.
    // KindOf has already required one of a wave type.
    const Kind kind = KindOf(type);
    if (kind == Kind::None || (IsDvd(kind) && type.formattype != FORMAT_WaveFormatEx))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CAVI2AC3Filter::CheckTransform(const CMediaType& input, const CMediaType& output)
{
    const Kind from = KindOf(input);
    const Kind to = KindOf(output);
    // The codec stays and the family changes: AC-3 to DTS is refused, and so is wave to wave.
    const bool pairs = (from == Kind::DvdAc3 && to == Kind::WaveAc3) || (from == Kind::WaveAc3 && to == Kind::DvdAc3) ||
                       (from == Kind::DvdDts && to == Kind::WaveDts) || (from == Kind::WaveDts && to == Kind::DvdDts);
    return pairs ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

std::vector<CMediaType> CAVI2AC3Filter::GetOutputTypes()
{
    if (!m_input->IsConnected())
        return {};
    const CMediaType& input = m_input->CurrentMediaType();
    const Kind kind = KindOf(input);
    if (IsDvd(kind))
        return {WaveTypeOf(input, kind)};
    if (kind == Kind::None)
        return {};
    return DvdTypesOf(kind);
}

AllocatorProperties CAVI2AC3Filter::DecideBufferSize()
{
    // At least 1 MiB, and more when the input's own buffers are larger: 2 MiB there gives 2 MiB
    // here.
    size_t size = kLeastOutputBuffer;
    if (const IMemAllocator* allocator = m_input->Allocator())
        size = std::max(size, allocator->GetProperties().bufferSize);
    return {.bufferCount = kOutputBuffers, .bufferSize = size};
}

HRESULT CAVI2AC3Filter::Receive(IMediaSample& sample)
{
    const MutableByteSpan data = sample.Data();
    const GUID& outputMajor = m_output->CurrentMediaType().majortype;
    const bool toDvd = !IsDvd(KindOf(m_input->CurrentMediaType()));
    // The PES length field has 16 bits and also counts 15 header bytes, so 65520 payload bytes
    // still travel in one packet while 65521 are cut into 33 pieces. Bare audio has no such field
    // and needs no cutting.
    if (sample.Properties().streamId == AM_STREAM_MEDIA && toDvd && outputMajor != MEDIATYPE_Audio &&
        data.size() > dvd::kLongestPesPayload)
        return DeliverInPieces(sample, data);
    return CTransformFilter::Receive(sample);
}

HRESULT CAVI2AC3Filter::Transform(IMediaSample& input, IMediaSample& output)
{
    const ByteSpan data = input.Data();
    if (data.empty())
        return S_FALSE;
    const Kind from = KindOf(m_input->CurrentMediaType());
    const Kind to = KindOf(m_output->CurrentMediaType());
    if (IsDvd(from) && !IsDvd(to) && to != Kind::None) {
        // A sample whose headers outrun it has no payload to speak of.
        const std::optional<ByteSpan> payload = DvdPayload(data);
        if (!payload)
            return S_FALSE;
        output.SetData(*payload);
        return S_OK;
    }
    if (IsDvd(from) || !IsDvd(to))
        return E_FAIL;

    const GUID& major = m_output->CurrentMediaType().majortype;
    const size_t headers = dvd::HeaderBytes(major);
    const MutableByteSpan out = output.Resize(headers + data.size());
    // The first access unit keeps its default of 1, which says that a frame begins at the first
    // payload byte. The output is sized beforehand because WriteHeaders writes nothing into too
    // short a span.
    dvd::WriteHeaders(major, data.size(), IsDts(from) ? kDtsSubstream : kAc3Substream, out);
    std::copy(data.begin(), data.end(), out.begin() + ptrdiff_t(headers));
    return S_OK;
}

HRESULT CAVI2AC3Filter::DeliverInPieces(IMediaSample& input, ByteSpan payload)
{
    const SampleProperties& from = input.Properties();
    const bool isDts = IsDts(KindOf(m_input->CurrentMediaType()));
    const GUID& major = m_output->CurrentMediaType().majortype;
    const size_t headers = dvd::HeaderBytes(major);
    // A payload of 70000 bytes makes 34 pieces of 2013 bytes and a last one of 1558. In a pack, a
    // full piece comes to 2048 bytes.
    for (size_t offset = 0; offset < payload.size(); offset += kPieceBytes) {
        const ByteSpan piece = payload.subspan(offset, std::min(kPieceBytes, payload.size() - offset));
        const Result<ComPtr<IMediaSample>> buffer = m_output->GetDeliveryBuffer();
        if (!buffer)
            return buffer.Code();
        IMediaSample& output = **buffer;
        SampleProperties& properties = output.Properties();
        properties.syncPoint = from.syncPoint;
        properties.preroll = from.preroll;
        // Only the first piece of a discontinuous sample keeps its time, for the share of the sample that it holds.
        if (offset == 0 && from.discontinuity) {
            // If 70000 bytes last 400000 time units, the first piece of 2013 bytes stops about
            // 11503 units after the start.
            properties.discontinuity = true;
            if (from.start && from.stop)
                properties.SetTime(*from.start, *from.start + MulDiv(*from.stop - *from.start, int64_t(piece.size()),
                                                                     int64_t(payload.size())));
        }
        const MutableByteSpan out = output.Resize(headers + piece.size());
        dvd::WriteHeaders(major, piece.size(), isDts ? kDtsSubstream : kAc3Substream, out,
                          FirstAccessUnit(piece, isDts));
        std::copy(piece.begin(), piece.end(), out.begin() + ptrdiff_t(headers));
        RETURN_IF_FAILED(m_output->Deliver(output));
    }
    return S_OK;
}
