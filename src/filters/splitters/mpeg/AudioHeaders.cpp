/*
 * Reads the headers of audio streams bit by bit and describes the sound as a media type. MPEG
 * audio and ADTS go in two steps: the reader fills a struct that also gives frame size and
 * duration, and its MediaType() builds the type. The other readers go straight to the type. They
 * share AudioType, which lays out the WAVEFORMATEX and whatever follows it. Lookup tables hold 0
 * for many codes that have no meaning, so that a test for zero can refuse them after the fields
 * are read.
 */
#include "filters/splitters/mpeg/AudioHeaders.h"

#include "platform/base/BitReader.h"
#include "platform/base/ByteReader.h"
#include "platform/base/ByteWriter.h"
#include "util/MediaTypes.h"

namespace mpeg {
namespace {

constexpr int kAacFrameSamples = 1024;

struct Sound {
    uint16_t tag = 0;
    int channels = 0;
    uint32_t sampleRate = 0;
    uint32_t bytesPerSecond = 0;
    size_t blockAlign = 0;
    int bitsPerSample = 0;
};

Sound Uncompressed(uint16_t tag, uint16_t channels, uint32_t sampleRate, int bitsPerSample)
{
    // Bytes for one sample of all channels: 2 channels of 16 bits give 4, and at 48000 Hz 192000
    // bytes per second.
    const auto blockAlign = uint32_t(channels * bitsPerSample / 8);
    return {tag, channels, sampleRate, blockAlign * sampleRate, blockAlign, bitsPerSample};
}

CMediaType AudioType(const GUID& subtype, const Sound& sound, ByteSpan extra = {})
{
    CMediaType type{MEDIATYPE_Audio, subtype};
    // The size of `extra` goes into the structure's last field, which tells readers of the format
    // how many bytes follow it.
    type.SetFormat(WAVEFORMATEX{sound.tag, uint16_t(sound.channels), sound.sampleRate, sound.bytesPerSecond,
                                uint16_t(sound.blockAlign), uint16_t(sound.bitsPerSample), uint16_t(extra.size())},
                   extra);
    return type;
}

bool StartsWithAudioSync(ByteSpan data, Mpeg25 mpeg25)
{
    // Allowed compares 11 set bits, Refused 12. The bytes FF E3 thus pass only when MPEG-2.5 is
    // allowed, while FF FB passes either way.
    const uint8_t mask = mpeg25 == Mpeg25::Allowed ? 0xE0 : 0xF0;
    return data.size() >= 2 && data[0] == 0xFF && (data[1] & mask) == mask;
}

/// A reader that stands after the first `sync`, and has overrun when there is none.
BitReader AfterSync(ByteSpan data, std::string_view sync)
{
    // Without a match, find() gives npos, which is cut to the size of the data; the reader then
    // starts on nothing and the skip overruns it.
    BitReader in(data.subspan(std::min(AsText(data).find(sync), data.size())));
    in.Skip(sync.size() * 8);
    return in;
}

/// 0 for the free format and for the forbidden index.
int MpegAudioBitRate(const MpegAudioHeader& header, uint32_t index)
{
    constexpr uint16_t kKilobits[][16] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1, layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1, layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1, layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2, layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2, layers II and III
    };
    // The reserved layer, 4, is refused only after this lookup and must still get a row inside the
    // table: 4 - 1 = 3 for MPEG-1, and 4 otherwise.
    const int row = header.version == MpegAudioHeader::Version::Mpeg1 ? header.layer - 1 : header.layer == 1 ? 3 : 4;
    return kKilobits[row][index] * 1000;
}

} // namespace

ByteSpan SkipToAudioSync(ByteSpan data, Mpeg25 mpeg25)
{
    while (!data.empty() && !StartsWithAudioSync(data, mpeg25))
        data = data.subspan(1);
    return data;
}

