#include "filters/product/sources/KtvTitleSourceFilter.h"

void CKtvTitleSourceFilterPin::DrawFrame(Frame frame, REFERENCE_TIME tick)
{
    for (int y = 0; y < frame.height; ++y)
        std::fill_n(frame.Row(y), frame.width * kFramePixelBytes, uint8_t(0));
    if (Record().pKindData && m_draw)
        m_draw(frame, tick);
}
