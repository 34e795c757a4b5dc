#pragma once

#include "capture/EncodedFrame.h"

#include <vector>

struct lame_global_struct;

/// MPEG-1 layer III at a constant bit rate through LAME, given 16-bit PCM, giving whole frames.
class CMp3Encoder {
public:
    static constexpr int kFrameSamples = 1152;

    CMp3Encoder(int sampleRate, int channels, int bitsPerSample, int kbps);
    CMp3Encoder(const CMp3Encoder&) = delete;
    ~CMp3Encoder();

    bool IsOpen() const { return m_lame != nullptr; }
    int SampleRate() const { return m_sampleRate; }
    int Kbps() const { return m_kbps; }
    /// Sample frames by which the decoded sound comes after what was encoded: the encoder's own delay and the
    /// decoder's 529.
    int DelayFrames() const;

    /// Whole sample frames of 16 bits. The frames that are complete come out, each timed by its index.
    bool Encode(ByteSpan pcm, std::vector<EncodedUnit>& out);
    /// The rest, padded to a frame.
    bool Flush(std::vector<EncodedUnit>& out);

private:
    void TakeFrames(std::vector<EncodedUnit>& out);

    lame_global_struct* m_lame = nullptr;
    int m_sampleRate;
    int m_channels;
    int m_kbps;
    Bytes m_coded;
    Bytes m_pending;
    std::vector<Bytes> m_frames;
    int64_t m_frameIndex = 0;
};

/// The length of the MPEG audio frame whose header starts `bytes`; 0 when it is none.
size_t MpegAudioFrameLength(ByteSpan bytes);
