#pragma once

#include "subtitles/subpic/SubPicImpl.h"

#include <algorithm>
#include <cstdint>

/// A subtitle that shows a 4 x 4 square of one colour (0xAARRGGBB as the sub-picture takes it) at the top left for an
/// hour from the start: a picture of a known place and colour for tests of what draws subtitles.
class SquareSubtitle final : public ISubPicProviderImpl {
public:
    explicit SquareSubtitle(uint32_t colour) : ISubPicProviderImpl(&m_ownLock), m_colour(colour) {}

    SubPosition GetStartPosition(REFERENCE_TIME, double) override { return 1; }
    SubPosition GetNextPosition(SubPosition) override { return kNoSubPosition; }
    REFERENCE_TIME GetStart(SubPosition, double) override { return 0; }
    REFERENCE_TIME GetStop(SubPosition, double) override { return 3600 * kUnitsPerSecond; }
    bool IsAnimated(SubPosition) override { return false; }
    HRESULT Render(const SubPicBufferDesc& target, REFERENCE_TIME, double, QRect& bounds) override
    {
        bounds = {0, 0, kSide, kSide};
        for (int y = 0; y < kSide; ++y)
            std::fill_n(target.Row(y), kSide, m_colour);
        return S_OK;
    }

private:
    static constexpr int kSide = 4;
    const uint32_t m_colour;
    CCritSec m_ownLock;
};
