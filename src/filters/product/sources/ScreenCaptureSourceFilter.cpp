#include "filters/product/sources/ScreenCaptureSourceFilter.h"

void CScreenCaptureSourceFilterPin::DrawFrame(Frame frame, REFERENCE_TIME)
{
    if (m_grab)
        m_grab(frame);
}
