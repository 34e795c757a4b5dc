/*
 * Checks how subtitle pictures are sized, placed, blended and queued, all in memory.
 * SquareProvider plays the subtitle renderer with three fixed squares and counts how often it has
 * to draw. Presenter puts the presenter's base class on memory surfaces, notes its repaints and
 * returns the frame it has blended. The queue test drives CSubPicQueue directly and waits with
 * Eventually for pictures that are rendered in the queue's own time.
 */
#include "subtitles/subpic/MemSubPic.h"
#include "subtitles/subpic/SubPicAllocatorPresenter.h"
#include "subtitles/subpic/SubPicQueue.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

constexpr REFERENCE_TIME kSecond = kUnitsPerSecond;

/// Shows a half-transparent grey square in the corner from 1 to 3, 4 to 6 and 7 to 9 seconds.
class SquareProvider : public ISubPicProviderImpl {
public:
    SquareProvider() : ISubPicProviderImpl(&m_ownLock) {}

    // Position 0 stands for no further square. From 3 to 4 seconds the division gives 1 and the
    // result is 2, the square still to come; from 9 seconds on it is 0.
    SubPosition GetStartPosition(REFERENCE_TIME time, double) override { return GetNextPosition(time / kSecond / 3); }
    SubPosition GetNextPosition(SubPosition position) override { return position < 3 ? position + 1 : 0; }
    REFERENCE_TIME GetStart(SubPosition position, double) override { return (3 * position - 2) * kSecond; }
    REFERENCE_TIME GetStop(SubPosition position, double) override { return 3 * position * kSecond; }
    bool IsAnimated(SubPosition) override { return false; }
    HRESULT Render(const SubPicBufferDesc& target, REFERENCE_TIME, double, QRect& bounds) override
    {
        bounds = {0, 0, 2, 2};
        for (int y = 0; y < 2; ++y)
            std::fill_n(target.Row(y), 2, 0x80404040);
        ++renders;
        return S_OK;
    }

    std::atomic<int> renders = 0;

private:
    CCritSec m_ownLock;
};

struct Presenter : ISubPicAllocatorPresenterImpl {
    Presenter() : ISubPicAllocatorPresenterImpl({})
    {
        // The temporary pointer lets go at the end of the statement, so the presenter has to hold
        // the allocator itself.
        CreateSubPicQueue(*MakeCom<CMemSubPicAllocator>(QSize(8, 8)), 0);
    }
    Result<ComPtr<IUnknown>> CreateRenderer() override { return Failure{E_FAIL}; }
    bool Paint(bool all) override
    {
        paints.push_back(all);
        return true;
    }
    using ISubPicAllocatorPresenterImpl::CreateSubPicQueue;
    using ISubPicAllocatorPresenterImpl::TransformRect;

    std::vector<uint32_t> WhiteFrameAt(REFERENCE_TIME time, int side)
    {
        std::vector<uint32_t> pixels(size_t(side * side), 0xFFFFFFFF);
        const SubPicBufferDesc frame{side, side, side * 4, reinterpret_cast<uint8_t*>(pixels.data()), {}};
        // The time comes first, as it decides which picture is blended into the frame.
        SetTime(time);
        AlphaBltSubPic({side, side}, &frame);
        return pixels;
    }

    std::vector<bool> paints;
};

// The condition is asked once more after the loop, so it must stay true and not just hold for a
// moment.
bool Eventually(const std::function<bool()>& condition)
{
    const int64_t limit = SteadyMilliseconds() + 30'000;
    while (!condition() && SteadyMilliseconds() < limit)
        std::this_thread::yield();
    return condition();
}

} // namespace

TEST(SubPic, FitsItsSurfaceAndMapsToTheOutput)
{
    CMemSubPic picture({720, 480});
    picture.SetSize({1440, 1200}, {0, 100, 1440, 1000});
    // The height is the tighter side: 480 / 1200 = 0.4 turns 1440 x 1200 into 576 x 480, and the
    // video's top from 100 into 40.
    EXPECT_EQ(picture.GetDesc().Bounds(), QRect(0, 0, 576, 480));
    EXPECT_EQ(picture.GetDesc().videoRect, QRect(0, 40, 576, 400));
    picture.SetSize({720, 480}, {});
    picture.SetDirtyRect({10, 20, 100, 50});
    // The dirty rectangle comes in by a pixel on each side, to 98 x 48 at 11,21, and is then
    // doubled.
    EXPECT_EQ(picture.GetBlitRects({1440, 960})->destination, QRect(22, 42, 196, 96));
}

