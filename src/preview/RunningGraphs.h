#pragma once

// The process's table of running graphs, where a debugger can find them by name.

#include "platform/graph/GraphInterfaces.h"

#include <QStringList>

/// Gives the entry's cookie, which is not 0. The table keeps the graph alive until the entry is revoked.
uint32_t RegisterGraphInRot(IFilterGraph& graph);
/// S_FALSE for 0, E_INVALIDARG for another cookie that is not in the table.
HRESULT RevokeGraphFromRot(uint32_t cookie);

QStringList RunningGraphNames();
