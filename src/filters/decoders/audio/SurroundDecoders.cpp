// AC-3 and DTS: streams of self-contained frames, each a few blocks of 256 samples for each channel.

#include "filters/decoders/audio/FormatDecoder.h"
#include "platform/stock/ffmpeg/Ffmpeg.h"

extern "C" {
#include <a52dec/a52.h>
#include <dca.h>
}

namespace mpadec {
namespace {

constexpr size_t kBlockFrames = 256;

/// The maps of one channel mode.
struct ModeMaps {
    SpeakerChannelMap withoutLfe;
    SpeakerChannelMap withLfe;
};

// Indexed by liba52's channel mode. Each map gives the channel count, then for each output channel
// its place in the decoded block, then the speaker mask. liba52 puts LFE first: for 3 front, 2
// rear with LFE, {1, 3, 2, 0, 4, 5} fetches left, right, centre, LFE and the two surrounds.
constexpr ModeMaps kAc3Maps[] = {
    {{2, {0, 1}}, {3, {1, 2, 0}, 0xB}},                          // Dual mono
    {{1, {0}}, {2, {1, 0}, 0xC}},                                // Mono
    {{2, {0, 1}}, {3, {1, 2, 0}, 0xB}},                          // Stereo
    {{3, {0, 2, 1}, 0x7}, {4, {1, 3, 2, 0}, 0xF}},               // 3 front
    {{3, {0, 1, 2}, 0x103}, {4, {1, 2, 0, 3}, 0x10B}},           // 2 front, 1 rear
    {{4, {0, 2, 1, 3}, 0x107}, {5, {1, 3, 2, 0, 4}, 0x10F}},     // 3 front, 1 rear
    {{4, {0, 1, 2, 3}, 0x33}, {5, {1, 2, 0, 3, 4}, 0x3B}},       // 2 front, 2 rear
    {{5, {0, 2, 1, 3, 4}, 0x37}, {6, {1, 3, 2, 0, 4, 5}, 0x3F}}, // 3 front, 2 rear
    {{1, {0}}, {2, {1, 0}, 0xC}},                                // Channel 1
    {{1, {0}}, {2, {1, 0}, 0xC}},                                // Channel 2
    {{2, {0, 1}}, {3, {1, 2, 0}, 0xB}},                          // Dolby stereo
};

// Indexed by libdca's channel mode. libdca puts the centre first and LFE last, so 3 front, 2 rear
// with LFE takes its LFE from place 5.
constexpr ModeMaps kDtsMaps[] = {
    {{1, {0}}, {2, {0, 1}, 0xC}},                                // Mono
    {{2, {0, 1}}, {3, {0, 1, 2}, 0xB}},                          // Dual mono
    {{2, {0, 1}}, {3, {0, 1, 2}, 0xB}},                          // Stereo
    {{2, {0, 1}}, {3, {0, 1, 2}, 0xB}},                          // Sum and difference
    {{2, {0, 1}}, {3, {0, 1, 2}, 0xB}},                          // Left and right total
    {{3, {1, 2, 0}, 0x7}, {4, {1, 2, 0, 3}, 0xF}},               // 3 front
    {{3, {0, 1, 2}, 0x103}, {4, {0, 1, 3, 2}, 0x10B}},           // 2 front, 1 rear
    {{4, {1, 2, 0, 3}, 0x107}, {5, {1, 2, 0, 4, 3}, 0x10F}},     // 3 front, 1 rear
    {{4, {0, 1, 2, 3}, 0x33}, {5, {0, 1, 4, 2, 3}, 0x3B}},       // 2 front, 2 rear
    {{5, {1, 2, 0, 3, 4}, 0x37}, {6, {1, 2, 0, 5, 3, 4}, 0x3F}}, // 3 front, 2 rear
};

// Null for a mode past the table: the DTS mask lets numbers up to 63 through, but the table ends
// at 9.
const SpeakerChannelMap* FindMap(std::span<const ModeMaps> maps, size_t mode, bool hasLfe)
{
    if (mode >= maps.size())
        return nullptr;
    return hasLfe ? &maps[mode].withLfe : &maps[mode].withoutLfe;
}

// Finds the frames in the byte stream and either passes them on or decodes them; a subclass wraps
// the libraries. For each decoded frame ReadHeader comes first, then BeginFrame, then DecodeBlock
// once for each block, and a subclass may keep state from one step to the next.
class SurroundDecoder : public FormatDecoder {
public:
    HRESULT Decode(ByteReader& in, const MpaDecSettings& settings, Output& out) final
    {
        const MpaDecSettings::Surround& surround = settings.Of(m_format);
        while (in.Remaining() >= m_headerSize) {
            std::ranges::copy(in.Rest().first(m_headerSize), m_frame.begin());
            const FrameHeader header = ReadHeader(m_frame.data());
            // No frame starts here, so the search moves on by one byte until a header fits.
            if (header.size < int(m_headerSize) || header.sampleRate <= 0) {
                in.Skip(1);
                continue;
            }
            // The frame stays in the reader, header included, and is tried again when more input
            // has come.
            if (size_t(header.size) > in.Remaining())
                break;

            const ByteSpan frame = in.Take(header.size);
            const HRESULT result = surround.PassesThrough() ? out.DeliverSpdifBurst(frame, header.bitRate, m_burst)
                                                            : DecodeFrame(frame, header.sampleRate, surround, out);
            if (result != S_OK)
                return result;
        }
        return S_OK;
    }

protected:
    struct FrameHeader {
        int size = 0; ///< 0 where no frame begins.
        int sampleRate = 0;
        int bitRate = 0;
    };

