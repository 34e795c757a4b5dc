#pragma once

#include "filters/product/sources/ProductSource.h"

#include <functional>

struct IScreenCaptureSourceFilter : IProductSourceFilter {
    static constexpr IID kIid = "AFD9890E-BF41-4053-86BF-6ECB2CDCB78F"_guid;
};

/// Grabs the capture area into a frame of the record's size, which keeps what it had when nothing is grabbed into it.
/// On the streaming thread.
using ScreenFrameGrabber = std::function<void(Frame frame)>;

/// The captured screen as a live source of the mix: a frame at each tick of the record's frame rate.
class CScreenCaptureSourceFilterPin final : public CTimerPacedSourcePin {
public:
    CScreenCaptureSourceFilterPin(CSource& filter, ScreenFrameGrabber grab)
        : CTimerPacedSourcePin(filter), m_grab(std::move(grab))
    {}

private:
    void DrawFrame(Frame frame, REFERENCE_TIME tick) override;

    const ScreenFrameGrabber m_grab;
};

class CScreenCaptureSourceFilter final
    : public CProductSourceFilter<IScreenCaptureSourceFilter, CScreenCaptureSourceFilterPin> {
public:
    static constexpr CLSID kClsid = "A742B393-AB34-4AEC-9A8C-C4D2D9176EF9"_guid;

    explicit CScreenCaptureSourceFilter(ScreenFrameGrabber grab) : CProductSourceFilter(kClsid, std::move(grab)) {}
};
