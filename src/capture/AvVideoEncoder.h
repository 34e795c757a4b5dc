#pragma once

#include "capture/EncodedFrame.h"
#include "capture/PictureConverter.h"

#include <optional>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

/// Encodes 32-bit frames with one of libavcodec's video encoders, one unit out for each frame in.
class CAvVideoEncoder {
public:
    /// `codecName` is libavcodec's: "wmv1", "wmv2", "msmpeg4".
    CAvVideoEncoder(const char* codecName, int width, int height, int frameRate, int64_t bitRate);
    CAvVideoEncoder(const CAvVideoEncoder&) = delete;
    ~CAvVideoEncoder();

    bool IsOpen() const { return m_context != nullptr; }
    const AVCodecContext* Context() const { return m_context; }

    /// A bottom-up frame of the encoder's size, shown at `index` (frames from the start). The unit may be empty while
    /// the encoder holds the frame back; nothing for a failure.
    std::optional<EncodedUnit> Encode(ConstFrame frame, int64_t index);
    /// The frames held back, one at each call.
    std::optional<EncodedUnit> Drain();

private:
    std::optional<EncodedUnit> Receive();

    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    PictureConverter m_converter;
    Bytes m_output;
    bool m_draining = false;
};
