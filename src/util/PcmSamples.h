#pragma once

// The kinds of uncompressed sample, as types that a loop is compiled for. A sample may lie at any address. Header only:
// the vocal-removal plug-in takes it without linking util.

#include "platform/graph/MediaType.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

/// Values are signed whatever the width: the 8-bit kind is stored with 128 as zero.
template <size_t Size>
struct IntegerSample {
    static constexpr size_t kSize = Size;
    static constexpr int32_t kMax = int32_t((1u << (8 * Size - 1)) - 1);
    static constexpr int32_t kMin = -kMax - 1;

    static int32_t Load(const uint8_t* at)
    {
        if constexpr (Size == 1)
            return *at + kMin;
        constexpr int kUnusedBits = 32 - 8 * Size;
        uint32_t bits = 0;
        std::memcpy(&bits, at, Size);
        return int32_t(bits << kUnusedBits) >> kUnusedBits;
    }

    /// Saturates.
    static void Store(uint8_t* at, int64_t value)
    {
        const int64_t stored = std::clamp<int64_t>(value, kMin, kMax) - (Size == 1 ? kMin : 0);
        std::memcpy(at, &stored, Size);
    }

    /// Full scale is 1.
    static double LoadLevel(const uint8_t* at) { return double(Load(at)) / kMax; }
    static void StoreLevel(uint8_t* at, double level) { Store(at, int64_t(std::clamp(level, -1.0, 1.0) * kMax)); }
};

template <class Real>
struct FloatSample {
    static constexpr size_t kSize = sizeof(Real);

    static Real Load(const uint8_t* at)
    {
        Real value;
        std::memcpy(&value, at, kSize);
        return value;
    }

    static void Store(uint8_t* at, Real value) { std::memcpy(at, &value, kSize); }

    static double LoadLevel(const uint8_t* at) { return Load(at); }
    static void StoreLevel(uint8_t* at, double level) { Store(at, Real(std::clamp(level, -1.0, 1.0))); }
};

/// Calls `use` with a value of the integer kind of that width.
template <class Use>
void WithIntegerSample(int bitsPerSample, Use&& use)
{
    switch (bitsPerSample) {
    case 8:
        return use(IntegerSample<1>());
    case 16:
        return use(IntegerSample<2>());
    case 24:
        return use(IntegerSample<3>());
    case 32:
        return use(IntegerSample<4>());
    }
}

/// Calls `use` with a value of the format's kind.
template <class Use>
void WithSample(const PcmFormat& format, Use&& use)
{
    if (!format.isFloat)
        WithIntegerSample(format.bitsPerSample, use);
    else if (format.bitsPerSample == 32)
        use(FloatSample<float>());
    else
        use(FloatSample<double>());
}

/// Overwrites one channel of each whole stereo frame with the other; the left channel is 0.
template <class Sample>
void CopyStereoChannel(MutableByteSpan data, size_t from)
{
    constexpr size_t kFrameSize = 2 * Sample::kSize;
    for (size_t at = 0; at + kFrameSize <= data.size(); at += kFrameSize)
        std::memcpy(&data[at + (1 - from) * Sample::kSize], &data[at + from * Sample::kSize], Sample::kSize);
}