TEST(SubPicPresenter, BlendsTheDelayedSubtitleUpToTheEdgeAndStretched)
{
    SquareProvider provider;
    Presenter presenter;
    presenter.SetSubPicProvider(&provider);
    // With this delay time 0 shows what belongs to 1.5 s, inside the first square, and 2 s what
    // belongs to 3.5 s, between two.
    presenter.SetSubtitleDelay(-1500);
    for (const int side : {8, 16}) {
        const std::vector<uint32_t> frame = presenter.WhiteFrameAt(0, side);
        // The square adds its 0x40 to half of the white below, about 0x80.
        EXPECT_EQ(frame[0], 0xFFC0C0C0);
        EXPECT_EQ(std::ranges::count(frame, 0xFFC0C0C0), side * side / 16);
    }
    EXPECT_EQ(provider.renders, 1);
    EXPECT_EQ(presenter.WhiteFrameAt(2 * kSecond, 8)[0], 0xFFFFFFFF);
}

TEST(SubPicPresenter, RedrawsForANewShapeAndTellsItToANewAllocator)
{
    SquareProvider provider;
    Presenter presenter;
    presenter.SetSubPicProvider(&provider);
    const QRect video(0, 1, 8, 2);
    for (const int left : {0, 0, 50}) {
        presenter.SetPosition({left, 0, 8, 4}, video);
        presenter.WhiteFrameAt(kSecond, 8);
    }
    // The first position repaints with true, the same one again does nothing, and a mere move
    // repaints with false and needs no new rendering.
    EXPECT_EQ(presenter.paints, (std::vector{true, false}));
    EXPECT_EQ(provider.renders, 1);

    const auto allocator = MakeCom<CMemSubPicAllocator>(QSize(16, 16));
    presenter.CreateSubPicQueue(*allocator, 0);
    const SubPicBufferDesc buffer = allocator->GetStaticSubPic()->GetDesc();
    EXPECT_EQ(buffer.Bounds(), QRect(0, 0, 8, 4));
    EXPECT_EQ(buffer.videoRect, video);
}

TEST(SubPicPresenter, TurnsTheVideoAboutItsCentre)
{
    constexpr float kQuarter = std::numbers::pi_v<float> / 2;
    // Where the top left corner goes. The viewer is 76 away, so a depth of 15 or 20 scales by 76/106 or 76/116.
    const std::pair<Vector3, QPointF> cases[] = {
        {{0, 0, 0}, {80, 85}},
        {{0, 0, kQuarter}, {85, 120}},
        {{kQuarter, 0, 0}, {100 - 20 * 76 / 106.0, 100}},
        {{0, kQuarter, 0}, {100, 100 - 15 * 76 / 116.0}},
    };
    Presenter presenter;
    for (const auto& [angles, expected] : cases) {
        // The angles replace the former ones. Depth counts twice in the distance: 76 + 2 x 15 =
        // 106.
        presenter.SetVideoAngle(angles);
        const Vector3 corner = presenter.TransformRect({80, 85, 40, 30})[0];
        EXPECT_NEAR(corner.x, expected.x(), 0.01);
        EXPECT_NEAR(corner.y, expected.y(), 0.01);
    }
}

TEST(SubPicQueue, RendersAheadAndKeepsTheEarliestInvalidation)
{
    SquareProvider provider;
    // Provider and allocator are declared before the queue that uses them, so that they outlive
    // it.
    CMemSubPicAllocator allocator({8, 8});
    CSubPicQueue queue(2, allocator);
    queue.SetSubPicProvider(&provider);
    // There is room for two pictures, here up to 6 s. At 3 s the first has ended and makes way for
    // the one up to 9 s.
    ASSERT_TRUE(Eventually([&] { return queue.GetQueueStats().stop == 6 * kSecond; }));
    queue.SetTime(3 * kSecond);
    ASSERT_TRUE(Eventually([&] { return queue.GetQueueStats().stop == 9 * kSecond; }));
    EXPECT_FALSE(queue.LookupSubPic(2 * kSecond));
    {
        // The lock keeps the queue from rendering between the two calls. If the later time won,
        // the picture from 4 s would still end at 6.
        const LockedProvider stalled(&provider);
        queue.Invalidate(5 * kSecond);
        queue.Invalidate(8 * kSecond);
    }
    EXPECT_TRUE(Eventually([&] { return queue.GetSubPicStats(0) == SubPicInterval{4 * kSecond, 5 * kSecond}; }));
    queue.SetTime(0);
    EXPECT_TRUE(Eventually([&] { return bool(queue.LookupSubPic(2 * kSecond)); }));
}
