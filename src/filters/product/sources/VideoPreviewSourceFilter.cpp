#include "filters/product/sources/VideoPreviewSourceFilter.h"

#include "content/ProductContext.h"
#include "content/camera/VirtualCamera.h"

HRESULT CVideoPreviewSourceFilterPin::OnThreadCreate()
{
    m_frameIndex = 0;
    return CTimerPacedSourcePin::OnThreadCreate();
}

void CVideoPreviewSourceFilterPin::DrawFrame(Frame frame, REFERENCE_TIME sentAt)
{
    m_host.MixFrame(frame);
    m_host.DrawOverlays(frame, sentAt);
    Product().FrameEffects.Apply(frame, frame, m_frameIndex++);
    WriteVirtualCameraFrame(frame);
    // The tick before the one it goes out at: the recorder places the picture by it, so that its being handed on a
    // little late or early moves nothing, and a tick that the preview missed is a known gap.
    m_host.ProcessPreviewFrame(frame, sentAt - RefDuration(FramePeriod(Record().fFrameRate)).count());
}
