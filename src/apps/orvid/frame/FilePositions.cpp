/*
 * A hit returns the index and leaves the entry in its place; a miss moves the entries back one
 * slot before the front is overwritten.
 */
#include "apps/orvid/frame/FilePositions.h"

int SelectFilePosition(std::array<FilePosition, kRememberedPositions>& positions, const QString& file)
{
    const auto known = std::ranges::find(positions, file, &FilePosition::File);
    if (known != positions.end())
        return int(known - positions.begin());
    std::shift_right(positions.begin(), positions.end(), 1);
    positions.front() = {file, 0};
    return 0;
}
