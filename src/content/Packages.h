#pragma once

// A package is a media file whose first kilobyte is scrambled with the product's pass string. Either ".duv" is added to
// its name, or the three bytes "duv" are put before its contents.

#include "platform/base/Bytes.h"
#include "platform/base/Result.h"

enum class ScrambleDirection { Unscramble, Scramble };

/// Works in place on the part of the contents that a package has scrambled.
HRESULT UnscrambleBuffer(MutableByteSpan contents, ScrambleDirection direction = ScrambleDirection::Unscramble);

bool HasPackageExtension(const QString& path);
/// Whether the file begins with the signature.
bool IsDuvPackage(const QString& path);

/// The media file inside a package of either form; VFW_E_INVALID_FILE_FORMAT for any other file.
Result<Bytes> ReadPackage(const QString& path);
