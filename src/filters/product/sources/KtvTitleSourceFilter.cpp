#include "filters/product/sources/KtvTitleSourceFilter.h"

void CKtvTitleSourceFilterPin::DrawFrame(Frame frame, REFERENCE_TIME tick)
{
    for (int y = 0; y < frame.height; ++y)
        std::fill_n(frame.Row(y), frame.width * kFramePixelBytes, uint8_t(0));
    // The layer is seen in the mix of the preview's next frame, up to a tick after this one: its lyrics are drawn as
    // they stand then.
    if (Record().pKindData && m_draw)
        m_draw(frame, tick + TickPeriod());
}
