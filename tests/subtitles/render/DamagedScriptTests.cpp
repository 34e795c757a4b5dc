#include "Picture.h"
#include "support/Fixtures.h"
#include "support/Mutate.h"

#include <gtest/gtest.h>

TEST(DamagedScript, IsDrawnSafely)
{
    const std::string_view subRip = "1\n00:00:00,000 --> 00:00:02,000\n<b>Bold</b> <font size=+4 color=\"#ff8000\" "
                                    "outline-level=3 shadow-level=2>orange</font>\n<k t=1500>sung 歌词\n\n"
                                    "2\n00:00:00,500 --> 00:00:03,000\n{\\an8}<i>Above</i>\n";
    for (const Bytes& original : {FileContents(ALL_TAGS_SCRIPT), ToBytes(AsBytes(subRip))}) {
        uint32_t drawn = 0;
        for (uint32_t seed = 0; seed < VariantCount(20); ++seed) {
            const auto script = MakeScript();
            if (script->OpenFromMemory(Mutate(original, seed), kDefaultCharSet, "damaged"))
                drawn += Picture(*script, int(seed * 97 % 2000), {320, 180}).Area() > 0;
        }
        EXPECT_GT(drawn, 0u);
    }
}
