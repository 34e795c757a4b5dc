// The raw pictures that the pixel tests hand to pix-probe and read back from it.
#pragma once

#include "support/Fixtures.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

/// `count` bytes of a fixed pseudo-random sequence.
inline QByteArray RandomBytes(qsizetype count, uint32_t seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random());
    return bytes;
}

inline QByteArray ReadAll(const QString& path)
{
    const Bytes bytes = FileContents(path);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

/// A picture size as the tool takes it, "WxH".
inline QString Size(int w, int h)
{
    return QString("%1x%2").arg(w).arg(h);
}

/// 16-bit pixels as 24-bit ones, blue, green, red, each channel widened by repeating its top bits.
inline QByteArray Widened(const QByteArray& pixels, bool wideGreen)
{
    QByteArray bgr;
    const auto five = [](int v) { return char(v << 3 | v >> 2); };
    for (qsizetype i = 0; i + 1 < pixels.size(); i += 2) {
        const int pixel = uint8_t(pixels[i]) | uint8_t(pixels[i + 1]) << 8;
        bgr.append(five(pixel & 31));
        bgr.append(wideGreen ? char(((pixel >> 5) & 63) << 2 | ((pixel >> 5) & 63) >> 4) : five((pixel >> 5) & 31));
        bgr.append(five(wideGreen ? pixel >> 11 : (pixel >> 10) & 31));
    }
    return bgr;
}

/// 24-bit pixels blue, green, red cut to the channel bits of RGB565 (`wideGreen`) or XRGB1555, each channel's low
/// bits dropped.
inline QByteArray CutTo16Bits(const QByteArray& bgr, bool wideGreen)
{
    QByteArray pixels;
    for (qsizetype i = 0; i + 2 < bgr.size(); i += 3) {
        const int b = uint8_t(bgr[i]), g = uint8_t(bgr[i + 1]), r = uint8_t(bgr[i + 2]);
        const int pixel = wideGreen ? (r >> 3) << 11 | (g >> 2) << 5 | b >> 3 : (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        pixels.append(char(pixel & 0xFF));
        pixels.append(char(pixel >> 8));
    }
    return pixels;
}

/// 16-bit pixels as 24-bit ones, blue, green, red, each channel at the middle of the 8-bit values that its low bits
/// dropped: where a cut value lies on average.
inline std::vector<double> Centred(const QByteArray& pixels, bool wideGreen)
{
    std::vector<double> bgr;
    for (qsizetype i = 0; i + 1 < pixels.size(); i += 2) {
        const int pixel = uint8_t(pixels[i]) | uint8_t(pixels[i + 1]) << 8;
        bgr.push_back((pixel & 31) * 8 + 3.5);
        bgr.push_back(wideGreen ? ((pixel >> 5) & 63) * 4 + 1.5 : ((pixel >> 5) & 31) * 8 + 3.5);
        bgr.push_back((wideGreen ? pixel >> 11 : (pixel >> 10) & 31) * 8 + 3.5);
    }
    return bgr;
}

inline double MeanSquare(const std::vector<double>& ours, const QByteArray& theirs)
{
    double squares = 0;
    for (size_t i = 0; i < ours.size() && qsizetype(i) < theirs.size(); ++i)
        squares += (ours[i] - uint8_t(theirs[i])) * (ours[i] - uint8_t(theirs[i]));
    return squares / double(std::max<size_t>(ours.size(), 1));
}

/// The decibels of what 16-bit pixels lose against ffmpeg's 24-bit ones beyond what cutting ffmpeg's own pixels to
/// the same bits loses: the cut alone costs 40 to 41.5 dB on a blurred picture, so any colour error at all would
/// take the whole below 40.
inline double DecibelsBeyondTheCut(const QByteArray& ours, const QByteArray& bgr, bool wideGreen)
{
    const double excess =
        MeanSquare(Centred(ours, wideGreen), bgr) - MeanSquare(Centred(CutTo16Bits(bgr, wideGreen), wideGreen), bgr);
    return excess <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / excess);
}

/// The largest difference in channel steps between two 16-bit pictures.
inline int LargestStep(const QByteArray& ours, const QByteArray& theirs, bool wideGreen)
{
    int largest = 0;
    for (qsizetype i = 0; i + 1 < ours.size() && i + 1 < theirs.size(); i += 2) {
        const int a = uint8_t(ours[i]) | uint8_t(ours[i + 1]) << 8, b = uint8_t(theirs[i]) | uint8_t(theirs[i + 1])
                                                                                                 << 8;
        const int greenBits = wideGreen ? 6 : 5, redShift = 5 + greenBits;
        largest = std::max({largest, std::abs((a & 31) - (b & 31)),
                            std::abs((a >> 5 & ((1 << greenBits) - 1)) - (b >> 5 & ((1 << greenBits) - 1))),
                            std::abs((a >> redShift & 31) - (b >> redShift & 31))});
    }
    return largest;
}
