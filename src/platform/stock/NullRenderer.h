#pragma once

#include "platform/graph/BaseRenderer.h"
#include "platform/graph/ClassIds.h"

/// The null renderer: takes any stream at the clock's pace and throws it away.
class CDiscardingRenderer final : public CBaseRenderer {
public:
    CDiscardingRenderer() : CBaseRenderer(CLSID_NullRenderer) {}

private:
    HRESULT CheckMediaType(const CMediaType&) override { return S_OK; }
    HRESULT DoRenderSample(IMediaSample&) override { return S_OK; }
};
