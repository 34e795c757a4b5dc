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
    m_host.ProcessPreviewFrame(frame);
}
