#pragma once

// What the user is told when a file does not render.

#include "engine/GraphBuilder2.h"

#include <QString>

/// The failure's text, followed by what stopped the render as the graph saw it: no source filter loaded the file,
/// nothing took the source's data, or no decoder took the named streams.
QString RenderFailureText(HRESULT result, IGraphBuilder2& graph);
