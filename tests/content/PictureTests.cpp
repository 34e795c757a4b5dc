#include "content/Pictures.h"
#include "platform/base/ByteWriter.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <string>

namespace {

constexpr size_t kEndChunkBytes = 12;
constexpr int64_t kMiB = 1024;
constexpr std::string_view kText{"Comment\0made here", 17};

/// A PNG of ffmpeg's with a text chunk before its end chunk, whose length field says `claimed`.
QString WithTextChunk(const QString& name, uint32_t claimed)
{
    const Bytes png =
        FileContents(FfmpegFixture("forty by thirty.png", "-f lavfi -i testsrc=s=40x30 -frames:v 1 -pix_fmt rgb24"));
    Bytes chunk;
    ByteWriter writer(chunk);
    writer.U32BE(claimed);
    writer.Put(AsBytes(std::string_view("tEXt")));
    writer.Put(AsBytes(kText));
    const ByteSpan summed = ByteSpan(chunk).subspan(4);
    writer.U32BE(uint32_t(crc32(0, summed.data(), uInt(summed.size()))));
    Bytes file(png.begin(), png.end() - kEndChunkBytes);
    file.insert(file.end(), chunk.begin(), chunk.end());
    file.insert(file.end(), png.end() - kEndChunkBytes, png.end());
    return ScratchFile(name, file);
}

/// A line of this process's status, in KiB.
int64_t StatusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1));
    }
    return 0;
}

TEST(PictureReader, ReadsAPictureWithTextAfterItsPixelsButNoChunkThatClaimsMoreThanTheFileHolds)
{
    const QString honest = WithTextChunk("honest text.png", uint32_t(kText.size()));
    auto reader = PictureReader::Open(honest);
    ASSERT_TRUE(reader);
    const std::optional<PictureReader::Picture> picture = (*reader)->Next();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image.size(), QSize(40, 30));

    // A text chunk of a few bytes that says it holds a gigabyte: the decoder would reserve it all before reading.
    const int64_t before = StatusKiB("VmSize");
    const int64_t peakBefore = StatusKiB("VmPeak");
    const QString claiming = WithTextChunk("claiming text.png", 1u << 30);
    if (auto refused = PictureReader::Open(claiming)) {
        ADD_FAILURE() << "opened";
        (void)(*refused)->Next();
    }
    EXPECT_LE(StatusKiB("VmPeak"), std::max(peakBefore, before + 256 * kMiB)) << "KiB reserved at once";
}

} // namespace
