#pragma once

// The pictures of a RoQ stream: codebooks of 2x2 and 4x4 vectors, and frames that draw 16x16 blocks from them or
// move blocks of the picture before.

#include "platform/base/Bytes.h"

#include <array>

namespace roq {

/// A 4:2:0 picture in one block: luma, then U, then V, each row as wide as its plane.
struct Planes {
    int width = 0;
    int height = 0;
    Bytes bytes;

    uint8_t* Y() { return bytes.data(); }
    uint8_t* U() { return bytes.data() + size_t(width) * size_t(height); }
    uint8_t* V() { return U() + size_t(width / 2) * size_t(height / 2); }
    const uint8_t* Y() const { return bytes.data(); }
    const uint8_t* U() const { return bytes.data() + size_t(width) * size_t(height); }
    const uint8_t* V() const { return U() + size_t(width / 2) * size_t(height / 2); }
};

/// Decodes the chunks of one stream in order. Its codebooks outlive the segments; its pictures do not.
class PictureDecoder {
public:
    /// Only sizes that `IsDecodable` accepts.
    PictureDecoder(int width, int height);

    /// Whole 16x16 blocks, no larger than a bound on what a file can make us allocate.
    static bool IsDecodable(int width, int height);

    /// Black, in both pictures.
    void Clear();
    void ReadCodebook(uint16_t argument, ByteSpan payload);
    /// Draws the frame into the current picture, which then becomes the new one. `isFirst` keeps both pictures the
    /// same, for a first frame whose blocks may be skipped.
    void DecodeFrame(uint16_t argument, ByteSpan payload, bool isFirst);
    /// The newest picture.
    const Planes& Picture() const { return m_previous; }

private:
    struct Vector2 {
        std::array<uint8_t, 4> y; ///< In raster order.
        uint8_t u = 0;
        uint8_t v = 0;
    };
    using Vector4 = std::array<uint8_t, 4>; ///< Four 2x2 vectors: top-left, top-right, bottom-left, bottom-right.
    class Codes;

    void DecodeBlock8(Codes& codes, int x, int y);
    void DecodeBlock4(Codes& codes, int x, int y);
    /// Copies a square from the previous picture, unless it would reach outside it.
    void Move(int x, int y, int size, uint8_t motion);
    void Draw2(const Vector2& vector, int x, int y);
    /// Each sample doubled.
    void Draw2Doubled(const Vector2& vector, int x, int y);
    void Draw4(const Vector4& vector, int x, int y);

    Planes m_current;
    Planes m_previous;
    std::array<Vector2, 256> m_vectors2{};
    std::array<Vector4, 256> m_vectors4{};
    int m_meanX = 0;
    int m_meanY = 0;
};

/// Square-delta sound: each byte adds or takes the square of its low 7 bits from its channel's predictor, which wraps
/// at 16 bits. Empty for a channel count but 1 or 2.
std::vector<int16_t> DecodeSound(int channels, uint16_t argument, ByteSpan payload);

} // namespace roq