    struct FrameLayout {
        const SpeakerChannelMap* map = nullptr; ///< Null when the frame cannot be decoded.
        int blocks = 0;
        // The factor the library applied; DecodeFrame divides by it.
        float level = 1;
    };

    SurroundDecoder(SurroundFormat format, BurstType burst, size_t headerSize)
        : m_format(format), m_burst(burst), m_headerSize(headerSize)
    {}

    virtual FrameHeader ReadHeader(uint8_t* frame) = 0;
    virtual FrameLayout BeginFrame(uint8_t* frame, const MpaDecSettings::Surround& settings) = 0;
    /// The channels of the next block, one after the other; null when it is damaged.
    virtual const float* DecodeBlock() = 0;

private:
    /// The libraries know no end of their input. This is more than the fields of any frame can make them read.
    static constexpr size_t kFrameRoom = 256 * 1024;

    // Decodes one frame into a single interleaved block for the output. A frame that cannot be
    // decoded is dropped with S_OK, so that the stream goes on with the next one.
    HRESULT DecodeFrame(ByteSpan frame, int sampleRate, const MpaDecSettings::Surround& settings, Output& out)
    {
        std::ranges::copy(frame, m_frame.begin());
        const auto [map, blocks, level] = BeginFrame(m_frame.data(), settings);
        if (!map)
            return S_OK;

        const std::span<float> samples = Samples(blocks * kBlockFrames * map->channels);
        // The libraries lower the level so that a mixdown does not clip, and report by how much; a
        // level of 0.5 is undone by a gain of 2.
        const float gain = 1 / level;
        for (auto next = samples.begin(); next != samples.end();) {
            const float* block = DecodeBlock();
            // One damaged block drops the whole frame, the blocks before it included, as nothing
            // has been delivered yet.
            if (!block)
                return S_OK;
            for (size_t i = 0; i < kBlockFrames; ++i) {
                // Turns one channel after the other into interleaved frames in speaker order:
                // where order[1] is 3, the second output channel reads from 3 * 256 = 768 on.
                for (size_t channel = 0; channel < map->channels; ++channel)
                    *next++ = block[map->order[channel] * kBlockFrames + i] * gain;
            }
        }
        return out.DeliverPcm({samples, sampleRate, int(map->channels), map->mask});
    }

    const SurroundFormat m_format;
    const BurstType m_burst;
    const size_t m_headerSize;
    Bytes m_frame = Bytes(kFrameRoom);
};

/// E-AC-3 frames, which liba52 does not know, through libavcodec. Its channels come in the order of their mask bits.
class Eac3Frames {
public:
    Eac3Frames()
    {
        if (const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_EAC3)) {
            m_context.reset(avcodec_alloc_context3(codec));
            if (m_context && avcodec_open2(m_context.get(), codec, nullptr) < 0)
                m_context.reset();
        }
    }

