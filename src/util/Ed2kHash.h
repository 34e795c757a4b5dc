#pragma once

// The hash by which the lyrics and content services know a song, whatever its name.
//
// The calling thread's events are dispatched before each chunk of 9,728,000 bytes, so a caller on the UI thread must
// bear being entered again. A file that is empty or cannot be read to its end has no hash.

#include "util/Md4.h"

#include <QString>

#include <optional>

class ReadableFile;

std::optional<Md4Digest> ComputeEd2kHash(const ReadableFile& file);
std::optional<Md4Digest> ComputeEd2kHash(const QString& path);
/// 32 lower-case digits, or empty.
QString ComputeEd2kHashHex(const QString& path);