std::optional<MpegAudioHeader> ReadMpegAudioHeader(ByteSpan frame, Mpeg25 mpeg25)
{
    // Indexed by the version bits as they stand in the header. The empty row belongs to the
    // reserved version and the missing fourth column to the reserved rate; both give 0, which is
    // refused below.
    constexpr int kSampleRates[4][4] = {{11025, 12000, 8000}, {}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    constexpr int kReservedLayer = 4;
    constexpr int kReservedEmphasis = 2;
    if (!StartsWithAudioSync(frame, mpeg25))
        return std::nullopt;

    BitReader in(frame);
    in.Skip(11);
    MpegAudioHeader header;
    header.version = MpegAudioHeader::Version(in.Bits(2));
    // The bits count down: 3 is layer I, 2 is layer II, 1 is layer III, and 0 becomes the reserved
    // 4.
    header.layer = 4 - int(in.Bits(2));
    // The bit is clear when a CRC follows the header.
    header.hasCrc = !in.Flag();
    header.bitRate = MpegAudioBitRate(header, in.Bits(4));
    header.sampleRate = kSampleRates[int(header.version)][in.Bits(2)];
    const int padding = in.Flag();
    header.isPrivate = in.Flag();
    header.channelMode = int(in.Bits(2));
    header.modeExtension = int(in.Bits(2));
    header.isCopyrighted = in.Flag();
    header.isOriginal = in.Flag();
    header.emphasis = int(in.Bits(2));
    // The zero tests must come before the divisions by the sample rate below. A bit rate of 0 also
    // refuses the free format, whose frame size the header does not tell.
    if (in.Overrun() || header.layer == kReservedLayer || !header.bitRate || !header.sampleRate ||
        header.emphasis == kReservedEmphasis)
        return std::nullopt;

    const bool isHalfFrame = header.layer == 3 && header.version != MpegAudioHeader::Version::Mpeg1;
    const int samples = header.layer == 1 ? 384 : isHalfFrame ? 576 : 1152;
    const int slotSize = header.layer == 1 ? 4 : 1;
    header.frameSize = size_t((samples / 8 / slotSize * header.bitRate / header.sampleRate + padding) * slotSize);
    // Multiplying first keeps the precision: 1152 samples at 44100 Hz last 261224 units of 100 ns.
    header.duration = kUnitsPerSecond * samples / header.sampleRate;
    return header;
}

CMediaType MpegAudioHeader::MediaType() const
{
    const uint16_t tag = layer == 3 ? WAVE_FORMAT_MPEGLAYER3 : WAVE_FORMAT_MPEG;
    const Sound sound{tag, Channels(), uint32_t(sampleRate), uint32_t(bitRate / 8), frameSize};
    if (layer == 3)
        return AudioType(MEDIASUBTYPE_MP3, sound);

    // This format wants flags where the header has numbers, hence the shifts: layer 2 becomes 1 <<
    // 1 = 2, and channel mode 3 becomes 8. Emphasis stays a number but counts from 1.
    const MPEG1WAVEFORMAT format{
        .fwHeadLayer = uint16_t(1 << (layer - 1)),
        .dwHeadBitrate = uint32_t(bitRate),
        .fwHeadMode = uint16_t(1 << channelMode),
        .fwHeadModeExt = uint16_t(1 << modeExtension),
        .wHeadEmphasis = uint16_t(emphasis + 1),
        .fwHeadFlags =
            uint16_t(isPrivate | isCopyrighted << 1 | isOriginal << 2 | hasCrc << 3 | (version == Version::Mpeg1) << 4),
    };
    // AudioType writes the WAVEFORMATEX part itself, so only the fields behind it are handed over;
    // `format.wfx` stays unfilled.
    return AudioType(MEDIASUBTYPE_MPEG1AudioPayload, sound, BytesOf(format).subspan(sizeof format.wfx));
}

std::optional<AdtsHeader> ReadAdtsHeader(ByteSpan frame)
{
    constexpr uint32_t kLastFrequencyIndex = 11;
    constexpr size_t kCrcSize = 2;
    // The size test up front covers all the bits read below, so no overrun test follows.
    if (frame.size() < AdtsHeader::kLeastSize || !StartsWithAudioSync(frame, Mpeg25::Refused))
        return std::nullopt;

    BitReader in(frame);
    in.Skip(12);
    AdtsHeader header;
    header.isMpeg2 = in.Flag();
    const uint32_t layer = in.Bits(2);
    // A set flag means that there is no CRC: the header has 7 bytes then, and 9 otherwise.
    header.headerSize = AdtsHeader::kLeastSize + (in.Flag() ? 0 : kCrcSize);
    header.profile = int(in.Bits(2));
    const uint32_t frequency = in.Bits(4);
    header.sampleRate = frequency <= kLastFrequencyIndex ? kAacSampleRates[frequency] : 0;
    in.Skip(1); // private
    header.channelConfiguration = int(in.Bits(3));
    in.Skip(4); // original, home, copyright
    header.frameSize = in.Bits(13);
    // ADTS has 0 in the layer bits, which tells it from MPEG audio with the same sync bits. A
    // frame no longer than its header would carry no data.
    if (layer != 0 || !header.sampleRate || header.frameSize <= header.headerSize)
        return std::nullopt;
    return header;
}

int AdtsHeader::BytesPerSecond() const
{
    // Reckoned from this one frame, so it is the rate of the stream only as far as other frames
    // have the same size. A frame of 512 bytes at 48000 Hz gives 24000.
    return int(frameSize) * sampleRate / kAacFrameSamples;
}

REFERENCE_TIME AdtsHeader::Duration() const
{
    return kUnitsPerSecond * kAacFrameSamples / sampleRate;
}

CMediaType AdtsHeader::MediaType() const
{
    const int channels = channelConfiguration <= 6 ? channelConfiguration : 2;
    const Sound sound{WAVE_FORMAT_AAC, channels, uint32_t(sampleRate), uint32_t(BytesPerSecond()), frameSize};
    // The configuration tells the decoder what the ADTS header would have, since AAC frames go out
    // without it.
    return AudioType(MEDIASUBTYPE_AAC, sound, BuildAacConfig(profile, sampleRate, channels));
}

std::optional<CMediaType> ReadAc3Header(ByteSpan data)
{
    constexpr int kChannels[] = {2, 1, 2, 3, 3, 4, 4, 5};
    constexpr uint32_t kSampleRates[4] = {48000, 44100, 32000};
    constexpr uint32_t kKilobits[32] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                        192, 224, 256, 320, 384, 448, 512, 576, 640};
    constexpr uint32_t kFrameSamples = 1536;

    BitReader in = AfterSync(data, "\x0B\x77");
    in.Skip(16); // CRC
    uint32_t sampleRate = kSampleRates[in.Bits(2)];
    // Two neighbouring codes share a bit rate, hence the halving: codes 28 and 29 both give entry
    // 14, 384 kbit/s. Codes beyond the filled entries give 0 and are refused.
    const uint32_t bytesPerSecond = kKilobits[in.Bits(6) / 2] * 1000 / 8;
    const uint32_t bitstreamId = in.Bits(5);
    in.Skip(3); // bitstream mode
    const uint32_t mode = in.Bits(3);
    // These fields are present only in some modes, and the flag for the low-frequency channel
    // comes right after them. A wrong skip would read that flag from another bit. Mode 7 has both
    // mix levels, and 5 channels plus the flag make 6.
    in.Skip((mode & 1) && mode != 1 ? 2 : 0); // centre mix level
    in.Skip(mode & 4 ? 2 : 0);                // surround mix level
    in.Skip(mode == 2 ? 2 : 0);               // matrixed surround
    const int channels = kChannels[mode] + in.Flag();
    if (in.Overrun() || bitstreamId > 16 || !sampleRate || !bytesPerSecond)
        return std::nullopt;

    if (bitstreamId >= 9 && bitstreamId <= 11)
        sampleRate >>= bitstreamId - 8;
    const size_t frameSize = bytesPerSecond * kFrameSamples / sampleRate;
    return AudioType(MEDIASUBTYPE_DOLBY_AC3, {WAVE_FORMAT_DOLBY_AC3, channels, sampleRate, bytesPerSecond, frameSize});
}

