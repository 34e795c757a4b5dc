#pragma once

#include "settings/History.h"

#include <array>

/// The entry of the file in the remembered positions: the one it has, or else a new first entry at the start of the
/// file, for which the oldest entry goes. Names are compared exactly.
int SelectFilePosition(std::array<FilePosition, kRememberedPositions>& positions, const QString& file);
