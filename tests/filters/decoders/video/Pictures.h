#pragma once

#include "platform/base/Bytes.h"

#include <QSize>
#include <QString>

/// Ffmpeg's input arguments for moving, noisy pictures.
QString TestPattern(QSize size, int frames);

/// The I420 pictures that ffmpeg decodes from a file.
std::vector<Bytes> ReferencePictures(const QString& path, QSize size);

/// In decibels; 0 for pictures of different sizes.
double Psnr(ByteSpan a, ByteSpan b);
/// Fails the test unless there are as many pictures as expected, each at least that close.
void ExpectPictures(const std::vector<Bytes>& pictures, const std::vector<Bytes>& expected, double leastPsnr = 48);

/// An MPEG-2 elementary stream of 176 x 144 with B pictures, and a sequence header before every sixth picture.
QString SmallMpeg2Stream();
inline constexpr QSize kSmallSize(176, 144);
inline constexpr int kSmallFrames = 19;
