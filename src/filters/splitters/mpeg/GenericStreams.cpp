#include "filters/splitters/mpeg/GenericStreams.h"

#include "platform/base/BitReader.h"

namespace mpeg {
namespace {

constexpr uint8_t kPrivateData = 0x06;
constexpr uint8_t kEac3Descriptor = 0x7A;
constexpr uint32_t kHevcCode = FourCC("hvc1");
/// MPEG-4 visual, whose configuration comes in the stream; our MPEG-4 decoder takes it too.
constexpr uint32_t kMpeg4VisualCode = FourCC("mp4v");

CMediaType SoundType(uint32_t code, const WAVEFORMATEX& wave)
{
    CMediaType type{MEDIATYPE_Audio, FourCCGuid(code)};
    type.SetFormat(wave);
    return type;
}

CMediaType PictureType(uint32_t code)
{
    CMediaType type{MEDIATYPE_Video, FourCCGuid(code)};
    type.SetFormat(VIDEOINFOHEADER{.bmiHeader = {.biCompression = code}});
    return type;
}

/// What is known before the first frame; the decoders take the rest from the stream.
CMediaType UnmeasuredSound(uint32_t code)
{
    constexpr uint32_t kUsualRate = 48000;
    return SoundType(code, {.nChannels = 2, .nSamplesPerSec = kUsualRate});
}

/// 0 for a stream type that names nothing of the kind.
uint32_t CodeOfStreamType(uint8_t streamType)
{
    constexpr std::pair<uint8_t, uint32_t> kCodes[] = {
        {0x10, kMpeg4VisualCode}, // MPEG-4 visual
        {0x11, kLoasCode},        // AAC in LATM, as broadcasts carry it
        {0x24, kHevcCode},        // HEVC
        {0x83, FourCC("mlpa")},   // TrueHD
        {0x87, FourCC("ec-3")},   // E-AC-3, as ATSC marks it
    };
    for (const auto& [type, code] : kCodes) {
        if (type == streamType)
            return code;
    }
    return 0;
}

uint32_t CodeOfPrivateStream(const MpegProgram::Stream& stream)
{
    if (stream.registration == FourCCBE("Opus"))
        return kOpusCode;
    if (stream.registration == FourCCBE("HEVC"))
        return kHevcCode;
    if (stream.registration == FourCCBE("EAC3") || std::ranges::count(stream.descriptors, kEac3Descriptor))
        return FourCC("ec-3");
    return 0;
}

} // namespace

std::optional<CMediaType> ReadEac3Header(ByteSpan data)
{
    constexpr uint8_t kChannels[] = {2, 1, 2, 3, 3, 4, 4, 5};
    constexpr uint32_t kSampleRates[] = {48000, 44100, 32000};
    constexpr int kBlocks[] = {1, 2, 3, 6};
    constexpr uint32_t kEac3Id = 16;
    constexpr uint32_t kBlockSamples = 256;

    const size_t sync = AsText(data).find("\x0B\x77");
    if (sync == std::string_view::npos)
        return std::nullopt;
    BitReader in(data.subspan(sync + 2));
    in.Skip(5); // stream type, sub-stream
    const uint32_t frameSize = (in.Bits(11) + 1) * 2;
    const uint32_t rateCode = in.Bits(2);
    const uint32_t blockCode = in.Bits(2);
    const uint32_t mode = in.Bits(3);
    const int channels = kChannels[mode] + in.Flag();
    if (in.Overrun() || in.Bits(5) != kEac3Id)
        return std::nullopt;
    // The rate code 3 halves a rate that the next two bits choose, in frames of six blocks.
    const uint32_t sampleRate =
        rateCode == 3 ? blockCode < 3 ? kSampleRates[blockCode] / 2 : 0 : kSampleRates[rateCode];
    if (!sampleRate)
        return std::nullopt;
    const uint32_t frameSamples = kBlockSamples * uint32_t(kBlocks[rateCode == 3 ? 3 : blockCode]);
    return SoundType(FourCC("ec-3"), {.nChannels = uint16_t(channels),
                                      .nSamplesPerSec = sampleRate,
                                      .nAvgBytesPerSec = frameSize * sampleRate / frameSamples,
                                      .nBlockAlign = uint16_t(frameSize)});
}

std::optional<CMediaType> GenericStreamType(const MpegProgram::Stream& stream)
{
    const uint32_t code = stream.type == kPrivateData ? CodeOfPrivateStream(stream) : CodeOfStreamType(stream.type);
    if (code == kHevcCode || code == kMpeg4VisualCode)
        return PictureType(code);
    if (code)
        return UnmeasuredSound(code);
    return std::nullopt;
}

} // namespace mpeg
