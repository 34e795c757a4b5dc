#pragma once

#include "capture/EncodedFrame.h"
#include "content/frames/Frame.h"

#include <optional>

/// MPEG-4 part 2 through Xvid: single-pass at the writer's bit rate, with the general-purpose preset of the
/// unrestricted profile, in a packed bitstream with closed groups of pictures. Without B-frames, which the AVI time
/// line cannot place.
class CXvidCodec {
public:
    CXvidCodec(int width, int height, int frameRate, int videoKbps);
    CXvidCodec(const CXvidCodec&) = delete;
    ~CXvidCodec();

    bool IsOpen() const { return m_handle != nullptr; }

    /// A 32-bit bottom-up frame of the encoder's size. The unit may be empty while the encoder holds a frame back.
    std::optional<EncodedUnit> Process(ConstFrame frame);
    /// What it holds back, one unit at each call.
    std::optional<EncodedUnit> Drain();

private:
    std::optional<EncodedUnit> EncodeImage(const uint8_t* pixels, int stride, bool flush);

    void* m_handle = nullptr;
    int m_width;
    int m_height;
    Bytes m_output;
    int64_t m_frames = 0;
};
