/*
 * Computes MD4 in a stream: `Md4Init`, any number of `Md4Update` calls, then `Md4Final`. Input is
 * hashed in blocks of 64 bytes, and the context's buffer holds an unfinished block between calls.
 */
#include "util/Md4.h"

namespace {

constexpr size_t kBlockSize = 64;

struct Round {
    uint32_t constant;
    int rotations[4];
    uint8_t words[16];
};

constexpr Round kRounds[] = {
    {0x00000000, {3, 7, 11, 19}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {0x5A827999, {3, 5, 9, 13}, {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}},
    {0x6ED9EBA1, {3, 9, 11, 15}, {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}},
};

void Md4Transform(std::array<uint32_t, 4>& state, const uint8_t* block)
{
    uint32_t words[16];
    // MD4 reads words as little-endian, so this plain copy relies on a host of that order.
    std::memcpy(words, block, sizeof words);
    auto [a, b, c, d] = state;
    const auto run = [&](const Round& round, auto mix) {
#pragma GCC unroll 16
        for (int step = 0; step < 16; ++step) {
            const uint32_t sum = a + words[round.words[step]] + round.constant + mix(b, c, d);
            // Shifts the registers by one place: the rotated sum goes to `b`, old `b` to `c`, old
            // `c` to `d` and old `d` to `a`.
            a = std::exchange(d, std::exchange(c, std::exchange(b, std::rotl(sum, round.rotations[step % 4]))));
        }
    };
    run(kRounds[0], [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); });
    run(kRounds[1], [](uint32_t x, uint32_t y, uint32_t z) { return (x & (y | z)) | (y & z); });
    run(kRounds[2], [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; });
    state = {state[0] + a, state[1] + b, state[2] + c, state[3] + d};
}

size_t BufferedBytes(const Md4Context& context)
{
    // The fill level follows from the bit count, so the two cannot disagree.
    return context.bitCount / 8 % kBlockSize;
}

} // namespace

Md4Context Md4Init()
{
    return {{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476}};
}

void Md4Update(Md4Context& context, ByteSpan data)
{
    while (!data.empty()) {
        const size_t buffered = BufferedBytes(context);
        const size_t count = std::min(data.size(), kBlockSize - buffered);
        if (count < kBlockSize)
            std::memcpy(&context.buffer[buffered], data.data(), count);
        // A whole block with nothing buffered is hashed straight from the input, without a copy.
        if (buffered + count == kBlockSize)
            Md4Transform(context.state, buffered ? context.buffer.data() : data.data());
        context.bitCount += count * 8;
        data = data.subspan(count);
    }
}

Md4Digest Md4Final(Md4Context& context)
{
    constexpr uint8_t kPadding[kBlockSize] = {0x80};
    // Saved first, since padding goes through `Md4Update` and raises the count.
    const uint64_t bitCount = context.bitCount;
    // Leaves exactly 8 bytes for the length. After 3 bytes the padding is 64 - 11 = 53; after 56
    // it is a full 64, which adds a block.
    Md4Update(context, {kPadding, kBlockSize - (BufferedBytes(context) + sizeof bitCount) % kBlockSize});
    Md4Update(context, BytesOf(bitCount));
    // The context is left all zeros, so it needs `Md4Init` before another use.
    return std::bit_cast<Md4Digest>(std::exchange(context, {}).state);
}

Md4Digest ComputeMd4(ByteSpan data)
{
    Md4Context context = Md4Init();
    Md4Update(context, data);
    return Md4Final(context);
}

QByteArray BinToHexLower(ByteSpan bytes)
{
    return ToByteArray(bytes).toHex();
}
