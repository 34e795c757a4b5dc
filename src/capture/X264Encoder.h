#pragma once

#include "capture/EncodedFrame.h"
#include "capture/PictureConverter.h"

#include <array>
#include <memory>
#include <optional>

struct x264_t;

/// H.264 through x264, at a constant quantiser of 26 whatever the bit rate, as the recordings have always been made.
class CX264Encoder {
public:
    enum class Mode {
        /// NAL units with 4-byte lengths, and the parameter sets apart (Flash video).
        LengthPrefixed,
        /// Start codes, with the parameter sets in the stream (AVI).
        AnnexB,
    };

    /// The quantiser that the recordings use.
    static constexpr int kRecordingQuantizer = 26;

    /// `frameRate` is frames per second; `quantizer` 0 (lossless) to 51.
    CX264Encoder(int width, int height, int videoKbps, int frameRate, Mode mode, int quantizer = kRecordingQuantizer);
    CX264Encoder(const CX264Encoder&) = delete;
    ~CX264Encoder();

    bool IsOpen() const { return m_encoder != nullptr; }
    /// In length-prefixed mode: [16-bit length][SPS][16-bit length][PPS].
    ByteSpan ParameterSets() const { return m_parameterSets; }

    /// A 32-bit bottom-up frame of the encoder's size, shown at `index`. The unit may be empty while the encoder
    /// holds the frame back; nothing for a failure.
    std::optional<EncodedUnit> Encode(ConstFrame frame, int64_t index);
    /// A planar 4:2:0 picture of the encoder's size, its three planes and their strides.
    std::optional<EncodedUnit> EncodePlanes(const std::array<const uint8_t*, 3>& planes,
                                            const std::array<int, 3>& strides, int64_t index);
    /// The frames held back, one at each call; nothing once there are none.
    std::optional<EncodedUnit> Drain();

private:
    std::optional<EncodedUnit> Collect(int result, void* nals, int count, const void* picture);

    Mode m_mode;
    x264_t* m_encoder = nullptr;
    PictureConverter m_converter;
    Bytes m_parameterSets;
    Bytes m_output;
};
