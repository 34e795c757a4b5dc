#pragma once

#include "capture/EncodedFrame.h"

#include <vector>

struct lame_global_struct;

/// MPEG layer III at a constant bit rate through LAME, given 16-bit PCM, giving whole frames: MPEG-1 from 32 kHz up,
/// and below that the versions for lower rates, whose frames are half as long.
class CMp3Encoder final : public IAudioEncoder {
public:
    CMp3Encoder(int sampleRate, int channels, int bitsPerSample, int kbps);
    CMp3Encoder(const CMp3Encoder&) = delete;
    ~CMp3Encoder() override;

    bool IsOpen() const { return m_lame != nullptr; }
    int SampleRate() const { return m_sampleRate; }
    int Kbps() const { return m_kbps; }
    /// Sample frames in each frame of the stream.
    int FrameSamples() const;
    /// Sample frames by which the decoded sound comes after what was encoded: the encoder's own delay and the
    /// decoder's 529.
    int DelayFrames() const;

    /// Whole sample frames of 16 bits. The frames that are complete come out, each timed by its index.
    bool Encode(ByteSpan pcm, std::vector<EncodedUnit>& out) override;
    /// The rest, padded to a frame.
    bool Flush(std::vector<EncodedUnit>& out) override;

private:
    /// Drops the frames given last, which their units no longer need.
    void DropTakenFrames();
    void TakeFrames(std::vector<EncodedUnit>& out);

    lame_global_struct* m_lame = nullptr;
    int m_sampleRate;
    int m_channels;
    int m_kbps;
    /// What the encoder gave: the frames that the units given last hold, the first `m_taken` bytes, and then the start
    /// of the next.
    Bytes m_coded;
    size_t m_taken = 0;
    int64_t m_frameIndex = 0;
};

/// The length of the MPEG audio frame whose header starts `bytes`; 0 when it is none.
size_t MpegAudioFrameLength(ByteSpan bytes);
