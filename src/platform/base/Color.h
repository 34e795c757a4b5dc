#pragma once

#include <cstdint>

/// A colour with red in the low byte, as settings, skins and subtitle styles store it.
using COLORREF = uint32_t;

constexpr COLORREF MakeColorRef(uint8_t red, uint8_t green, uint8_t blue)
{
    return COLORREF(red | green << 8 | blue << 16);
}

constexpr uint8_t RedOf(COLORREF color)
{
    return uint8_t(color);
}

constexpr uint8_t GreenOf(COLORREF color)
{
    return uint8_t(color >> 8);
}

constexpr uint8_t BlueOf(COLORREF color)
{
    return uint8_t(color >> 16);
}

/// Turns a `COLORREF` into a 0xAARRGGBB pixel or back; the high byte stays.
constexpr uint32_t SwapRedAndBlue(uint32_t color)
{
    return (color & 0xFF00FF00) | (color & 0xFF) << 16 | (color >> 16 & 0xFF);
}
