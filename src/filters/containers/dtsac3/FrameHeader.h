#pragma once

// The first frame of a raw DTS, AC-3 or E-AC-3 file, which says how the whole file is cut into samples.

#include "platform/base/Bytes.h"
#include "platform/base/Guid.h"
#include "platform/base/Time.h"

#include <optional>

namespace dtsac3 {

enum class Coding { Dts, Ac3, Eac3 };

/// How a file is cut: into chunks of a few frames, each one sample of a fixed duration.
struct StreamLayout {
    Coding coding = Coding::Ac3;
    uint32_t sampleRate = 0;     ///< Hz
    uint32_t bytesPerSecond = 0; ///< The average.
    uint32_t chunkSize = 0;      ///< Bytes in one sample.
    REFERENCE_TIME chunkDuration = 0;
    uint8_t substreamId = 0; ///< Of a DVD's private stream 1.
    uint16_t formatTag = 0;  ///< Of the wave format.
};

/// The bytes that `ReadStreamLayout` looks at, from the start of the file.
inline constexpr size_t kStreamHeaderBytes = 12;

/// Empty for anything but a frame that these files can start with, and for a frame whose rate, size or bit rate is
/// reserved or zero.
std::optional<StreamLayout> ReadStreamLayout(ByteSpan header);

} // namespace dtsac3
