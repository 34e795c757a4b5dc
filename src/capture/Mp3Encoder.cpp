/*
 * Turns 16-bit PCM into whole MP3 frames of constant bit rate through LAME. Encode and Flush
 * append LAME's output to one buffer, m_coded, and TakeFrames cuts it at the frame headers,
 * leaving an unfinished frame for the next call. The units handed out point into that buffer, so
 * they hold only until the next Encode or Flush, which first erases the bytes already taken.
 */
#include "capture/Mp3Encoder.h"

#include <lame/lame.h>

namespace {

constexpr int kLowPassHertz = 19500;
constexpr int kQuality = 2;
/// What LAME may give at most for a call: 1.25 times the sample frames, and this much more; all of it at a flush.
constexpr size_t kCodedSlackBytes = 7200;

// For 1152 frames that is 1440 + 7200 = 8640 bytes.
size_t MostCodedBytes(size_t frames)
{
    return frames * 5 / 4 + kCodedSlackBytes;
}

} // namespace

// Reads the length of a Layer III frame from its four-byte header; 0 when the bytes do not start
// with one. FF FB 90 00 is MPEG-1 at 128 kbit/s and 44100 Hz without padding: 144 * 128000 / 44100
// gives 417 bytes.
size_t MpegAudioFrameLength(ByteSpan bytes)
{
    static constexpr int kBitRates[2][16]{{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
                                          {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
    static constexpr int kRates[3]{44100, 48000, 32000};
    if (bytes.size() < 4 || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0)
        return 0;
    const int version = (bytes[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = (bytes[1] >> 1) & 3;
    const int rateIndex = (bytes[2] >> 2) & 3;
    const int bitRateIndex = bytes[2] >> 4;
    if (version == 1 || layer != 1 || rateIndex == 3)
        return 0;
    const bool mpeg1 = version == 3;
    const int bitRate = kBitRates[mpeg1 ? 0 : 1][bitRateIndex] * 1000;
    // MPEG-2 halves the listed rates and MPEG-2.5 quarters them: 44100 becomes 22050 or 11025.
    const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    if (bitRate == 0)
        return 0;
    const int padding = (bytes[2] >> 1) & 1;
    return size_t((mpeg1 ? 144 : 72) * bitRate / rate + padding);
}

CMp3Encoder::CMp3Encoder(int sampleRate, int channels, int bitsPerSample, int kbps)
    : m_sampleRate(sampleRate), m_channels(channels), m_kbps(kbps)
{
    // An early return leaves m_lame unset, and Encode and Flush then return false.
    if (sampleRate <= 0 || (channels != 1 && channels != 2) || bitsPerSample != 16)
        return;
    lame_global_flags* lame = lame_init();
    if (!lame)
        return;
    lame_set_in_samplerate(lame, sampleRate);
    lame_set_out_samplerate(lame, sampleRate);
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, channels == 2 ? STEREO : MONO);
    lame_set_brate(lame, kbps);
    lame_set_VBR(lame, vbr_off);
    lame_set_quality(lame, kQuality);
    lame_set_lowpassfreq(lame, kLowPassHertz);
    lame_set_bWriteVbrTag(lame, 0);
    // 0 leaves the bit reservoir on, so a frame's data may begin in earlier frames.
    lame_set_disable_reservoir(lame, 0);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return;
    }
    m_lame = lame;
}

int CMp3Encoder::FrameSamples() const
{
    constexpr int kMpeg1FrameSamples = 1152;
    return m_lame ? lame_get_framesize(m_lame) : kMpeg1FrameSamples;
}

int CMp3Encoder::DelayFrames() const
{
    constexpr int kDecoderDelayFrames = 529;
    return m_lame ? lame_get_encoder_delay(m_lame) + kDecoderDelayFrames : 0;
}

CMp3Encoder::~CMp3Encoder()
{
    if (m_lame)
        lame_close(m_lame);
}

void CMp3Encoder::DropTakenFrames()
{
    m_coded.erase(m_coded.begin(), m_coded.begin() + ptrdiff_t(m_taken));
    m_taken = 0;
}

void CMp3Encoder::TakeFrames(std::vector<EncodedUnit>& out)
{
    // If 1000 bytes hold frames of 417, two go out, m_taken becomes 834 and 166 bytes wait for the
    // rest of the third. Presentation and decode count frames, not samples.
    size_t start = 0;
    for (;;) {
        const ByteSpan rest = ByteSpan(m_coded).subspan(start);
        const size_t length = MpegAudioFrameLength(rest);
        if (length == 0 && rest.size() >= 4) {
            ++start; // not a frame's start: look further
            continue;
        }
        if (length == 0 || length > rest.size())
            break;
        out.push_back(
            {.bytes = rest.first(length), .keyFrame = true, .presentation = m_frameIndex, .decode = m_frameIndex});
        ++m_frameIndex;
        start += length;
    }
    m_taken = start;
}

bool CMp3Encoder::Encode(ByteSpan pcm, std::vector<EncodedUnit>& out)
{
    if (!m_lame)
        return false;
    DropTakenFrames();
    // Bytes short of a whole sample frame are left out: 4098 bytes of stereo give 1024 frames.
    const int frames = int(pcm.size() / (2 * size_t(m_channels)));
    if (frames == 0)
        return true;
    const size_t pending = m_coded.size();
    m_coded.resize(pending + MostCodedBytes(size_t(frames)));
    uint8_t* const into = m_coded.data() + pending;
    const int room = int(m_coded.size() - pending);
    auto* samples = reinterpret_cast<short*>(const_cast<uint8_t*>(pcm.data()));
    const int produced = m_channels == 2 ? lame_encode_buffer_interleaved(m_lame, samples, frames, into, room)
                                         : lame_encode_buffer(m_lame, samples, nullptr, frames, into, room);
    // Cuts the buffer back to what LAME wrote; a negative result is an error code and leaves just
    // the bytes that were pending.
    m_coded.resize(pending + size_t(std::max(produced, 0)));
    if (produced < 0)
        return false;
    TakeFrames(out);
    return true;
}

bool CMp3Encoder::Flush(std::vector<EncodedUnit>& out)
{
    if (!m_lame)
        return false;
    DropTakenFrames();
    const size_t pending = m_coded.size();
    m_coded.resize(pending + kCodedSlackBytes);
    const int produced = lame_encode_flush(m_lame, m_coded.data() + pending, int(kCodedSlackBytes));
    m_coded.resize(pending + size_t(std::max(produced, 0)));
    if (produced < 0)
        return false;
    TakeFrames(out);
    return true;
}
