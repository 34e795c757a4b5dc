#include "Mix.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/MemAllocator.h"
#include "platform/graph/Seeking.h"
#include "platform/stock/StockFilters.h"
#include "platform/stock/video/VideoInterfaces.h"
#include "platform/stock/video/VideoWindow.h"
#include "support/Process.h"
#include "support/XServer.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <atomic>
#include <cstring>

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

/// Stands between a renderer and the mixer, and keeps the graph's position as the renderer hands over its first blue
/// picture, the moment that the renderer chose (a look at the mix from another thread sees it only later), and how far
/// ahead of its time the mixer then asked for it: that follows how long the mixer takes, which grows on a busy machine.
class HandOverWatch final : public CUnknown, public IVMRSurfaceAllocator9 {
public:
    HandOverWatch(IVMRSurfaceAllocator9& mixer, IMediaSeeking& seeking) : m_mixer(mixer), m_seeking(seeking) {}

    /// Puts it between the source's renderer and the mixer.
    static ComPtr<HandOverWatch> Between(const Mix::Source& source, IVMRSurfaceAllocator9& mixer)
    {
        auto watch = MakeCom<HandOverWatch>(mixer, *ComQuery<IMediaSeeking>(source.graph));
        for (const ComPtr<IBaseFilter>& filter : source.graph->EnumFilters())
            if (const auto renderer = ComQuery<IVMRSurfaceAllocatorNotify9>(filter))
                renderer->AdviseSurfaceAllocator(source.id, watch.Get());
        return watch;
    }

    /// Empty until the first blue picture has been handed over.
    std::optional<REFERENCE_TIME> BlueHandedAt() const
    {
        const REFERENCE_TIME at = m_blueAt;
        return at == kNotYet ? std::nullopt : std::optional(at);
    }
    /// The mixer's delay that the renderer had last been told before it handed that picture over.
    REFERENCE_TIME DelayForBlue() const { return m_delayForBlue; }

    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IVMRSurfaceAllocator9, IVMRImagePresenter9>(this, iid))
            return found;
        return CUnknown::NonDelegatingQueryInterface(iid);
    }
    HRESULT InitializeDevice(uintptr_t id, const ffmpeg::PictureFormat& format) override
    {
        return m_mixer.InitializeDevice(id, format);
    }
    HRESULT TerminateDevice(uintptr_t id) override { return m_mixer.TerminateDevice(id); }
    REFERENCE_TIME GetPresentationDelay(uintptr_t id) override
    {
        m_delay = m_mixer.GetPresentationDelay(id);
        return m_delay;
    }
    HRESULT PresentImage(uintptr_t id, const VideoFrame& frame) override
    {
        QRgb first = 0;
        std::memcpy(&first, frame.sample->Data().data(), sizeof first);
        if (m_blueAt == kNotYet && ColourDistance(first, 0xFF0000FF) <= 40) {
            m_delayForBlue = m_delay.load();
            m_blueAt = m_seeking.GetCurrentPosition().ValueOr(kNotYet);
        }
        return m_mixer.PresentImage(id, frame);
    }

private:
    static constexpr REFERENCE_TIME kNotYet = -1;

    IVMRSurfaceAllocator9& m_mixer;
    IMediaSeeking& m_seeking;
    std::atomic<REFERENCE_TIME> m_delay = 0;
    std::atomic<REFERENCE_TIME> m_delayForBlue = 0;
    std::atomic<REFERENCE_TIME> m_blueAt = kNotYet;
};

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

        // Zoomed past the window, only the middle of the picture shows.
        window->SetDestinationPosition({-50, -25, 200, 100});
        const QImage zoomed = owner.grab().toImage();
        for (const int x : {0, 50, 99}) {
            EXPECT_EQ(zoomed.pixel(x, 20), 0xFF000000) << x;
            EXPECT_EQ(zoomed.pixel(x, 30), 0xFF0000FF) << x;
        }

        // At its own size, partly outside the window.
        window->SetDestinationPosition({-4, 40, 16, 12});
        const QImage unscaled = owner.grab().toImage();
        EXPECT_EQ(unscaled.pixel(2, 45), 0xFF000000);
        EXPECT_EQ(unscaled.pixel(2, 47), 0xFF0000FF);
        EXPECT_EQ(unscaled.pixel(11, 49), 0xFF0000FF);
        EXPECT_EQ(unscaled.pixel(13, 47), 0xFF000000);
        EXPECT_EQ(unscaled.pixel(2, 39), 0xFF000000);
    }
    window->SetVisible(true);
    ComQuery<IMediaControl>(graph)->Stop();
    EXPECT_EQ(PlayToEnd(*graph), S_OK);
}

/// Where a window shows: offscreen, where the UI thread paints it, or on an X display, where the window's thread puts
/// its pictures to the server itself.
enum class Screen { Offscreen, OnX };

/// A window of 32 x 24 in a shown owner, and frames of one colour for it.
class ShownWindow {
public:
    explicit ShownWindow(Screen where)
        : m_display(where == Screen::OnX ? std::make_optional<XServer>(320, 240) : std::nullopt)
    {
        m_owner.resize(32, 24);
        m_window.SetOwner(&m_owner);
        m_owner.show();
    }

