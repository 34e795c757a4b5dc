/*
 * Makes a PNG whose text chunk can claim a false length, and reads this process's memory figures,
 * which show what a decoder took on the strength of that claim.
 */
#include "support/ClaimingPicture.h"

#include "platform/base/ByteWriter.h"
#include "support/Fixtures.h"

#include <fstream>
#include <string>
#include <string_view>

namespace {

// An end chunk has no data, just four bytes each of length, type and sum.
constexpr size_t kEndChunkBytes = 12;
constexpr std::string_view kText{"Comment\0made here", 17};

/// The sum that ends a chunk, over its type and data.
uint32_t ChunkCrc(ByteSpan bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (const uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

int64_t StatusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The colon keeps a longer name with the same start from matching. stoll skips the blanks
        // after it and stops at the unit.
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1));
    }
    return 0;
}

} // namespace

QString PngWithTextChunk(const QString& name, uint32_t claimed)
{
    const Bytes png =
        FileContents(FfmpegFixture("forty by thirty.png", "-f lavfi -i testsrc=s=40x30 -frames:v 1 -pix_fmt rgb24"));
    Bytes chunk;
    ByteWriter writer(chunk);
    writer.U32BE(claimed);
    writer.Put(AsBytes(std::string_view("tEXt")));
    writer.Put(AsBytes(kText));
    // The sum leaves out the length in the first four bytes, so it is the same for every claim.
    const uint32_t crc = ChunkCrc(ByteSpan(chunk).subspan(4));
    writer.U32BE(crc);
    Bytes file(png.begin(), png.end() - kEndChunkBytes);
    file.insert(file.end(), chunk.begin(), chunk.end());
    file.insert(file.end(), png.end() - kEndChunkBytes, png.end());
    return ScratchFile(name, file);
}

uint32_t TextChunkLength()
{
    return uint32_t(kText.size());
}

int64_t VirtualMemoryKiB()
{
    return StatusKiB("VmSize");
}

int64_t PeakVirtualMemoryKiB()
{
    return StatusKiB("VmPeak");
}
