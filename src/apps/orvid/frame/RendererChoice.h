#pragma once

// Which way the film's picture takes for each choice of video renderer.

#include "platform/ui/UiString.h"
#include "settings/SettingValues.h"

enum class RendererRoad {
    Mixer,     ///< Into the mixer, whose picture the pane shows.
    OwnWindow, ///< The stock renderer's own window in the pane.
    Presenter, ///< A presenter that draws into the pane itself.
    Nowhere,   ///< A null renderer.
};

/// Whether this build has the renderer.
bool IsRendererAvailable(VideoRendererKind kind);
/// A renderer that does not exist plays by the mixer's road.
RendererRoad RoadOf(VideoRendererKind kind);

inline constexpr UiString kRendererMissingText{"Renderer unavailable; using the mixer", "渲染器不可用，改用混合器",
                                               "轉譯器無法使用，改用混合器"};
