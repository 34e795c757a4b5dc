#pragma once

// The stages that the pipeline builder makes for conversions and exact resampling ratios.

#include "pixmap/PixPipeline.h"

#include <memory>

/// The exact ratios of 8-bit rows that linear resampling takes without filter tables.
enum class PixFixedRatio { Down2, Down4, Up2, Up4 };

/// A stage over one 8-bit plane; it asks its source for the rows it reads.
std::unique_ptr<PixRowStage> PixCreateFixedResampleStage(PixAxis axis, PixFixedRatio ratio, PixRowInput source);
