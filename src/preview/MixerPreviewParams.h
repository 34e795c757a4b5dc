#pragma once

#include "content/EffectSelection.h"

#include <atomic>
#include <cstdint>

class Effect3DParamTable;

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
    /// The constants that the post-processing shaders take; the program's own table when null.
    Effect3DParamTable* effectParams = nullptr;
};
