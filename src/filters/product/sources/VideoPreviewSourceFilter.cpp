#include "filters/product/sources/VideoPreviewSourceFilter.h"

#include "content/ProductContext.h"
#include "content/camera/VirtualCamera.h"
#include "platform/graph/PictureCadence.h"

HRESULT CVideoPreviewSourceFilterPin::OnThreadCreate()
{
    m_frameIndex = 0;
    return CTimerPacedSourcePin::OnThreadCreate();
}

std::optional<REFERENCE_TIME> CVideoPreviewSourceFilterPin::TickGrid() const
{
    const std::optional<PictureCadence> cadence = CurrentPictureCadence();
    if (!cadence)
        return std::nullopt;
    return cadence->tick;
}

void CVideoPreviewSourceFilterPin::DrawFrame(Frame frame, REFERENCE_TIME tick)
{
    // The overlays are drawn for the tick that the recorder places the picture by, so that in a recording the lyric
    // line and the stage keep step with the sound as the picture does; the window shows the frame as it goes out,
    // right after that tick.
    m_host.MixFrame(frame);
    m_host.DrawOverlays(frame, tick);
    Product().FrameEffects.Apply(frame, frame, m_frameIndex++);
    WriteVirtualCameraFrame(frame);
    m_host.ProcessPreviewFrame(frame, tick);
    NudgeTicks(m_host.TickAdjustment());
}

bool CVideoPreviewSourceFilterPin::DrawBetweenTicks(Frame frame)
{
    if (Product().FrameEffects.Selected() || !m_host.DrawBetweenTicks(frame))
        return false;
    // Without an effect only the logo is blended, the same for every frame.
    Product().FrameEffects.Apply(frame, frame, m_frameIndex);
    return true;
}
