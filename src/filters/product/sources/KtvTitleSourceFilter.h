#pragma once

#include "filters/product/sources/ProductSource.h"

#include <functional>

struct IKtvTitleSourceFilter : IProductSourceFilter {
    static constexpr IID kIid = "0BC9634C-BA50-4848-BE51-B763FCF154DB"_guid;
};

/// Draws the song's lyrics into a frame that is otherwise transparent, for the tick at the steady time `tick`; the
/// drawer knows when the mix that takes the layer is seen. On the streaming thread.
using LyricLayerDrawer = std::function<void(Frame frame, REFERENCE_TIME tick)>;

/// A layer of the mix that shows the lyrics of the song being sung, drawn anew for every frame.
class CKtvTitleSourceFilterPin final : public CTimerPacedSourcePin {
public:
    CKtvTitleSourceFilterPin(CSource& filter, LyricLayerDrawer draw)
        : CTimerPacedSourcePin(filter), m_draw(std::move(draw))
    {}

private:
    void DrawFrame(Frame frame, REFERENCE_TIME tick) override;
    /// Half-way between the preview's ticks, so that each layer is ready well before the one mix that takes it.
    std::optional<REFERENCE_TIME> TickGrid() const override;

    const LyricLayerDrawer m_draw;
};

class CKtvTitleSourceFilter final : public CProductSourceFilter<IKtvTitleSourceFilter, CKtvTitleSourceFilterPin> {
public:
    static constexpr CLSID kClsid = "971E04D6-F062-417E-9F68-7D9A5CBAE3BE"_guid;

    explicit CKtvTitleSourceFilter(LyricLayerDrawer draw) : CProductSourceFilter(kClsid, std::move(draw)) {}
};
