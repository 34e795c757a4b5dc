#pragma once

#include "platform/base/Color.h"

#include <atomic>

/// The shape that a main picture is given in the output. The numbers are stored.
enum class AspectMode {
    Output,
    Source,
    Ratio2x4,
    Ratio3x4,
    Ratio4x4,
    Ratio5x4,
    Ratio4x3,
    Ratio16x11,
    Ratio16x10,
    Ratio16x9,
    Ratio16x8,
};

/// Why the main picture is captured.
enum class CaptureReason {
    None, ///< Nobody asked: it is the first picture that is not dark.
    MarkPoint,
    UpdateThumbnail,
};

/// What the user has chosen for the mixed picture. The panes write it; the mixer reads it for every frame.
struct EffectSelection {
    static constexpr COLORREF kNoColourAdjust = MakeColorRef(255, 255, 255);

    /// Multiplies the colours of the layers.
    std::atomic<COLORREF> colourAdjust = kNoColourAdjust;
    /// 1 to 6; anything else is none.
    std::atomic<int> karaokeScene = 0;
    /// The karaoke pane's choice, which each song takes up: 0 none, 1 to 6 a scene, 7 any of them at random.
    std::atomic<int> karaokeSceneChoice = 0;
    /// 1 to 45; 0 is none.
    std::atomic<int> postProcessingKind = 0;
    /// The mixer takes the request away when it serves it.
    std::atomic<CaptureReason> captureRequest = CaptureReason::None;
    /// Whether each frame starts from the background colour, or else from the frame before.
    std::atomic<bool> clear = true;
    /// The preview scale. At 1 the main picture is fitted as `aspectMode` says.
    std::atomic<float> zoom = 1.0f;
    std::atomic<AspectMode> aspectMode = AspectMode::Output;
};
