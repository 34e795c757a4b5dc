#include "filters/product/sources/KtvTitleSourceFilter.h"

#include "platform/graph/PictureCadence.h"

void CKtvTitleSourceFilterPin::DrawFrame(Frame frame, REFERENCE_TIME tick)
{
    for (int y = 0; y < frame.height; ++y)
        std::fill_n(frame.Row(y), frame.width * kFramePixelBytes, uint8_t(0));
    if (Record().pKindData && m_draw)
        m_draw(frame, tick);
}

std::optional<REFERENCE_TIME> CKtvTitleSourceFilterPin::TickGrid() const
{
    const std::optional<PictureCadence> cadence = CurrentPictureCadence();
    if (!cadence || cadence->period <= 0)
        return std::nullopt;
    return cadence->tick + cadence->period / 2;
}
