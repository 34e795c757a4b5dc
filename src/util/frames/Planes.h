#pragma once

// Pictures as the frame routines take them. A routine that answers false has written nothing.

#include <concepts>
#include <cstddef>
#include <cstdint>

/// The top row, and the bytes from one row to the next: negative for a bottom-up buffer.
template <class Byte>
struct BasicPlane {
    Byte* data = nullptr;
    int pitch = 0;

    Byte* Row(int y) const { return data + ptrdiff_t(y) * pitch; }
    /// The same rows from the last to the first.
    BasicPlane Flipped(int rows) const { return {Row(rows - 1), -pitch}; }
    operator BasicPlane<const uint8_t>() const requires std::same_as<Byte, uint8_t> { return {data, pitch}; }
};

/// The chroma planes have half the width, height and pitch of the luma plane.
template <class Byte>
struct BasicPlanar420 {
    Byte* y = nullptr;
    Byte* u = nullptr;
    Byte* v = nullptr;
    int pitch = 0;

    BasicPlane<Byte> Y() const { return {y, pitch}; }
    BasicPlane<Byte> U() const { return {u, pitch / 2}; }
    BasicPlane<Byte> V() const { return {v, pitch / 2}; }
    operator BasicPlanar420<const uint8_t>() const requires std::same_as<Byte, uint8_t> { return {y, u, v, pitch}; }
};

using Plane = BasicPlane<uint8_t>;
using ConstPlane = BasicPlane<const uint8_t>;
using Planar420 = BasicPlanar420<uint8_t>;
using ConstPlanar420 = BasicPlanar420<const uint8_t>;
