#pragma once

// FLI and FLC animations: 8-bit images through a palette, each frame a list of chunks that change the image or the
// palette. All numbers are little-endian.

#include "platform/base/Bytes.h"
#include "platform/base/File.h"
#include "platform/base/Time.h"

#include <array>
#include <optional>
#include <vector>

namespace flic {

inline constexpr size_t kFileHeaderBytes = 128;
inline constexpr size_t kFrameHeaderBytes = 16;
inline constexpr size_t kChunkHeaderBytes = 6;
/// The largest image taken: a bound on what a header can make us allocate.
inline constexpr int64_t kMostPixels = 1920 * 1080;

enum class Magic : uint16_t { Fli = 0xAF11, Flc = 0xAF12 };

enum class ChunkType : uint16_t {
    WordDelta = 7,
    Palette64 = 11,
    ByteDelta = 12,
    Black = 13,
    ByteRun = 15,
    Copy = 16,
    Palette256 = 4,
};

struct FileHeader {
    Magic magic = Magic::Fli;
    int width = 0;
    int height = 0;
    REFERENCE_TIME frameDuration = 0;
};

/// Empty for anything but an 8-bit FLI or FLC of a size that can be shown.
std::optional<FileHeader> ReadFileHeader(ByteSpan header);

struct FrameEntry {
    int64_t position = 0; ///< Of its first chunk.
    int64_t end = 0;
    uint16_t chunkCount = 0;
    /// The frame sets every palette entry and the whole image, so decoding can start there.
    bool isKey = false;
};

/// The frames that can be read, in order: indexing ends at the first that is damaged.
std::vector<FrameEntry> IndexFrames(const ReadableFile& file, int64_t fileSize);

/// The picture that frames are decoded into.
class Picture {
public:
    Picture(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    /// One palette index a pixel, rows top-down.
    ByteSpan Indices() const { return m_indices; }
    /// 0x00RRGGBB.
    const std::array<uint32_t, 256>& Palette() const { return m_palette; }

    /// Black image, black palette.
    void Clear();
    /// Reads and applies the frame's chunks; a chunk that cannot be read ends the frame.
    void DecodeFrame(const ReadableFile& file, const FrameEntry& frame);
    /// One chunk's payload. Whatever it says, nothing is written outside the image or the palette.
    void DecodeChunk(ChunkType type, ByteSpan payload);

private:
    void DecodeByteDelta(ByteSpan payload);
    void DecodeWordDelta(ByteSpan payload);
    void DecodeByteRun(ByteSpan payload);
    void DecodeCopy(ByteSpan payload);
    std::span<uint8_t> Row(int y) { return std::span(m_indices).subspan(size_t(y) * size_t(m_width), size_t(m_width)); }

    int m_width;
    int m_height;
    Bytes m_indices;
    std::array<uint32_t, 256> m_palette{};
};

/// Applies a palette chunk's payload to the palette, when one is given, and says how many different entries it
/// sets. `shift` makes 8-bit components of the stored ones.
int ApplyPalette(ByteSpan payload, int shift, std::array<uint32_t, 256>* palette);

} // namespace flic
