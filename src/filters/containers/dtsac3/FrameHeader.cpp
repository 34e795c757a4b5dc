/*
 * Works out from the first bytes of a file how large its chunks are and how long each lasts.
 * `ReadStreamLayout` picks the format by the sync word and hands a fresh reader to `ReadDts` or
 * `ReadAc3`, which count their offsets from the start of the file. `ReadAc3` also covers E-AC-3,
 * told apart by the version in its header. Nothing after the first frame's header is looked at, so
 * the result holds for files whose frames all have the same size.
 */
#include "filters/containers/dtsac3/FrameHeader.h"

#include "platform/base/ByteReader.h"

namespace dtsac3 {
namespace {

constexpr uint32_t kDtsSync = 0x0180FE7F; // 7F FE 80 01 in the file
constexpr uint16_t kAc3Sync = 0x770B;     // 0B 77
constexpr uint16_t kSwappedAc3Sync = 0x0B77;

constexpr uint32_t kDtsSampleRates[16] = {0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                          44100, 0,    0,     12000, 24000, 48000, 0,     0};
// 754500 and 1509750 are the true rates of what the standard lists as 768000 and 1536000: they give exact durations.
constexpr uint32_t kDtsBitRates[32] = {32000,   56000,   64000,   96000,   112000,  128000,  192000,  224000,
                                       256000,  320000,  384000,  448000,  512000,  576000,  640000,  754500,
                                       960000,  1024000, 1152000, 1280000, 1344000, 1408000, 1411200, 1472000,
                                       1509750, 1920000, 2048000, 3072000, 3840000, 0,       0,       0};
constexpr uint32_t kAc3KiloBitRates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                           192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr uint32_t kAc3SampleRates[4] = {48000, 44100, 32000, 48000};
constexpr uint32_t kEac3HalfRates[4] = {24000, 22050, 16000, 48000};

constexpr int kDtsFramesPerChunk = 6;
constexpr int kAc3FramesPerChunk = 3;
constexpr int kEac3FramesPerChunk = 6;
constexpr uint32_t kSamplesPerBlock = 256;
constexpr int kEac3Blocks[4] = {1, 2, 3, 6};
/// The frames of this size at 1509750 bit/s hold 64 ms exactly.
constexpr uint32_t kDtsExactFrameBytes = 2012;
// Equals 1509750 * 640000. Six frames of 2012 bytes would come to 639682 units by the general
// formula; dividing this number by the bit rate gives 640000.
constexpr int64_t kDtsExactNumerator = 966'240'000'000;
constexpr int64_t kBitsPerByteInUnits = 8 * kUnitsPerSecond;

std::optional<StreamLayout> ReadDts(ByteReader in)
{
    in.Skip(4);
    // With the 4 bytes skipped this needs all 12 of `kStreamHeaderBytes`; a shorter file ends
    // here.
    const ByteSpan h = in.Take(8);
    if (h.empty())
        return std::nullopt;
    // The size is stored less one in 14 bits over three bytes: 2 bits, 8 bits, 4 bits. For 0, 0x7D
    // and 0xB that is 0x7DB = 2011, so the frame has 2012 bytes.
    const uint32_t frameBytes = ((uint32_t(h[1] & 3) << 8 | h[2]) << 4 | h[3] >> 4) + 1;
    StreamLayout layout{.coding = Coding::Dts, .substreamId = 0x88, .formatTag = 0x2001};
    layout.sampleRate = kDtsSampleRates[(h[4] >> 2) & 15];
    // Five bits across two bytes: 3 from `h[4]` and 0 from `h[5]` make index 24, which is 1509750.
    const uint32_t bitRate = kDtsBitRates[(h[4] & 3) << 3 | h[5] >> 5];
    // Zeros in the tables mark codes without a usable rate. Turning them away here also keeps the
    // division by `bitRate` below from dividing by zero.
    if (layout.sampleRate == 0 || bitRate == 0)
        return std::nullopt;
    // Rounded to the nearest byte: 1509750 bits give 188719, not 188718.
    layout.bytesPerSecond = (bitRate + 4) / 8;
    layout.chunkSize = kDtsFramesPerChunk * frameBytes;
    layout.chunkDuration = frameBytes == kDtsExactFrameBytes
                               ? kDtsExactNumerator / bitRate
                               : int64_t(layout.chunkSize) * kBitsPerByteInUnits / bitRate;
    return layout;
}

std::optional<StreamLayout> ReadAc3(ByteSpan header, ByteReader in, bool swapped)
{
    in.Skip(4 + swapped);
    const uint8_t a = in.U8();
    const uint8_t b = in.U8();
    if (in.Overrun())
        return std::nullopt;
    const uint32_t bsid = b >> 3;
    const uint32_t fscod = a >> 6;
    StreamLayout layout{.formatTag = 0x2000};
    if (bsid <= 8) {
        const uint32_t frameSizeCode = a & 0x3F;
        // The code has 6 bits and can reach 63, but the table answers only for 0 to 37.
        if (frameSizeCode >= 2 * std::size(kAc3KiloBitRates))
            return std::nullopt;
        // Two neighbouring codes share a bit rate, hence the halving: 30 and 31 both give entry
        // 15, 448000.
        const uint32_t bitRate = kAc3KiloBitRates[frameSizeCode / 2] * 1000;
        layout.coding = Coding::Ac3;
        layout.sampleRate = kAc3SampleRates[fscod];
        layout.bytesPerSecond = (bitRate + 4) / 8;
        const uint32_t frameBytes = layout.bytesPerSecond * 32 / 1000;
        layout.chunkSize = kAc3FramesPerChunk * frameBytes;
        layout.chunkDuration = int64_t(layout.chunkSize) * kBitsPerByteInUnits / bitRate;
        layout.substreamId = 0x80;
        return layout;
    }
    // Versions 9 and 10 fall between the two formats and are refused, as is anything above 16.
    if (bsid < 11 || bsid > 16)
        return std::nullopt;
    int blocks = 6;
    if (fscod < 3) {
        layout.sampleRate = kAc3SampleRates[fscod];
        blocks = kEac3Blocks[(a >> 4) & 3];
    } else {
        // With `fscod` at 3 the next two bits choose the sample rate instead of the block count,
        // so the count stays at six.
        layout.sampleRate = kEac3HalfRates[(a >> 4) & 3];
    }
    // Eleven bits hold the size in 16-bit words, less one: 0x1FF means 512 words, 1024 bytes. They
    // lie before the place where `in` began, so they come from `header`, which is long enough
    // because `in` did not overrun.
    const uint32_t frameBytes = ((uint32_t(header[2] & 7) << 8 | header[3]) + 1) * 2;
    const uint32_t frameSamples = uint32_t(blocks) * kSamplesPerBlock;
    layout.coding = Coding::Eac3;
    layout.chunkSize = kEac3FramesPerChunk * frameBytes;
    // The samples of six frames at the stream's own rate.
    layout.chunkDuration = int64_t(kEac3FramesPerChunk) * frameSamples * kUnitsPerSecond / layout.sampleRate;
    // 1024 bytes for 1536 samples at 48000 Hz make 32000 bytes per second.
    layout.bytesPerSecond = uint32_t(uint64_t(frameBytes) * layout.sampleRate / frameSamples);
    layout.substreamId = 0xC0;
    return layout;
}

} // namespace

std::optional<StreamLayout> ReadStreamLayout(ByteSpan header)
{
    ByteReader in(header);
    const uint32_t word = in.U32LE();
    if (in.Overrun())
        return std::nullopt;
    if (word == kDtsSync)
        return ReadDts(ByteReader(header));
    if ((word & 0xFFFF) == kAc3Sync || (word & 0xFFFF) == kSwappedAc3Sync)
        return ReadAc3(header, ByteReader(header), (word & 0xFFFF) == kSwappedAc3Sync);
    return std::nullopt;
}

} // namespace dtsac3
