#pragma once

// What the user is told when a file does not render.

#include "engine/GraphBuilder2.h"

#include <QString>

/// The failure's text, followed by what stopped the render as the graph saw it: no source filter loaded the file,
/// nothing took the source's data, or no decoder took the named streams.
QString RenderFailureText(HRESULT result, IGraphBuilder2& graph);

/// What a file that played in part left out: the streams for which the last render found no decoder, such as "Some
/// streams could not be rendered: no decoder for audio 0x2000". Empty when every stream found its way.
QString FailedPinsText(IGraphBuilder2& graph);
