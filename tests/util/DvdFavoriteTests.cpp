/*
 * Writes a place on a DVD as one line of text and reads it back, then reads a list that holds
 * damaged lines. A line has the fields name, state and folder, parted by semicolons. Damage to the
 * state costs just the place, while a line without fields is left out.
 */
#include "platform/graph/DvdState.h"
#include "util/DvdFavorites.h"

#include <gmock/gmock.h>

TEST(DvdFavorites, PlaceSurvivesItsTextAndBadTextsOpenTheDiscAtItsStart)
{
    const auto place = MakeCom<CDvdState>(DvdStateFields{.discId = 0x1122334455667788,
                                                         .domain = DvdDomain::Title,
                                                         .title = 2,
                                                         .chapter = 3,
                                                         .timeMs = 4500,
                                                         .audioStream = 1,
                                                         .angle = 1});
    // The name loses its semicolon, which would end the field. The folder comes last and can keep
    // its own.
    const QString entry = FormatDvdFavorite("My; disc", place, "/media/films/VIDEO_TS;x");
    const std::optional<DvdFavorite> favorite = ParseDvdFavorite(entry);
    ASSERT_TRUE(favorite);
    EXPECT_EQ(favorite->name, "My disc");
    EXPECT_EQ(favorite->folder, "/media/films/VIDEO_TS;x");
    ASSERT_NE(favorite->state, nullptr);
    // The cast to a reference throws if the state is of another class.
    const DvdStateFields fields = dynamic_cast<CDvdState&>(*favorite->state).Fields();
    EXPECT_EQ(fields.discId, 0x1122334455667788u);
    EXPECT_EQ(std::tuple(fields.title, fields.chapter, fields.timeMs, fields.audioStream), std::tuple(2, 3, 4500u, 1));

    EXPECT_EQ(FormatDvdFavorite("Start", nullptr, "/d"), "Start;0;/d");
    // Four lines give three favourites: "no fields" is dropped, and "ABCD" is no valid state, so
    // that entry keeps its folder with a null state.
    const std::vector<DvdFavorite> list = ParseDvdFavorites({"Start;0;/d", "no fields", "Broken;ABCD;/e", entry});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].state, nullptr);
    EXPECT_EQ(list[1].state, nullptr);
    EXPECT_EQ(list[1].folder, "/e");
    EXPECT_NE(list[2].state, nullptr);
}
