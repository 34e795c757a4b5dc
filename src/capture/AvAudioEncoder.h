#pragma once

#include "capture/EncodedFrame.h"

#include <deque>
#include <optional>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

/// Encodes interleaved integer PCM with one of libavcodec's encoders, whatever the size of the pieces it is given.
class CAvAudioEncoder final : public IAudioEncoder {
public:
    /// `codecName` is libavcodec's: "aac", "wmav2". `bitsPerSample` is 8, 16, 24 or 32.
    CAvAudioEncoder(const char* codecName, int sampleRate, int channels, int bitsPerSample, int64_t bitRate);
    CAvAudioEncoder(const CAvAudioEncoder&) = delete;
    ~CAvAudioEncoder() override;

    bool IsOpen() const { return m_context != nullptr; }
    /// Sample frames in each of the encoder's blocks.
    int BlockFrames() const;
    /// The decoder's configuration (for AAC, its specific information).
    ByteSpan Configuration() const;
    const AVCodecContext* Context() const { return m_context; }

    /// Hands on whole sample frames; returns what came out, each unit timed in sample frames from the start. False
    /// for a failure of the encoder.
    bool Encode(ByteSpan pcm, std::vector<EncodedUnit>& out) override;
    bool Flush(std::vector<EncodedUnit>& out) override;

private:
    bool EncodeBlock(int frames, std::vector<EncodedUnit>& out);
    bool Receive(std::vector<EncodedUnit>& out);

    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_channels;
    int m_bytesPerSample;
    /// Sample frames waiting for a whole block, as floats by channel.
    std::vector<std::vector<float>> m_waiting;
    int64_t m_nextPts = 0;
    /// Keeps the bytes of the units last given.
    std::deque<Bytes> m_units;
};
