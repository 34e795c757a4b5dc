#pragma once

#include "content/EffectSelection.h"

#include <atomic>
#include <cstdint>

/// Names a source while it is attached to the mixer. Never 0, and never used again.
using SourceId = uintptr_t;

/// The mixer's output. It outlives the session that it is given to.
struct MixerPreviewParams {
    int width = 0;
    int height = 0;
    float frameRate = 0;
    EffectSelection* effects = nullptr;
    /// The resource of the post-processing shader, or 0.
    std::atomic<int> postProcessingId = 0;
};
