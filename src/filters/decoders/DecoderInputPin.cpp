/*
 * Finds the payload of one stream in a sample that may hold a pack or a PES packet, by stepping
 * over the pack header, the system header and the packet header in that order. Receive does no
 * stripping: it only asks PreprocessSample first, and passes a sample to the base class when the
 * answer is S_OK. Whoever wants the payload calls StripPesHeaders.
 */
#include "filters/decoders/DecoderInputPin.h"

namespace {

constexpr uint8_t kPackHeader = 0xBA;
constexpr uint8_t kSystemHeader = 0xBB;
constexpr uint8_t kPrivateStreamBits = 0xBD;
constexpr uint8_t kFirstAudioStream = 0xC0;
constexpr uint8_t kLastVideoStream = 0xEF;

constexpr size_t kStartCodeSize = 4;
constexpr size_t kPackHeaderSize = 14;
constexpr size_t kTimeStampSize = 5;
constexpr int kMostStuffing = 16;

/// The identifier in the start code that comes next, or 0.
uint8_t PeekStartCode(ByteReader in)
{
    // The reader is a copy, so the caller's position stays where it was.
    return in.U24BE() == 1 ? in.U8() : 0;
}

bool IsPrivateStream(uint8_t id)
{
    return (id & kPrivateStreamBits) == kPrivateStreamBits;
}

/// Skips what lies between a packet's length and its data, in either standard's form.
void SkipPesFields(ByteReader& in)
{
    uint8_t first = in.U8();
    for (int i = 0; i < kMostStuffing && first == 0xFF; ++i)
        first = in.U8();

    // The MPEG-2 form: a byte of flags, then the count of the header bytes that follow.
    if (first >> 6 == 0b10) {
        in.Skip(1);
        in.Skip(in.U8());
        return;
    }
    if (first >> 6 == 0b01) { // The buffer size.
        in.Skip(1);
        first = in.U8();
    }
    const bool hasPresentationTime = first & 0x20;
    const bool hasDecodingTime = first & 0x10;
    // The byte in `first` already belongs to the time stamp, hence the -1: 0x31 announces two
    // stamps, so 9 more bytes are skipped.
    if (hasPresentationTime)
        in.Skip((hasDecodingTime ? 2 : 1) * kTimeStampSize - 1);
}

/// The sub-stream's identifier, and the header that DVD audio has after it.
size_t SubstreamHeaderSize(const GUID& subtype)
{
    if (subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO)
        return 7;
    const bool framed = subtype == MEDIASUBTYPE_DOLBY_AC3 || subtype == MEDIASUBTYPE_WAVE_DOLBY_AC3 ||
                        subtype == MEDIASUBTYPE_DTS || subtype == MEDIASUBTYPE_WAVE_DTS;
    return framed ? 4 : 1;
}

} // namespace

void* CDecoderInputPin::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IKsPropertySet>(this, iid))
        return found;
    return CTransformInputPin::NonDelegatingQueryInterface(iid);
}

HRESULT CDecoderInputPin::Receive(IMediaSample& sample)
{
    const HRESULT result = PreprocessSample(sample);
    RETURN_IF_FAILED(result);
    return result == S_OK ? CTransformInputPin::Receive(sample) : S_OK;
}

ByteSpan CDecoderInputPin::StripPesHeaders(ByteSpan data, const MediaTypePair& type)
{
    ByteReader in(data);
    const bool inPacks = type.major == MEDIATYPE_MPEG2_PACK || type.major == MEDIATYPE_DVD_ENCRYPTED_PACK;
    if (inPacks && PeekStartCode(in) == kPackHeader) {
        in.Skip(kPackHeaderSize - 1);
        in.Skip(in.U8() & 7); // Stuffing.
    } else if (type.major != MEDIATYPE_MPEG2_PES) {
        return data;
    }

    if (PeekStartCode(in) == kSystemHeader) {
        in.Skip(kStartCodeSize);
        in.Skip(in.U16BE());
    }

    const uint8_t id = PeekStartCode(in);
    // With another id, or 0 for data that has no start code here, the rest is returned as it
    // stands.
    if (!IsPrivateStream(id) && (id < kFirstAudioStream || id > kLastVideoStream))
        return in.Rest();
    in.Skip(kStartCodeSize);
    const size_t length = in.U16BE();
    // A length of 0 lets the packet run to the end of the sample, and one that reaches beyond the
    // sample is cut to what is there.
    ByteReader packet(length ? in.Take(std::min(length, in.Remaining())) : in.Rest());
    SkipPesFields(packet);
    if (IsPrivateStream(id))
        packet.Skip(SubstreamHeaderSize(type.sub));
    return packet.Rest();
}
