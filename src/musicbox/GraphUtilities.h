#pragma once

// Small helpers for the graphs of the music player, the main window, the effect panels and the preview.

#include "platform/graph/GraphInterfaces.h"

/// The first filter of the graph that chooses among streams: the splitters that are known to, then our audio switcher.
/// Null for a null graph or when there is none.
ComPtr<IBaseFilter> FindStreamSelectFilter(IFilterGraph* graph);
/// S_OK when one of its pins is connected, E_FAIL when none is, E_UNEXPECTED for a null filter.
HRESULT FilterHasConnectedPin(IBaseFilter* filter);
/// Removes every filter that has no connected pin.
void RemoveUnconnectedFilters(IFilterGraph* graph);
/// Traces the connected filters, one line each.
void DumpGraphFilters(IFilterGraph* graph);
/// For an extension with its dot, in any case.
bool IsAudioFileExtension(const QString& extension);
/// Puts the registered sound plug-ins, the vocal remover among them, between each decoder and the audio switcher.
void InsertSoundPlugins(IFilterGraph& graph);
