/*
 * Runs a table of formats, durations and positions through ConversionProgressText and compares the
 * texts.
 */
#include "apps/orvid/dialogs/ConvertDlg.h"

#include <gtest/gtest.h>

TEST(ConvertDlg, TitleTellsHowFarTheWritingHasCome)
{
    struct Case {
        ConvertTimeFormat format;
        std::optional<int64_t> duration;
        int64_t position;
        const char* text;
    };
    // Counted in units of 100 ns: one hour of four gives 25.00%, and 1 h + 2 min + 3 s gives
    // 01:02:03. In bytes, 1536 / 1024 gives 1.50KB.
    const int64_t hour = 36'000'000'000;
    for (const Case& item : {
             Case{ConvertTimeFormat::MediaTime, 4 * hour, hour, "25.00%"},
             Case{ConvertTimeFormat::MediaTime, 0, hour, "Live"},
             // Without a duration, by the positions' format.
             Case{ConvertTimeFormat::MediaTime, std::nullopt, hour + 2 * 600'000'000 + 3 * 10'000'000, "01:02:03"},
             Case{ConvertTimeFormat::Bytes, std::nullopt, 1536, "1.50KB"},
             Case{ConvertTimeFormat::Other, std::nullopt, 1536, "Please Wait"},
         })
        EXPECT_EQ(ConversionProgressText(item.format, item.duration, item.position).toStdString(), item.text);
}