    /// The frame that begins there, when it is one; the first 7 bytes must be present.
    static bool ReadHeader(const uint8_t* frame, int& size, int& sampleRate, int& bitRate)
    {
        constexpr int kRates[] = {48000, 44100, 32000};
        constexpr int kBlocks[] = {1, 2, 3, 6};
        const int bsid = frame[5] >> 3;
        if (frame[0] != 0x0B || frame[1] != 0x77 || bsid <= 10 || bsid > 16)
            return false;
        const int rateCode = frame[4] >> 6;
        const int nextCode = frame[4] >> 4 & 3;
        // Rate code 3 means that the next field picks a halved rate instead of the block count: 3
        // then 0 is 24000 Hz. Both at 3 name no rate, and the frame is refused.
        sampleRate = rateCode < 3 ? kRates[rateCode] : nextCode < 3 ? kRates[nextCode] / 2 : 0;
        // The field holds the length in 16-bit words, less one: 767 gives 768 words, 1536 bytes.
        // With six blocks, 1536 samples, at 48000 Hz that makes 384000 bit/s.
        size = ((frame[2] & 7) << 8 | frame[3]) + 1;
        size *= 2;
        const int samples = 256 * (rateCode < 3 ? kBlocks[nextCode] : 6);
        bitRate = int(int64_t(size) * 8 * sampleRate / samples);
        return sampleRate > 0;
    }

    /// Decodes the frame and gives its channels' map and its blocks; no map when it cannot be decoded.
    int Decode(ByteSpan frame)
    {
        if (!m_context || !m_packet || !m_frame)
            return 0;
        // The packet borrows the bytes, which lie at the start of the base class's m_frame, so
        // readable room follows them as libavcodec requires.
        m_packet->data = const_cast<uint8_t*>(frame.data());
        m_packet->size = int(frame.size());
        // A packet that yields no frame at once counts as a failure too. NextBlock reads the
        // planes as float, so other formats are refused.
        if (avcodec_send_packet(m_context.get(), m_packet.get()) < 0 ||
            avcodec_receive_frame(m_context.get(), m_frame.get()) < 0 || m_frame->format != AV_SAMPLE_FMT_FLTP)
            return 0;
        const int channels = m_frame->ch_layout.nb_channels;
        if (channels <= 0 || channels > int(std::size(m_map.order)) || m_frame->nb_samples % kBlockFrames != 0)
            return 0;
        m_map.channels = size_t(channels);
        for (int i = 0; i < channels; ++i)
            m_map.order[size_t(i)] = uint8_t(i);
        m_map.mask = uint32_t(ffmpeg::ChannelMaskOf(m_frame->ch_layout));
        m_block = 0;
        m_samples.resize(size_t(channels) * kBlockFrames);
        return m_frame->nb_samples / int(kBlockFrames);
    }

    const SpeakerChannelMap* Map() const { return &m_map; }

    /// The channels of the next block, one after the other.
    const float* NextBlock()
    {
        if (m_block * int(kBlockFrames) >= m_frame->nb_samples)
            return nullptr;
        // Lays the separate planes end to end, the shape in which liba52 and libdca give a block,
        // so DecodeFrame can treat all alike.
        for (size_t channel = 0; channel < m_map.channels; ++channel) {
            const auto* plane =
                reinterpret_cast<const float*>(m_frame->extended_data[channel]) + m_block * kBlockFrames;
            std::copy(plane, plane + kBlockFrames, m_samples.begin() + ptrdiff_t(channel * kBlockFrames));
        }
        ++m_block;
        return m_samples.data();
    }

private:
    ffmpeg::Owned<AVCodecContext> m_context;
    ffmpeg::Owned<AVPacket> m_packet{av_packet_alloc()};
    ffmpeg::Owned<AVFrame> m_frame{av_frame_alloc()};
    SpeakerChannelMap m_map;
    std::vector<float> m_samples;
    int m_block = 0;
};

// Decides frame by frame between liba52 and libavcodec: ReadHeader sets m_isEac3 when liba52
// refuses a header that reads as E-AC-3, and BeginFrame and DecodeBlock follow it.
class Ac3Decoder final : public SurroundDecoder {
public:
    Ac3Decoder() : SurroundDecoder(SurroundFormat::Ac3, BurstType::Ac3, kHeaderSize) {}
    ~Ac3Decoder() override { a52_free(m_state); }

private:
    static constexpr size_t kHeaderSize = 7;
    static constexpr int kBlocks = 6;