    VideoWindow& Window() { return m_window; }
    void Show(QRgb colour)
    {
        const std::vector<QRgb> pixels(16 * 12, colour);
        m_window.Show(
            {MakeSample({reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * sizeof(QRgb)}), m_format});
    }
    /// As the display shows it: on an X display, read back from the server.
    QRgb Shown(QPoint at = {16, 12})
    {
        if (!m_display)
            return m_owner.grab().toImage().pixel(at);
        return QGuiApplication::primaryScreen()
                   ->grabWindow(m_owner.winId(), at.x(), at.y(), 1, 1)
                   .toImage()
                   .pixel(0, 0) |
               0xFF000000;
    }

private:
    std::optional<XServer> m_display;
    int m_argumentCount = 0;
    const QApplication m_application{m_argumentCount, nullptr};
    QWidget m_owner;
    VideoWindow m_window;
    const ffmpeg::PictureFormat m_format = ffmpeg::PictureFormat{.aspect = {16, 12}}.As(MEDIASUBTYPE_RGB32, {16, 12});
};

class ShownVideoWindow : public testing::TestWithParam<Screen> {};

INSTANTIATE_TEST_SUITE_P(VideoRenderer, ShownVideoWindow, testing::Values(Screen::Offscreen, Screen::OnX),
                         [](const testing::TestParamInfo<Screen>& info) {
                             return info.param == Screen::OnX ? "OnX" : "Offscreen";
                         });

TEST_P(ShownVideoWindow, PaintsEachNewFrameOnItsOwnThread)
{
    ShownWindow shown(GetParam());
    // Offscreen the first the UI thread paints itself, since it has none; the next only the window's thread.
    for (const QRgb colour : {0xFFFF0000, 0xFF0000FF, 0xFF00FF00}) {
        shown.Show(colour);
        EXPECT_TRUE(Pump([&] { return shown.Shown() == colour; })) << std::hex << colour;
    }
}

TEST_P(ShownVideoWindow, HoldsAFrameUntilItsTimeAndTheFrameThatFollowsItToo)
{
    // A frame to be seen at a time is seen no sooner, and one without a time of its own that comes while the first is
    // held is not seen before it. The window holds a frame for at most 100 ms.
    constexpr REFERENCE_TIME kHold = 80 * kUnitsPerMillisecond;
    constexpr REFERENCE_TIME kPaintingAhead = 5 * kUnitsPerMillisecond;
    ShownWindow shown(GetParam());
    shown.Show(0xFFFF0000);
    ASSERT_TRUE(Pump([&] { return shown.Shown() == 0xFFFF0000; }));

    const REFERENCE_TIME seenAt = SteadyTime() + kHold;
    shown.Window().ShowNextAt(seenAt);
    shown.Show(0xFF0000FF);
    shown.Show(0xFF00FF00);
    std::optional<REFERENCE_TIME> changedAt;
    EXPECT_TRUE(Pump([&] {
        const QRgb now = shown.Shown();
        if (now != 0xFFFF0000 && !changedAt)
            changedAt = SteadyTime();
        return now == 0xFF00FF00;
    }));
    ASSERT_TRUE(changedAt);
    EXPECT_GE(*changedAt, seenAt - kPaintingAhead);
}

TEST(VideoRenderer, OnAnXDisplayTheWindowsThreadPutsThePictureItsBandsAndTheOverlay)
{
    ShownWindow shown(Screen::OnX);
    shown.Window().SetDestinationPosition({16, 0, 16, 24});
    QImage overlay(32, 24, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(Qt::transparent);
    overlay.setPixel(20, 4, 0xFFFFFFFF);
    shown.Window().SetOverlay(overlay);
    shown.Show(0xFF0000FF);
    EXPECT_TRUE(Pump([&] {
        return shown.Shown({24, 12}) == 0xFF0000FF && shown.Shown({8, 12}) == 0xFF000000 &&
               shown.Shown({20, 4}) == 0xFFFFFFFF;
    }));
    // A new overlay is put at once, over the picture that stands.
    overlay.fill(Qt::transparent);
    shown.Window().SetOverlay(overlay);
    EXPECT_TRUE(Pump([&] { return shown.Shown({20, 4}) == 0xFF0000FF; }));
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

    const ComPtr<HandOverWatch> watch = HandOverWatch::Between(source, *mix.session.Wizard());
    // S_FALSE while the renderer still waits for its first picture, as on a loaded machine.
    ASSERT_TRUE(Succeeded(source.Control()->Run()));
    EXPECT_TRUE(WaitUntil([&] { return ColourDistance(mix.Render().pixel(320, 180), 0xFF0000FF) <= 40; }, 10s));
    const std::optional<REFERENCE_TIME> handedAt = watch->BlueHandedAt();
    ASSERT_TRUE(handedAt);
    EXPECT_LT(*handedAt, kBlue);
    EXPECT_GE(*handedAt, kBlue - watch->DelayForBlue() - 10 * kUnitsPerMillisecond);
    source.Control()->Stop();
}
