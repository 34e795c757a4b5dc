/*
 * Checks SelectFilePosition on a full table: a known file keeps its slot, while a new one takes
 * slot 0 with position 0, moving the rest down and dropping the last.
 */
#include "apps/orvid/frame/FilePositions.h"

#include <gtest/gtest.h>

TEST(FilePositions, KeepAKnownFileInPlaceAndPutANewOneFirst)
{
    std::array<FilePosition, kRememberedPositions> positions;
    for (int i = 0; i < kRememberedPositions; ++i)
        positions[size_t(i)] = {QString("/songs/%1.mp4").arg(i), i * 10};

    EXPECT_EQ(SelectFilePosition(positions, "/songs/7.mp4"), 7);
    EXPECT_EQ(positions[7].Position, 70);

    // Names match by case, so ".MP4" is a new file.
    EXPECT_EQ(SelectFilePosition(positions, "/songs/7.MP4"), 0);
    EXPECT_EQ(positions[0].File, "/songs/7.MP4");
    EXPECT_EQ(positions[0].Position, 0);
    EXPECT_EQ(positions[1].File, "/songs/0.mp4");
    EXPECT_EQ(positions.back().File, QString("/songs/%1.mp4").arg(kRememberedPositions - 2));
}