    FrameHeader ReadHeader(uint8_t* frame) override
    {
        FrameHeader header;
        int flags = 0;
        header.size = a52_syncinfo(frame, &flags, &header.sampleRate, &header.bitRate);
        m_isEac3 = header.size == 0 && Eac3Frames::ReadHeader(frame, header.size, header.sampleRate, header.bitRate);
        m_eac3Size = m_isEac3 ? size_t(header.size) : 0;
        return header;
    }

    FrameLayout BeginFrame(uint8_t* frame, const MpaDecSettings::Surround& settings) override
    {
        if (m_isEac3) {
            const int blocks = m_eac3.Decode({frame, m_eac3Size});
            return {blocks > 0 ? m_eac3.Map() : nullptr, blocks, 1};
        }
        int flags = (settings.layout & (A52_CHANNEL_MASK | A52_LFE)) | A52_ADJUST_LEVEL;
        float level = 1;
        // Flags go in as the wanted mode and come back as the one the library will give, which can
        // be another: a stereo stream stays stereo when 3 front, 2 rear is asked for. The map is
        // therefore looked up again below.
        if (!FindMap(kAc3Maps, flags & A52_CHANNEL_MASK, false) || a52_frame(m_state, frame, &flags, &level, 0) != 0)
            return {};
        // Null for the callback switches compression off; a52_frame switches it on again, so this
        // is repeated for each frame.
        if (settings.dynamicRangeFlag)
            a52_dynrng(m_state, nullptr, nullptr);
        return {FindMap(kAc3Maps, flags & A52_CHANNEL_MASK, flags & A52_LFE), kBlocks, level};
    }

    const float* DecodeBlock() override
    {
        if (m_isEac3)
            return m_eac3.NextBlock();
        // a52_samples gives the same buffer for each block, so the data must be copied before the
        // next call.
        return a52_block(m_state) == 0 ? a52_samples(m_state) : nullptr;
    }

    a52_state_t* const m_state = a52_init(0);
    Eac3Frames m_eac3;
    bool m_isEac3 = false;
    size_t m_eac3Size = 0;
};

class DtsDecoder final : public SurroundDecoder {
public:
    DtsDecoder() : SurroundDecoder(SurroundFormat::Dts, BurstType::Dts, kHeaderSize) {}
    ~DtsDecoder() override { dca_free(m_state); }

private:
    static constexpr size_t kHeaderSize = 14;
    /// Lower numbers stand for open, variable and lossless rates.
    static constexpr int kLowestBitRate = 32'000;

    FrameHeader ReadHeader(uint8_t* frame) override
    {
        FrameHeader header;
        int flags = 0;
        int frames = 0;
        header.size = dca_syncinfo(m_state, frame, &flags, &header.sampleRate, &header.bitRate, &frames);
        // Such a rate is worked out from the frame: 2012 bytes with 512 samples at 48000 Hz make
        // 1509000 bit/s.
        if (header.bitRate < kLowestBitRate)
            header.bitRate = int(MulDiv(header.size * 8, header.sampleRate, frames));
        return header;
    }

    FrameLayout BeginFrame(uint8_t* frame, const MpaDecSettings::Surround& settings) override
    {
        int flags = (settings.layout & (DCA_CHANNEL_MASK | DCA_LFE)) | DCA_ADJUST_LEVEL;
        float level = 1;
        if (!FindMap(kDtsMaps, flags & DCA_CHANNEL_MASK, false) || dca_frame(m_state, frame, &flags, &level, 0) != 0)
            return {};
        if (settings.dynamicRangeFlag)
            dca_dynrng(m_state, nullptr, nullptr);
        // The number of blocks varies with the frame: 512 samples are two.
        return {FindMap(kDtsMaps, flags & DCA_CHANNEL_MASK, flags & DCA_LFE), dca_blocks_num(m_state), level};
    }

    const float* DecodeBlock() override { return dca_block(m_state) == 0 ? dca_samples(m_state) : nullptr; }

    dca_state_t* const m_state = dca_init(0);
};

} // namespace

// The media type is not used, as each frame's header tells its own size and sample rate.
DecoderPtr MakeAc3Decoder(const CMediaType&)
{
    return std::make_unique<Ac3Decoder>();
}

DecoderPtr MakeDtsDecoder(const CMediaType&)
{
    return std::make_unique<DtsDecoder>();
}

} // namespace mpadec
