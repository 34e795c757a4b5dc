/*
 * Decodes Vorbis packets with the Tremor library and delivers them as interleaved float samples.
 * MakeVorbisDecoder hands the header packets stored behind the format block to Open, which must
 * succeed before Decode may run, because it sets up the synthesis state that Decode works on. Each
 * Decode call feeds one packet to that state and then drains the frames it has finished. Header
 * and audio packets share one running packet count.
 */
#include "filters/decoders/audio/FormatDecoder.h"

#include <tremor/ivorbiscodec.h>

namespace mpadec {
namespace {

// Tremor gives fixed-point samples in which 1 << 24 stands for full scale, 1.0.
constexpr int kFractionBits = 24;

/// For one channel, for two, and so on.
constexpr SpeakerChannelMap kMaps[] = {
    {1, {0}},
    {2, {0, 1}},
    {3, {0, 2, 1}, 0x7},
    {4, {0, 1, 2, 3}, 0x33},
    {5, {0, 2, 1, 3, 4}, 0x37},
    {6, {0, 2, 1, 5, 3, 4}, 0x3F},
};

/// Each input is one packet.
class VorbisDecoder final : public FormatDecoder {
public:
    VorbisDecoder()
    {
        vorbis_info_init(&m_info);
        vorbis_comment_init(&m_comment);
    }

    ~VorbisDecoder() override
    {
        // Reverse order of the set-up. The DSP state still points to m_info while it is cleared,
        // so m_info has to go last.
        vorbis_block_clear(&m_block);
        vorbis_dsp_clear(&m_dsp);
        vorbis_comment_clear(&m_comment);
        vorbis_info_clear(&m_info);
    }

    bool Open(const VORBISFORMAT2& format, ByteSpan headers)
    {
        ByteReader in(headers);
        for (size_t i = 0; i < std::size(format.HeaderSize); ++i) {
            ogg_packet packet = NextPacket(in.Take(format.HeaderSize[i]));
            // An empty packet also stands for a header size that yields no data, and ends the
            // set-up before the library sees it.
            if (packet.bytes == 0 || vorbis_synthesis_headerin(&m_info, &m_comment, &packet) != 0)
                return false;
        }
        return vorbis_synthesis_init(&m_dsp, &m_info) == 0 && vorbis_block_init(&m_dsp, &m_block) == 0;
    }

    HRESULT Decode(ByteReader& in, const MpaDecSettings&, Output& out) override
    {
        ogg_packet packet = NextPacket(in.Take(in.Remaining()));
        if (m_info.channels < 1 || m_info.channels > std::ssize(kMaps))
            return E_FAIL;
        // A packet that is empty or refused adds nothing, but the loop below still runs and
        // delivers whatever is pending.
        if (packet.bytes != 0 && vorbis_synthesis(&m_block, &packet) == 0)
            vorbis_synthesis_blockin(&m_dsp, &m_block);

        const SpeakerChannelMap& map = kMaps[m_info.channels - 1];
        ogg_int32_t** planes = nullptr;
        while (const size_t frames = vorbis_synthesis_pcmout(&m_dsp, &planes)) {
            const std::span<float> samples = Samples(frames * map.channels);
            for (size_t channel = 0; channel < map.channels; ++channel) {
                // The map names the source plane for each output channel. With three channels,
                // order {0, 2, 1} puts plane 2 second and plane 1 third, which turns left, centre,
                // right into left, right, centre.
                for (size_t i = 0; i < frames; ++i)
                    samples[i * map.channels + channel] = FromFixedPoint<kFractionBits>(planes[map.order[channel]][i]);
            }
            // Marks the frames as consumed; without this the next vorbis_synthesis_pcmout would
            // return them again and the loop would not end. The samples are already copied out.
            vorbis_synthesis_read(&m_dsp, int(frames));
            if (const HRESULT result = out.DeliverPcm({samples, int(m_info.rate), m_info.channels, map.mask});
                result != S_OK)
                return result;
        }
        return S_OK;
    }

private:
    /// A packet has no position: the library would take one as a reason to trim the sound.
    ogg_packet NextPacket(ByteSpan data)
    {
        return {.packet = const_cast<uint8_t*>(data.data()),
                .bytes = long(data.size()),
                .b_o_s = m_packetCount == 0,
                .granulepos = -1,
                .packetno = m_packetCount++};
    }

    vorbis_info m_info{};
    vorbis_comment m_comment{};
    vorbis_dsp_state m_dsp{};
    vorbis_block m_block{};
    // Counts the headers too, so only the very first header is flagged as the beginning of the
    // stream, as the library demands of it.
    int64_t m_packetCount = 0;
};

} // namespace

DecoderPtr MakeVorbisDecoder(const CMediaType& type)
{
    const auto* format = type.Format<VORBISFORMAT2>();
    auto decoder = std::make_unique<VorbisDecoder>();
    return format && decoder->Open(*format, type.BytesAfter<VORBISFORMAT2>()) ? std::move(decoder) : nullptr;
}

} // namespace mpadec
