#include "Mix.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/Seeking.h"
#include "platform/stock/StockFilters.h"
#include "support/Process.h"

#include <QApplication>
#include <QWidget>

using namespace std::chrono_literals;

namespace {

std::optional<GraphEvent> WaitForEvent(IFilterGraph& graph, GraphEventCode code)
{
    std::optional<GraphEvent> event;
    while ((event = ComQuery<IMediaEventEx>(&graph)->GetEvent(30s)) && event->code != code)
        continue;
    return event;
}

/// Its lower half is red in the first frame and blue in the second; its upper half is black.
Clip HalfColoured()
{
    Clip clip = Clip::Plain(0x00FF0000);
    clip.frames.push_back(Clip::Plain(0x000000FF).frames[0]);
    for (Bytes& frame : clip.frames)
        std::fill(frame.begin() + ptrdiff_t(frame.size() / 2), frame.end(), 0);
    return clip;
}

} // namespace

TEST(VideoRenderer, RenderlessGivesItsGraphSizeImageAndSteps)
{
    Mix mix;
    const Mix::Source source = mix.Attach(mix.Record(SourceKind::Player), HalfColoured());
    const auto video = ComQuery<IBasicVideo>(source.graph);
    EXPECT_EQ(video->GetVideoSize().ValueOr({}), QSize(16, 12));
    EXPECT_FALSE(video->GetCurrentImage());

    source.Control()->Pause();
    const std::optional<GraphEvent> sized = WaitForEvent(*source.graph, EC_VIDEO_SIZE_CHANGED);
    ASSERT_TRUE(sized);
    EXPECT_EQ(QSize(int(sized->param1), int(sized->param2)), QSize(16, 12));
    ASSERT_TRUE(source.Control()->GetState(30s).settled);
    EXPECT_EQ(mix.Render().pixel(320, 350), 0xFFFF0000);

    ASSERT_EQ(ComQuery<IVideoFrameStep>(source.graph)->Step(1), S_OK);
    ASSERT_TRUE(WaitForEvent(*source.graph, EC_STEP_COMPLETE));
    const Bytes image = video->GetCurrentImage().ValueOr({});
    ASSERT_EQ(image.size(), sizeof(BITMAPINFOHEADER) + 16 * 12 * 4);
    EXPECT_EQ(ToBytes(ByteSpan(image).subspan(sizeof(BITMAPINFOHEADER), 3)), Bytes({255, 0, 0}));
}

TEST(VideoRenderer, WindowedPaintsInItsOwnerAndNowhereElse)
{
    int argumentCount = 0;
    const QApplication application(argumentCount, nullptr);
    RegisterStockFilters();
    const auto graph = MakeCom<CFilterGraph>();
    const auto source = HalfColoured().MakeSource();
    graph->AddFilter(*source, "Clip");
    ASSERT_EQ(graph->Render(source->Output()), S_OK);
    ASSERT_EQ(PlayToEnd(*graph), S_OK);
    EXPECT_TRUE(QApplication::allWidgets().empty());

    const auto window = ComQuery<IVideoWindow>(graph->FindFilterByName("Video Renderer"));
    {
        QWidget owner;
        owner.resize(100, 50); // So small that Qt paints it without threads, which the sanitizer cannot follow.
        window->SetOwner(&owner);
        window->SetDestinationPosition({50, 0, 50, 50});
        const QImage shown = owner.grab().toImage();
        EXPECT_EQ(shown.pixel(75, 45), 0xFF0000FF);
        EXPECT_EQ(shown.pixel(75, 5), 0xFF000000);
        EXPECT_EQ(shown.pixel(25, 45), 0xFF000000);
    }
    window->SetVisible(true);
    ComQuery<IMediaControl>(graph)->Stop();
    EXPECT_EQ(PlayToEnd(*graph), S_OK);
}

TEST(VideoRenderer, RenderlessHandsEachPictureToTheMixerAheadOfItsTime)
{
    Mix mix;
    // Red until 520 ms, then blue.
    Clip clip = Clip::Plain(0x00FF0000, 13);
    clip.frames.push_back(Clip::Plain(0x000000FF).frames[0]);
    constexpr REFERENCE_TIME kBlue = 520 * kUnitsPerMillisecond;
    const Mix::Source source = mix.Attach(mix.Record(SourceKind::Player), clip);
    const REFERENCE_TIME delay = mix.Engine().PresentationDelay();
    EXPECT_GE(delay, 20 * kUnitsPerMillisecond) << "half a frame of the mixer's 25 a second, at least";

    const auto seeking = ComQuery<IMediaSeeking>(source.graph);
    ASSERT_EQ(source.Control()->Run(), S_OK);
    std::optional<REFERENCE_TIME> mixedAt;
    EXPECT_TRUE(WaitUntil(
        [&] {
            if (ColourDistance(mix.Render().pixel(320, 180), 0xFF0000FF) > 40)
                return false;
            mixedAt = seeking->GetCurrentPosition().ValueOr(kBlue);
            return true;
        },
        10s));
    ASSERT_TRUE(mixedAt);
    EXPECT_LT(*mixedAt, kBlue);
    EXPECT_GE(*mixedAt, kBlue - delay - 10 * kUnitsPerMillisecond);
    source.Control()->Stop();
}
