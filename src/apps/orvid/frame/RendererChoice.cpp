/*
 * Decides how the picture of a chosen renderer reaches the screen, falling back to the mixer when
 * the renderer is not available.
 */
#include "apps/orvid/frame/RendererChoice.h"

#include "engine/presenters/DXRAllocatorPresenter.h"

bool IsRendererAvailable(VideoRendererKind kind)
{
    switch (kind) {
    case VideoRendererKind::OverlayMixer:
        return false;
    case VideoRendererKind::Dxr:
        return DSObjects::CDXRAllocatorPresenter::IsAvailable();
    default:
        return true;
    }
}

RendererRoad RoadOf(VideoRendererKind kind)
{
    // Checked before the switch, so an unavailable kind, such as OverlayMixer, ends at Mixer
    // instead of the OwnWindow default.
    if (kind == VideoRendererKind::Default || !IsRendererAvailable(kind))
        return RendererRoad::Mixer;
    switch (kind) {
    case VideoRendererKind::Vmr7Renderless:
    case VideoRendererKind::Vmr9Renderless:
    case VideoRendererKind::EvrCustom:
    case VideoRendererKind::Dxr:
        return RendererRoad::Presenter;
    case VideoRendererKind::NullAny:
    case VideoRendererKind::NullUncompressed:
        return RendererRoad::Nowhere;
    default:
        return RendererRoad::OwnWindow;
    }
}
