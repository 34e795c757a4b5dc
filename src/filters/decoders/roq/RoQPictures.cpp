/*
 * Draws pictures from stored vectors and from blocks of the picture before, and turns sound bytes
 * into 16-bit samples. ReadCodebook fills two tables that later frames use: 2x2 vectors, and 4x4
 * vectors made of four indexes into the first table. DecodeFrame walks 16x16 squares in 8x8
 * blocks, which are left alone, moved, drawn from a vector or split into 4x4 blocks. It draws into
 * m_current, takes motion from m_previous, and then swaps or copies the two. DecodeSound stands
 * apart and shares no state with the pictures.
 */
#include "filters/decoders/roq/RoQPictures.h"

#include "filters/splitters/roq/RoQChunk.h"
#include "platform/base/ByteReader.h"

namespace roq {
namespace {

// The same codes serve both block sizes. Vector draws a 4x4 vector doubled in an 8x8 block and
// plainly in a 4x4 one; Split leads from the first to 4x4 blocks and from the second to four 2x2
// vectors.
enum Code { Skip = 0, Motion = 1, Vector = 2, Split = 3 };

constexpr int kMacroblock = 16;
constexpr uint8_t kBlackLuma = 0;
constexpr uint8_t kBlackChroma = 128;
constexpr size_t kVector2Bytes = 6;
constexpr size_t kVector4Bytes = 4;
constexpr int kMaxVectors = 256;

} // namespace

/// Two-bit codes from the most significant end of 16-bit words, and argument bytes, in the order the payload holds
/// them.
class PictureDecoder::Codes {
public:
    explicit Codes(ByteSpan payload) : m_in(payload) {}

    // Once the bytes are used up, codes still left in the word could only skip or lack their
    // arguments, so ending there loses nothing.
    bool AtEnd() const { return m_in.AtEnd() || m_in.Overrun(); }
    bool Overrun() const { return m_in.Overrun(); }

    int Next()
    {
        // A new word is read only when a code is needed, since argument bytes lie between the
        // words and reading ahead would swallow them. The word 0xE400 gives 3, 2, 1 and then
        // zeros.
        if (m_bits == 0) {
            m_word = m_in.U16LE();
            m_bits = 16;
        }
        m_bits -= 2;
        return m_word >> m_bits & 3;
    }

