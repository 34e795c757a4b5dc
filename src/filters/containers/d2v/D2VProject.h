#pragma once

// A D2V project: a text file that names MPEG-2 video files, the options of their decoding and an index of every GOP
// with the field flags of each coded frame, from which the output frames are built.

#include "platform/base/Bytes.h"

#include <QString>

#include <optional>
#include <vector>

namespace d2v {

inline constexpr int kMaxFiles = 256;
inline constexpr int kMaxNameLength = 259;
inline constexpr size_t kMaxTableEntries = 1'000'000;
/// A GOP's frames and the one after it fill the cache, whose slots are at most this many.
inline constexpr uint32_t kMaxCacheSlots = 1024;
/// Frames per 1000 s; beyond this a frame would last less than 100 ns.
inline constexpr int kMaxFrameRate = 10'000'000;

enum class FieldOperation { None = 0, ForcedFilm = 1, ShiftFieldOrder = 2 };

struct GopEntry {
    uint32_t firstFrame = 0; ///< The first coded frame, counted over the whole project.
    int32_t file = 0;
    uint64_t offset = 0; ///< Where decoding of the GOP starts in its file: a sector of 2048 bytes.
};

/// One output frame: the coded frames whose top field (even lines) and bottom field (odd lines) it shows.
struct FrameEntry {
    uint32_t top = 0;
    uint32_t bottom = 0;
    bool sharesNext = false;
    bool sharesPrevious = false;
};

struct LuminanceFilter {
    int gain = 128;
    int offset = 0;
};

struct Crops {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
};

struct Project {
    std::vector<QString> files;
    bool programStream = false;
    int idctAlgorithm = 0;
    std::optional<LuminanceFilter> luminance; ///< Only when it changes the picture.
    Crops crops;
    FieldOperation fieldOperation = FieldOperation::None;
    int frameRate = 0; ///< Frames per 1000 s.

    std::vector<GopEntry> gops;
    std::vector<FrameEntry> frames; ///< The delivered ones.
    uint32_t codedFrameCount = 0;
    bool firstTopFieldFirst = false; ///< Inverted by the field-order shift.
    bool singleFrameEntries = false;
};

/// Reads a project. Relative names of video files are taken from the project's folder. Empty for a project that is
/// malformed, refers to a file beyond the table, a GOP beyond its file, frames before the first GOP or outside the
/// table limits, has no delivered frame or a frame rate outside 1 to `kMaxFrameRate`. The files are not opened here.
std::optional<Project> ReadProject(ByteSpan text, const QString& folder);

/// Builds the output frames from the flags of the coded frames (bit 0 repeat_first_field, the rest top_field_first),
/// trims those that use the last two coded frames and marks neighbours that share a coded frame.
void BuildFrameTable(Project& project, const std::vector<uint8_t>& flags);

/// Checks the GOPs against the sizes of the files, in the order of `Project::files`.
bool GopsFitFiles(const Project& project, const std::vector<int64_t>& fileSizes);

} // namespace d2v
