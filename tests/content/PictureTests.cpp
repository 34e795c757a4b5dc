#include "content/Pictures.h"
#include "support/ClaimingPicture.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kMiB = 1024;

TEST(PictureReader, ReadsAPictureWithTextAfterItsPixelsButNoChunkThatClaimsMoreThanTheFileHolds)
{
    auto reader = PictureReader::Open(PngWithTextChunk("honest text.png", TextChunkLength()));
    ASSERT_TRUE(reader);
    const std::optional<PictureReader::Picture> picture = (*reader)->Next();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image.size(), QSize(40, 30));
    // Bytes after the end chunk are no chunk, whatever they would claim.
    Bytes trailed = FileContents(PngWithTextChunk("trailed text.png", TextChunkLength()));
    Append(trailed, AsBytes(std::string_view("\xff\xff\xff\xfftEXt and more", 17)));
    auto trailedReader = PictureReader::Open(ScratchFile("trailed text.png", trailed));
    ASSERT_TRUE(trailedReader);
    EXPECT_TRUE((*trailedReader)->Next());

    // A text chunk of a few bytes that says it holds a gigabyte: the decoder would reserve it all before reading.
    const int64_t before = VirtualMemoryKiB();
    const int64_t peakBefore = PeakVirtualMemoryKiB();
    if (auto refused = PictureReader::Open(PngWithTextChunk("claiming text.png", 1u << 30))) {
        ADD_FAILURE() << "opened";
        (void)(*refused)->Next();
    }
    EXPECT_LE(PeakVirtualMemoryKiB(), std::max(peakBefore, before + 256 * kMiB)) << "KiB reserved at once";
}

} // namespace