std::optional<CMediaType> ReadDtsHeader(ByteSpan data)
{
    constexpr uint8_t kChannels[64] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};
    constexpr uint32_t kSampleRates[16] = {0, 8000, 16000, 32000, 0, 0, 11025, 22050, 44100, 0, 0, 12000, 24000, 48000};
    constexpr uint32_t kBitRates[32] = {32000,   56000,   64000,   96000,   112000,  128000,  192000,  224000,
                                        256000,  320000,  384000,  448000,  512000,  576000,  640000,  754500,
                                        960000,  1024000, 1152000, 1280000, 1344000, 1408000, 1411200, 1472000,
                                        1509750, 1920000, 2048000, 3072000, 3840000};

    BitReader in = AfterSync(data, "\x7F\xFE\x80\x01");
    in.Skip(14); // frame type, deficit, CRC flag, blocks
    Sound sound{WAVE_FORMAT_DTS};
    // The header states the frame's size less one.
    sound.blockAlign = in.Bits(14) + 1;
    sound.channels = kChannels[in.Bits(6)];
    sound.sampleRate = kSampleRates[in.Bits(4)];
    sound.bytesPerSecond = kBitRates[in.Bits(5)] / 8;
    if (in.Overrun())
        return std::nullopt;
    return AudioType(MEDIASUBTYPE_DTS, sound);
}

