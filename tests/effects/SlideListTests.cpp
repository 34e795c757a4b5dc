#include "content/ProductContext.h"
#include "effects/SlideLists.h"
#include "platform/base/ByteWriter.h"
#include "support/Fixtures.h"

#include <zlib.h>

namespace {

Bytes Record(const std::string& name, int32_t size, int32_t length)
{
    Bytes record(SlideListRecord::kFixedBytes, 0);
    record[13] = 100;
    record[14] = 5;
    for (int i = 0; i < 4; ++i) {
        record[32 + i] = uint8_t(uint32_t(size) >> (8 * i));
        record[36 + i] = uint8_t(uint32_t(length) >> (8 * i));
    }
    record.insert(record.end(), name.begin(), name.end());
    return record;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(SlideList, RecordsEndAtTheFirstWhoseNameIsNegativeOrRunsPastTheEnd)
{
    const Bytes good = Join({Record("one.jpg", 900'000, 7), Record("two.png", 1'572'864, 7)});
    for (const Bytes& tail : {Record("x", 1, -1), Record("late", 1, 40), Bytes(10, 1)}) {
        const std::vector<SlideListRecord> records = ParseSlideListRecords(Join({good, tail}));
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].name, "two.png");
        EXPECT_EQ(records[1].size, 1'572'864);
        // Whatever the file said, each arrives on line with no thumbnail tried.
        EXPECT_EQ(records[0].state, SlideState::kOnLine);
        EXPECT_EQ(records[0].thumbnailTries, 0);
    }
}

TEST(SlideList, AListFileIsALengthAndTheRecordsDeflated)
{
    const Bytes records = Join({Record("one.jpg", 10, 7), Record("two.png", 20, 7)});
    Bytes packed(compressBound(uLong(records.size())));
    uLongf packedSize = uLongf(packed.size());
    ASSERT_EQ(compress(packed.data(), &packedSize, records.data(), uLong(records.size())), Z_OK);
    packed.resize(packedSize);
    Bytes header;
    ByteWriter(header).U32LE(uint32_t(records.size()));
    EXPECT_EQ(ReadSlideListFile(ScratchFile("demo.lst", Join({header, packed}))).size(), 2u);
    EXPECT_TRUE(ReadSlideListFile(
                    ScratchFile("cut.lst",
                                Join({header, Bytes(packed.begin(), packed.begin() + ptrdiff_t(packed.size() / 2))})))
                    .empty());
    EXPECT_TRUE(ReadSlideListFile(ScratchPath("missing.lst")).empty());
}

TEST(SlideList, RowsGiveTheirSizeInWholeKilobytesOrMegabytes)
{
    EXPECT_EQ(FormatSlideItemText(3, 900'000, "Local√", "/a/b/photo.jpg"), "3#878KB(Local√)\r\nphoto.jpg");
    EXPECT_EQ(FormatSlideItemText(0, 1'572'864, "Online≈", "sea.jpg.duv"), "0#1MB(Online≈)\r\nsea.jpg");
    EXPECT_EQ(FormatSlideItemPercent(1, 2048, 42, "x.png.duv"), "1#2KB(42%)\r\nx.png");
}

TEST(SlideList, APackageNameWithAFolderInItHasNoPlace)
{
    CProductContext product{QStringLiteral("skins\\default\\default.ini"), Profile::InIniFile(ScratchPath("s.ini"))};
    EXPECT_TRUE(SlidePackagePath("sea.jpg").endsWith("/slideshow/sea.jpg.duv"));
    for (const char* name : {"../sea.jpg", "a/b.jpg", "a\\b.jpg", "..", ""})
        EXPECT_TRUE(SlidePackagePath(name).isEmpty()) << name;
}

TEST(RecentSlides, AreReadToTheFirstMissingEntryAndStoredInOneWrite)
{
    Profile profile = Profile::InIniFile(ScratchPath("recent.ini"));
    ASSERT_EQ(profile.WriteInt("Recent Slide List", "Count", 2'000'000'000), S_OK);
    ASSERT_EQ(profile.WriteString("Recent Slide List", "File0", "/p/a.jpg"), S_OK);
    ASSERT_EQ(profile.WriteString("Recent Slide List", "File1", "/p/b.png"), S_OK);
    ASSERT_EQ(profile.WriteString("Recent Slide List", "File5", "/p/stale.png"), S_OK);
    EXPECT_EQ(LoadRecentSlides(profile), QStringList({"/p/a.jpg", "/p/b.png"}));

    ASSERT_EQ(SaveRecentSlides(profile, {"/p/c.gif"}), S_OK);
    const Profile reread = Profile::InIniFile(ScratchPath("recent.ini"));
    EXPECT_EQ(LoadRecentSlides(reread), QStringList({"/p/c.gif"}));
    EXPECT_EQ(reread.ReadString("Recent Slide List", "File5"), "");
    EXPECT_EQ(reread.ReadInt("Recent Slide List", "Count", -1), 1);
}

} // namespace
