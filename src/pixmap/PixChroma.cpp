#include "pixmap/PixChroma.h"

namespace {

/// The input sample at `index`, the last one for any index past it.
struct Edge {
    const uint8_t* in;
    int last;

    int operator[](int index) const { return in[index < last ? index : last]; }
};

int Inputs(int count, int shift)
{
    return (count + (1 << shift) - 1) >> shift;
}

} // namespace

void PixChromaUp2x(uint8_t* destination, const uint8_t* source, int count)
{
    const Edge in{source, Inputs(count, 1) - 1};
    for (int i = 0; i < count; ++i) {
        const int k = i >> 1;
        destination[i] = uint8_t(i & 1 ? (in[k] + in[k + 1] + 1) >> 1 : in[k]);
    }
}

void PixChromaUp2xCentred(uint8_t* destination, const uint8_t* source, int count)
{
    const Edge in{source, Inputs(count, 1) - 1};
    destination[0] = source[0];
    for (int i = 1; i < count; ++i) {
        const int k = (i - 1) >> 1;
        destination[i] = uint8_t(i & 1 ? (3 * in[k] + in[k + 1] + 2) >> 2 : (in[k] + 3 * in[k + 1] + 2) >> 2);
    }
}

void PixChromaUp4x(uint8_t* destination, const uint8_t* source, int count)
{
    const Edge in{source, Inputs(count, 2) - 1};
    for (int i = 0; i < count; ++i) {
        const int a = in[i >> 2], b = in[(i >> 2) + 1];
        switch (i & 3) {
        case 0:
            destination[i] = uint8_t(a);
            break;
        case 1:
            destination[i] = uint8_t((3 * a + b + 2) >> 2);
            break;
        case 2:
            destination[i] = uint8_t((a + b + 1) >> 1);
            break;
        default:
            destination[i] = uint8_t((a + 3 * b + 2) >> 2);
        }
    }
}

void PixChromaDown2x(uint8_t* destination, const uint8_t* source, int count)
{
    const Edge in{source, count - 1};
    for (int k = 0; 2 * k < count; ++k)
        destination[k] = uint8_t((in[k ? 2 * k - 1 : 0] + 2 * in[2 * k] + in[2 * k + 1] + 2) >> 2);
}

void PixChromaCentreToCosite(uint8_t* destination, const uint8_t* source, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] = uint8_t((source[i ? i - 1 : 0] + 3 * source[i] + 2) >> 2);
}

void PixChromaVertUp2x(uint8_t* destination, const uint8_t* const* rows, int count, int phase)
{
    const uint8_t* near = phase < 128 ? rows[0] : rows[1];
    const uint8_t* far = phase < 128 ? rows[1] : rows[0];
    for (int i = 0; i < count; ++i)
        destination[i] = uint8_t((3 * near[i] + far[i] + 2) >> 2);
}

void PixChromaVertUp4x(uint8_t* destination, const uint8_t* const* rows, int count, int phase)
{
    const int w = 2 * (phase >> 6 & 3) + 1;
    for (int i = 0; i < count; ++i)
        destination[i] = uint8_t(((8 - w) * rows[0][i] + w * rows[1][i] + 4) >> 3);
}
