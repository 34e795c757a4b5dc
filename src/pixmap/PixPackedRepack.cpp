#include "pixmap/PixPackedRepack.h"

#include <cstring>

namespace {

uint32_t Word(const uint8_t* from)
{
    uint32_t value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

void Put(uint8_t* to, uint32_t value)
{
    std::memcpy(to, &value, sizeof value);
}

uint32_t Bytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24;
}

/// Each byte's average, rounded up.
uint32_t Average(uint32_t a, uint32_t b)
{
    return (a | b) - ((a ^ b) >> 1 & 0x7F7F7F7F);
}

template <typename Pixel>
void EachRow(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int h, Pixel row)
{
    for (int y = 0; y < h; ++y, d += dp, s += sp)
        row(d, s);
}

constexpr uint32_t Widen5(uint32_t c5)
{
    return c5 << 3 | c5 >> 2;
}

template <bool Green6>
void Widen16To24(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    EachRow(d, dp, s, sp, h, [w](uint8_t* to, const uint8_t* from) {
        for (int x = 0; x < w; ++x, to += 3, from += 2) {
            const uint32_t p = uint32_t(from[0]) | uint32_t(from[1]) << 8;
            to[0] = uint8_t(Widen5(p & 0x1F));
            if constexpr (Green6) {
                const uint32_t g = p >> 5 & 0x3F;
                to[1] = uint8_t(g << 2 | g >> 4);
                to[2] = uint8_t(Widen5(p >> 11));
            } else {
                to[1] = uint8_t(Widen5(p >> 5 & 0x1F));
                to[2] = uint8_t(Widen5(p >> 10 & 0x1F));
            }
        }
    });
}

/// Bytes U, Y, V, X of each source pixel; `Write` lays out a pair from its chroma word and two lumas.
template <bool Uyvy>
void XvyuToPacked(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    EachRow(d, dp, s, sp, h, [w](uint8_t* to, const uint8_t* from) {
        const int pairs = w / 2;
        for (int k = 0; k < pairs; ++k, to += 4) {
            const uint32_t even = Word(from + 8 * k);
            const uint32_t odd = Word(from + 8 * k + 4);
            const uint32_t left = k == 0 ? even : Word(from + 8 * k - 4);
            const uint32_t chroma = Average(even, Average(odd, left));
            const uint8_t u = uint8_t(chroma), v = uint8_t(chroma >> 16);
            const uint8_t y0 = uint8_t(even >> 8), y1 = uint8_t(odd >> 8);
            Put(to, Uyvy ? Bytes(u, y0, v, y1) : Bytes(y0, u, y1, v));
        }
        if (w % 2) {
            const uint32_t last = Word(from + 8 * pairs);
            const uint8_t u = uint8_t(last), y = uint8_t(last >> 8), v = uint8_t(last >> 16), x = uint8_t(last >> 24);
            Put(to, Uyvy ? last : Bytes(y, u, x, v));
        }
    });
}

template <int LumaOffset>
void PackedToGrey(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    EachRow(d, dp, s, sp, h, [w](uint8_t* to, const uint8_t* from) {
        for (int x = 0; x < w; ++x)
            to[x] = from[2 * x + LumaOffset];
    });
}

template <bool Uyvy>
void GreyToPacked(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    EachRow(d, dp, s, sp, h, [w](uint8_t* to, const uint8_t* from) {
        for (int x = 0; x < w; ++x) {
            to[2 * x + (Uyvy ? 0 : 1)] = 128;
            to[2 * x + (Uyvy ? 1 : 0)] = from[x];
        }
        if (w % 2) {
            to[2 * w] = 128;
            to[2 * w + 1] = Uyvy ? from[w - 1] : 128;
        }
    });
}

} // namespace

void PixWiden555To888(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    Widen16To24<false>(d, dp, s, sp, w, h);
}

void PixWiden565To888(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    Widen16To24<true>(d, dp, s, sp, w, h);
}

void PixXvyuToUyvy(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    XvyuToPacked<true>(d, dp, s, sp, w, h);
}

void PixXvyuToYuyv(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    XvyuToPacked<false>(d, dp, s, sp, w, h);
}

void PixSwapPackedYuv(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    EachRow(d, dp, s, sp, h, [groups = (w + 1) / 2](uint8_t* to, const uint8_t* from) {
        for (int k = 0; k < groups; ++k) {
            const uint32_t p = Word(from + 4 * k);
            Put(to + 4 * k, (p >> 8 & 0x00FF00FF) | (p << 8 & 0xFF00FF00));
        }
    });
}

void PixUyvyToGrey(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    PackedToGrey<1>(d, dp, s, sp, w, h);
}

void PixYuyvToGrey(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    PackedToGrey<0>(d, dp, s, sp, w, h);
}

void PixGreyToUyvy(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    GreyToPacked<true>(d, dp, s, sp, w, h);
}

void PixGreyToYuyv(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    GreyToPacked<false>(d, dp, s, sp, w, h);
}
