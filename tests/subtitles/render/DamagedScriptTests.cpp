/*
 * Corrupts subtitle scripts seed by seed, opens each variant and draws one entry halfway through
 * its time. A crash while parsing or drawing ends the run by itself, so the single assertion only
 * makes sure that the loop did not pass by drawing nothing at all.
 */
#include "Picture.h"
#include "subtitles/text/Samples.h"
#include "subtitles/text/SubtitleMessages.h"
#include "support/Fixtures.h"
#include "support/Mutate.h"

namespace {

void DrawDamagedVariants(const char* name, ByteSpan original)
{
    SetSubtitleMessages({[](auto&) {}, [](auto&, auto&) { return false; }});
    uint32_t drawn = 0;
    for (uint32_t seed = 0; seed < VariantCount(20); ++seed) {
        const auto script = MakeScript();
        // Damage may leave a script that does not open or has no entries. Skipping it also keeps
        // the modulo below from dividing by zero.
        if (!script->OpenFromMemory(Mutate(original, seed), kDefaultCharSet, name) || script->entries.empty())
            continue;
        const int entry = int(seed % script->entries.size());
        const int time = std::midpoint(script->EntryStartTime(entry, 25), script->EntryEndTime(entry, 25));
        drawn += Picture(*script, time, {320, 180}).Area() > 0;
    }
    EXPECT_GT(drawn, 0u) << name;
}

} // namespace

TEST(DamagedScript, OfEveryFormatIsDrawnSafely)
{
    for (const Sample& sample : Samples())
        DrawDamagedVariants(sample.name, AsBytes(sample.text));
}

TEST(DamagedScript, WithEveryTagIsDrawnSafely)
{
    DrawDamagedVariants("override tags", FileContents(ALL_TAGS_SCRIPT));
    DrawDamagedVariants("markup", AsBytes(std::string_view(
                                      "1\n00:00:00,000 --> 00:00:02,000\n<b>Bold</b> <font size=+4 color=\"#ff8000\" "
                                      "outline-level=3 shadow-level=2>orange</font>\n<k t=1500>sung 歌词\n")));
}