std::optional<CMediaType> ReadHdmvLpcmHeader(ByteSpan data)
{
    constexpr uint16_t kChannels[16] = {0, 1, 0, 2, 3, 3, 4, 4, 5, 6, 7, 8};
    constexpr uint32_t kSampleRates[16] = {0, 48000, 0, 0, 96000, 192000};
    constexpr int kDepths[] = {0, 16, 20, 24};

    BitReader in(data);
    in.Skip(16); // payload size
    const auto assignment = uint8_t(in.Bits(4));
    const uint32_t sampleRate = kSampleRates[in.Bits(4)];
    // A reserved code for channels, rate or depth gives 0, which makes the product bytesPerSecond
    // 0, so the one test below refuses all three.
    const Sound sound = Uncompressed(WAVE_FORMAT_PCM, kChannels[assignment], sampleRate, kDepths[in.Bits(2)]);
    if (in.Overrun() || !sound.bytesPerSecond)
        return std::nullopt;
    // The assignment goes along because the channel count does not tell the layout: codes 4 and 5
    // both mean 3 channels.
    return AudioType(MEDIASUBTYPE_HDMV_LPCM_AUDIO, sound, BytesOf(assignment));
}

std::optional<CMediaType> ReadDvdLpcmHeader(ByteSpan data)
{
    constexpr uint32_t kSampleRates[] = {48000, 96000, 44100, 32000};
    constexpr int kDepths[] = {16, 20, 24, 0};
    constexpr int kMostChannels = 3;

    BitReader in(data);
    in.Skip(2); // emphasis, mute
    // Both reserved bits are gathered here and must be clear; a set one is taken as a sign that
    // this is no such header.
    bool reserved = in.Flag();
    in.Skip(5); // frame number
    const int depth = kDepths[in.Bits(2)];
    const uint32_t sampleRate = kSampleRates[in.Bits(2)];
    reserved |= in.Flag();
    const auto channels = uint16_t(in.Bits(3) + 1);
    // Nothing is taken from this byte, but skipping it makes the overrun test demand all three
    // bytes of the header.
    in.Skip(8); // dynamic range
    if (in.Overrun() || reserved || !depth || channels > kMostChannels)
        return std::nullopt;
    return AudioType(MEDIASUBTYPE_DVD_LPCM_AUDIO, Uncompressed(WAVE_FORMAT_PCM, channels, sampleRate, depth));
}

std::optional<CMediaType> ReadPs2AudioHeader(ByteSpan data)
{
    constexpr uint32_t kPcmCodec = 0x01;
    constexpr uint32_t kAdpcmCodec = 0x10;
    struct Record {
        uint32_t codec, sampleRate, channels, interleave;
    };
    if (!AsText(data).starts_with("SS"))
        return std::nullopt;

    ByteReader in(data);
    Record record{};
    // The condition itself consumes the four bytes of the tag, so the loop ends just past the
    // first tag that differs. When several records follow each other, the last one counts.
    while (in.U32LE() == FourCC("SShd")) {
        in.Skip(4); // size
        record = in.Read<Record>();
    }
    const uint16_t tag = record.codec == kPcmCodec     ? WAVE_FORMAT_PS2_PCM
                         : record.codec == kAdpcmCodec ? WAVE_FORMAT_PS2_ADPCM
                                                       : 0;
    Bytes extra;
    ByteWriter out(extra);
    // WAVEFORMATEX is 18 bytes long, so two more put the interleave at offset 20, a multiple of
    // four.
    out.U16LE(0); // aligns the next field
    out.U32LE(record.interleave);
    return AudioType(FourCCGuid(tag), Uncompressed(tag, uint16_t(record.channels), record.sampleRate, 16), extra);
}

} // namespace mpeg
