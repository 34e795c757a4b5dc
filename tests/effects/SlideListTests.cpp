/*
 * Checks the two-line text of a slide row and the storing of the recent slides in an INI profile.
 */
#include "content/ProductContext.h"
#include "effects/SlideLists.h"
#include "support/Fixtures.h"

namespace {

TEST(SlideList, RowsGiveTheirSizeInWholeKilobytesOrMegabytes)
{
    // Sizes are cut, not rounded: 900,000 / 1024 is 878.9 and shows as 878KB.
    EXPECT_EQ(FormatSlideItemText(3, 900'000, "Local√", "/a/b/photo.jpg"), "3#878KB(Local√)\r\nphoto.jpg");
    EXPECT_EQ(FormatSlideItemText(0, 1'572'864, "Online≈", "sea.jpg.duv"), "0#1MB(Online≈)\r\nsea.jpg");
    EXPECT_EQ(FormatSlideItemPercent(1, 2048, 42, "x.png.duv"), "1#2KB(42%)\r\nx.png");
}

TEST(RecentSlides, AreReadToTheFirstMissingEntryAndStoredInOneWrite)
{
    // The count is far too large on purpose: reading must end at the absent File2, so File5 is not
    // reached.
    Profile profile = Profile::InIniFile(ScratchPath("recent.ini"));
    ASSERT_EQ(profile.WriteInt("Recent Slide List", "Count", 2'000'000'000), S_OK);
    ASSERT_EQ(profile.WriteString("Recent Slide List", "File0", "/p/a.jpg"), S_OK);
    ASSERT_EQ(profile.WriteString("Recent Slide List", "File1", "/p/b.png"), S_OK);
    ASSERT_EQ(profile.WriteString("Recent Slide List", "File5", "/p/stale.png"), S_OK);
    EXPECT_EQ(LoadRecentSlides(profile), QStringList({"/p/a.jpg", "/p/b.png"}));

    // Saving a shorter list must also remove the old entries, even File5 beyond the gap.
    ASSERT_EQ(SaveRecentSlides(profile, {"/p/c.gif"}), S_OK);
    const Profile reread = Profile::InIniFile(ScratchPath("recent.ini"));
    EXPECT_EQ(LoadRecentSlides(reread), QStringList({"/p/c.gif"}));
    EXPECT_EQ(reread.ReadString("Recent Slide List", "File5"), "");
    EXPECT_EQ(reread.ReadInt("Recent Slide List", "Count", -1), 1);
}

} // namespace