    uint8_t Argument() { return m_in.U8(); }

private:
    ByteReader m_in;
    uint16_t m_word = 0;
    int m_bits = 0;
};

PictureDecoder::PictureDecoder(int width, int height)
{
    for (Planes* planes : {&m_current, &m_previous}) {
        planes->width = width;
        planes->height = height;
        planes->bytes.resize(size_t(width) * size_t(height) * 3 / 2);
    }
    Clear();
}

bool PictureDecoder::IsDecodable(int width, int height)
{
    // With whole macroblocks no block can cross an edge of the planes. The product is taken in 64
    // bits so that it cannot overflow before the comparison.
    return width > 0 && height > 0 && width % kMacroblock == 0 && height % kMacroblock == 0 &&
           int64_t(width) * height <= kMostPixels;
}

void PictureDecoder::Clear()
{
    for (Planes* planes : {&m_current, &m_previous}) {
        const size_t luma = size_t(planes->width) * size_t(planes->height);
        std::fill(planes->bytes.begin(), planes->bytes.begin() + ptrdiff_t(luma), kBlackLuma);
        std::fill(planes->bytes.begin() + ptrdiff_t(luma), planes->bytes.end(), kBlackChroma);
    }
}

void PictureDecoder::ReadCodebook(uint16_t argument, ByteSpan payload)
{
    // A count of 0 means 256 for the 2x2 vectors. For the 4x4 ones the payload decides: argument 0
    // with 2,560 bytes gives 256 of both, with 1,536 bytes none of the second kind. Entries that
    // are not sent keep their earlier vectors.
    const int count2 = argument >> 8 ? argument >> 8 : kMaxVectors;
    int count4 = argument & 0xFF;
    if (count4 == 0 && payload.size() > kVector2Bytes * size_t(count2))
        count4 = kMaxVectors;
    // Only the vectors that the payload holds whole.
    ByteReader in(payload);
    for (int i = 0; i < count2; ++i) {
        const ByteSpan bytes = in.Take(kVector2Bytes);
        if (bytes.empty())
            return;
        m_vectors2[size_t(i)] = {{bytes[0], bytes[1], bytes[2], bytes[3]}, bytes[4], bytes[5]};
    }
    for (int i = 0; i < count4; ++i) {
        const ByteSpan bytes = in.Take(kVector4Bytes);
        if (bytes.empty())
            return;
        std::copy(bytes.begin(), bytes.end(), m_vectors4[size_t(i)].begin());
    }
}

void PictureDecoder::DecodeFrame(uint16_t argument, ByteSpan payload, bool isFirst)
{
    // Both bytes are signed: 0x02FE means 2 across and -2 down, which Move subtracts throughout
    // the frame.
    m_meanX = int8_t(argument >> 8);
    m_meanY = int8_t(argument & 0xFF);
    Codes codes(payload);
    for (int y = 0; y < m_current.height && !codes.AtEnd(); y += kMacroblock) {
        for (int x = 0; x < m_current.width && !codes.AtEnd(); x += kMacroblock) {
            for (int block = 0; block < 4 && !codes.AtEnd(); ++block)
                DecodeBlock8(codes, x + block % 2 * 8, y + block / 2 * 8);
        }
    }
    // After the swap m_current holds the picture before last, and that is what a skipped block
    // shows in the next frame. The first picture is copied instead, so that the second frame finds
    // it in both.
    if (isFirst)
        m_previous.bytes = m_current.bytes;
    else
        std::swap(m_current, m_previous);
}

// A block whose code or argument bytes the payload no longer holds draws nothing.

void PictureDecoder::DecodeBlock8(Codes& codes, int x, int y)
{
    const int code = codes.Next();
    if (code == Split) {
        for (int quarter = 0; quarter < 4; ++quarter)
            DecodeBlock4(codes, x + quarter % 2 * 4, y + quarter / 2 * 4);
        return;
    }
    const uint8_t argument = code == Skip ? 0 : codes.Argument();
    if (code == Skip || codes.Overrun())
        return;
    if (code == Motion) {
        Move(x, y, 8, argument);
        return;
    }
    const Vector4& vector = m_vectors4[argument];
    for (int quarter = 0; quarter < 4; ++quarter)
        Draw2Doubled(m_vectors2[vector[size_t(quarter)]], x + quarter % 2 * 4, y + quarter / 2 * 4);
}

void PictureDecoder::DecodeBlock4(Codes& codes, int x, int y)
{
    const int code = codes.Next();
    std::array<uint8_t, 4> arguments{};
    // The arguments are read before the overrun test, so a block cut short is left as it was
    // rather than half drawn.
    const int count = code == Skip ? 0 : code == Split ? 4 : 1;
    for (int i = 0; i < count; ++i)
        arguments[size_t(i)] = codes.Argument();
    if (code == Skip || codes.Overrun())
        return;
    if (code == Motion) {
        Move(x, y, 4, arguments[0]);
        return;
    }
    if (code == Vector) {
        Draw4(m_vectors4[arguments[0]], x, y);
        return;
    }
    for (int quarter = 0; quarter < 4; ++quarter)
        Draw2(m_vectors2[arguments[size_t(quarter)]], x + quarter % 2 * 2, y + quarter / 2 * 2);
}

void PictureDecoder::Move(int x, int y, int size, uint8_t motion)
{
    // Each half of the motion byte spans +8 to -7: 0x5A at (32, 16) with mean 0 copies from (35,
    // 14), and 0x88 from the block's own place.
    const int fromX = x + 8 - (motion >> 4) - m_meanX;
    const int fromY = y + 8 - (motion & 15) - m_meanY;
    const int width = m_current.width;
    if (fromX < 0 || fromY < 0 || fromX > width - size || fromY > m_current.height - size)
        return;
    for (int row = 0; row < size; ++row) {
        const uint8_t* from = m_previous.Y() + (fromY + row) * width + fromX;
        std::copy(from, from + size, m_current.Y() + (y + row) * width + x);
    }
    // Rounded down: encoders predict a block moved from an odd column with the chroma on its left (rounding up
    // takes pictures of ffmpeg's encoder below 40 dB against its own decoding).
    const int chromaX = fromX / 2;
    const int chromaY = fromY / 2;
    const int chromaWidth = width / 2;
    for (auto [from, to] : {std::pair(m_previous.U(), m_current.U()), std::pair(m_previous.V(), m_current.V())}) {
        for (int row = 0; row < size / 2; ++row) {
            const uint8_t* source = from + (chromaY + row) * chromaWidth + chromaX;
            std::copy(source, source + size / 2, to + (y / 2 + row) * chromaWidth + x / 2);
        }
    }
}

void PictureDecoder::Draw2(const Vector2& vector, int x, int y)
{
    const int width = m_current.width;
    uint8_t* luma = m_current.Y() + y * width + x;
    luma[0] = vector.y[0];
    luma[1] = vector.y[1];
    luma[width] = vector.y[2];
    luma[width + 1] = vector.y[3];
    const int chroma = y / 2 * (width / 2) + x / 2;
    m_current.U()[chroma] = vector.u;
    m_current.V()[chroma] = vector.v;
}

void PictureDecoder::Draw2Doubled(const Vector2& vector, int x, int y)
{
    const int width = m_current.width;
    // Each luma value covers 2x2 pixels: the upper two rows take indexes 0 0 1 1, the lower two 2
    // 2 3 3.
    for (int row = 0; row < 4; ++row) {
        uint8_t* luma = m_current.Y() + (y + row) * width + x;
        for (int column = 0; column < 4; ++column)
            luma[column] = vector.y[size_t(row / 2 * 2 + column / 2)];
    }
    const int chromaWidth = width / 2;
    for (int row = 0; row < 2; ++row) {
        const int at = (y / 2 + row) * chromaWidth + x / 2;
        m_current.U()[at] = m_current.U()[at + 1] = vector.u;
        m_current.V()[at] = m_current.V()[at + 1] = vector.v;
    }
}

void PictureDecoder::Draw4(const Vector4& vector, int x, int y)
{
    for (int quarter = 0; quarter < 4; ++quarter)
        Draw2(m_vectors2[vector[size_t(quarter)]], x + quarter % 2 * 2, y + quarter / 2 * 2);
}

std::vector<int16_t> DecodeSound(int channels, uint16_t argument, ByteSpan payload)
{
    if (channels != 1 && channels != 2)
        return {};
    // Mono starts from the whole argument. Stereo takes one byte for each channel as the high
    // half: 0x1280 gives 0x1200 and 0x8000.
    std::array<uint16_t, 2> predictors{argument, 0};
    if (channels == 2)
        predictors = {uint16_t(argument & 0xFF00), uint16_t(argument << 8)};
    // A stereo payload of an odd length ends with half a pair, which is left out.
    const size_t count = payload.size() / size_t(channels) * size_t(channels);
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = payload[i];
        // The low seven bits are squared and the top bit is the sign: 0x05 adds 25, 0x85 subtracts
        // 25.
        const auto delta = uint16_t((byte & 0x7F) * (byte & 0x7F));
        uint16_t& predictor = predictors[i % size_t(channels)];
        // Wraps at 16 bits, as the files are encoded for.
        predictor = byte & 0x80 ? uint16_t(predictor - delta) : uint16_t(predictor + delta);
        samples[i] = int16_t(predictor);
    }
    return samples;
}

} // namespace roq
