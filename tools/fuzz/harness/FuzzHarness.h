#pragma once

// What the fuzz targets share. A target defines `LLVMFuzzerTestOneInput`, which libFuzzer or the replay driver calls
// with each input, and once with an empty one before any other: it must take that, and any bytes at all, without
// crashing, hanging, leaving a thread running or touching a file.

#include "platform/base/Bytes.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

enum class ApplicationKind { Core, Gui };

/// Makes the application object on the first call, on Qt's offscreen platform, with a data folder of its own that
/// goes when the process ends. `Gui` is needed to draw text.
void StartApplication(ApplicationKind kind = ApplicationKind::Core);

/// Serves the bytes as the in-memory file at `path`, and no other, until the next call. The bytes must outlive it.
void ServeInMemory(const QString& path, ByteSpan bytes);

/// The path that a target serves its input at; `extension` includes its dot.
QString InputPath(const QString& extension);

/// Input bytes in a span: libFuzzer passes a null pointer with an empty input.
inline ByteSpan InputOf(const uint8_t* data, size_t size)
{
    return size == 0 ? ByteSpan() : ByteSpan(data, size);
}
