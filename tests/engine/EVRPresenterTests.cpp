// The EVR presenter over the stock enhanced renderer: its samples, its render thread against the graph's clock, frame
// steps, seeks and the end of the stream; and rounds of films with it and the VMR-7 presenter that leave nothing
// behind.
#include "engine/FGManagerKinds.h"
#include "engine/FrameTapSink.h"
#include "engine/PresenterRounds.h"
#include "engine/presenters/EVRAllocatorPresenter.h"
#include "engine/presenters/RendererPinHooks.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/graph/MemAllocator.h"
#include "platform/graph/Seeking.h"
#include "platform/stock/StockFilters.h"
#include "platform/stock/video/EnhancedVideoRenderer.h"
#include "platform/stock/video/MixerBitmap.h"
#include "settings/Settings.h"
#include "support/Fixtures.h"
#include "support/OffscreenApplication.h"
#include "support/Process.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace DSObjects;
using namespace std::chrono_literals;

namespace {

class EVRPresenter : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureOffscreenApplication<QGuiApplication>();
        RegisterStockFilters();
    }

    static void Set(SurfaceUsage usage, int buffers)
    {
        CurrentSettings().APSurfaceUsage = usage;
        CurrentSettings().EVRBuffers = buffers;
        CurrentSettings().DSVidRen = VideoRendererKind::EvrCustom;
        PublishSettings();
    }

    /// A film of `seconds` at 25 frames a second whose frame number is written in its picture.
    static QString Film(const char* name, int seconds)
    {
        return FfmpegFixture(name, QString("-f lavfi -i testsrc2=s=160x120:r=25:d=%1 -c:v libx264 -g 25").arg(seconds));
    }

    struct Playing {
        ComPtr<CFGManagerPlayer> graph;
        ComPtr<CEVRAllocatorPresenter> presenter;
        ComPtr<IMediaControl> control;
        ComPtr<IMediaSeeking> seeking;
        ComPtr<IMediaEventEx> events;
    };

    static Playing Open(const QString& film)
    {
        Playing playing;
        playing.graph = MakeCom<CFGManagerPlayer>();
        EXPECT_EQ(playing.graph->RenderFile(film), S_OK);
        playing.presenter =
            ComQuery<CEVRAllocatorPresenter>(playing.graph->FindRetained<ISubPicAllocatorPresenter>().Get());
        playing.control = ComQuery<IMediaControl>(playing.graph.Get());
        playing.seeking = ComQuery<IMediaSeeking>(playing.graph.Get());
        playing.events = ComQuery<IMediaEventEx>(playing.graph.Get());
        if (playing.presenter)
            playing.presenter->SetPosition(QRect(0, 0, 160, 120), QRect(0, 0, 160, 120));
        return playing;
    }

    /// Waits for an event of that code, dropping the others.
    static std::optional<GraphEvent> WaitFor(IMediaEventEx& events, GraphEventCode code, std::chrono::milliseconds time)
    {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            if (std::optional<GraphEvent> event = events.GetEvent(50ms); event && event->code == code)
                return event;
        }
        return std::nullopt;
    }
};

TEST_F(EVRPresenter, SamplesFollowSurfaceUsageAndBuffers)
{
    const struct {
        SurfaceUsage usage;
        int buffers;
        int samples;
    } cases[] = {
        {SurfaceUsage::Texture3D, 0, 1},  {SurfaceUsage::Texture3D, 30, 20}, {SurfaceUsage::Texture3D, 4, 4},
        {SurfaceUsage::Texture2D, 10, 1}, {SurfaceUsage::Offscreen, 10, 1},
    };
    for (const auto& row : cases) {
        Set(row.usage, row.buffers);
        HRESULT result = E_FAIL;
        const auto presenter = MakeCom<CEVRAllocatorPresenter>(nullptr, result);
        ASSERT_EQ(result, S_OK);
        EXPECT_EQ(presenter->SampleCount(), row.samples) << int(row.usage) << " " << row.buffers;
    }
    EXPECT_FALSE(CreateEVRAllocatorPresenter(GUID_NULL, nullptr));
}

// With one sample (the default surface usage) the frames are shown, where a reserve of one would hold them all back;
// and with five the render thread keeps pace with the clock.
TEST_F(EVRPresenter, FilmPlaysToItsEndWithOneSampleOrFive)
{
    for (const auto& [usage, buffers] :
         {std::pair(SurfaceUsage::Texture2D, 5), std::pair(SurfaceUsage::Texture3D, 5)}) {
        Set(usage, buffers);
        Playing playing = Open(Film("evr two seconds.mkv", 2));
        ASSERT_TRUE(playing.presenter);
        EXPECT_EQ(playing.presenter->GetCurrentMediaType().ValueOr({}).subtype, MEDIASUBTYPE_RGB32);
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(Succeeded(playing.control->Run()));
        ASSERT_EQ(playing.events->WaitForCompletion(10000ms), S_OK);
        const auto took = std::chrono::steady_clock::now() - started;
        // Shown at their times: two seconds of film take about two seconds, and most frames are drawn.
        EXPECT_GE(took, 1800ms);
        EXPECT_LE(took, 4000ms);
        EXPECT_GE(playing.presenter->FramesDrawn(), 40) << int(usage);
        // The snapshot is the picture on show: the bitmap's rows are bottom-up, the pane's top-down.
        const Result<std::vector<uint8_t>> dib = playing.presenter->GetDIB();
        const QImage shown = playing.presenter->Presented();
        ASSERT_TRUE(dib);
        ASSERT_EQ(shown.size(), QSize(160, 120));
        ASSERT_EQ(dib->size(), 40u + 160u * 120u * 4u);
        for (const QPoint at : {QPoint(0, 0), QPoint(80, 60), QPoint(159, 119)}) {
            const uint8_t* pixel = dib->data() + 40 + (size_t(119 - at.y()) * 160 + size_t(at.x())) * 4;
            EXPECT_EQ(shown.pixel(at) & 0xFFFFFF, uint32_t(pixel[2] << 16 | pixel[1] << 8 | pixel[0]))
                << at.x() << "," << at.y();
        }
        playing.control->Stop();
    }
}

// The pictures that the render thread shows also reach the mixer's slot for the film, in their order, each a copy
// that outlives the mixer's own picture.
TEST_F(EVRPresenter, ShownPicturesAlsoReachTheFilmsSlot)
{
    Set(SurfaceUsage::Texture3D, 4);
    // Grey, so that the chroma's upsampling, which the device and the processor do apart, plays no part.
    Playing playing = Open(FfmpegFixture("evr grey two seconds.mkv", "-f lavfi -i testsrc2=s=160x120:r=25:d=2 -vf "
                                                                     "format=gray,format=yuv420p -c:v libx264 -g 25"));
    ASSERT_TRUE(playing.presenter);
    const auto sink = MakeCom<FrameTapSink>();
    playing.presenter->SetFrameTap(sink, 7);
    ASSERT_TRUE(Succeeded(playing.control->Run()));
    ASSERT_EQ(playing.events->WaitForCompletion(10000ms), S_OK);
    playing.control->Stop();
    EXPECT_GE(sink->Pictures(), 40);
    EXPECT_EQ(sink->Pictures(), playing.presenter->FramesDrawn());
    EXPECT_EQ(sink->Formats(), 1);
    EXPECT_EQ(sink->Format().size, QSize(160, 120));
    // The last picture handed on, the decoder's as it came, is the one on show (converted here, rows bottom-up).
    const VideoFrame last = sink->Last();
    ASSERT_TRUE(last.sample);
    const ffmpeg::PictureFormat rgb = last.format.As(MEDIASUBTYPE_RGB32, last.format.size);
    std::vector<uint8_t> bytes(rgb.ByteCount() + IMediaSample::kAlignment);
    ASSERT_EQ(ffmpeg::PictureConverter().Convert(last.View(), rgb.ViewOf(MutableByteSpan(bytes))), S_OK);
    const QImage shown = playing.presenter->Presented();
    int worst = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const QRgb a = shown.pixel(x, y);
            const uint8_t* b = bytes.data() + (size_t(119 - y) * 160 + size_t(x)) * 4;
            worst = std::max({worst, std::abs(qRed(a) - b[2]), std::abs(qGreen(a) - b[1]), std::abs(qBlue(a) - b[0])});
        }
    EXPECT_LE(worst, 3);
}

TEST_F(EVRPresenter, PauseHoldsTheFrameAStepShowsTheNextAndASeekShowsItsTarget)
{
    Set(SurfaceUsage::Texture3D, 4);
    Playing playing = Open(Film("evr four seconds.mkv", 4));
    ASSERT_TRUE(playing.presenter);
    ASSERT_TRUE(Succeeded(playing.control->Run()));
    ASSERT_TRUE(WaitUntil([&] { return playing.presenter->FramesDrawn() >= 10; }));
    playing.control->Pause();
    ASSERT_TRUE(playing.control->GetState(2000ms).settled);
    std::this_thread::sleep_for(200ms);
    const int held = playing.presenter->FramesDrawn();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(playing.presenter->FramesDrawn(), held) << "frames went on while paused";

    const auto renderer = [&]() -> ComPtr<IVideoFrameStep> {
        for (const ComPtr<IBaseFilter>& filter : playing.graph->EnumFilters()) {
            if (ComQuery<IMFGetService>(filter.Get()))
                return ComQuery<IVideoFrameStep>(filter.Get());
        }
        return nullptr;
    }();
    ASSERT_TRUE(renderer);
    ASSERT_EQ(renderer->Step(3), S_OK);
    const std::optional<GraphEvent> stepped = WaitFor(*playing.events, EC_STEP_COMPLETE, 3000ms);
    ASSERT_TRUE(stepped);
    EXPECT_NE(stepped->param1, kNoTime) << "a step that ran its course";
    EXPECT_EQ(playing.presenter->FramesDrawn(), held + 3);

    // A step cancelled before its end says so.
    ASSERT_EQ(renderer->Step(1000), S_OK);
    renderer->CancelStep();
    const std::optional<GraphEvent> cancelled = WaitFor(*playing.events, EC_STEP_COMPLETE, 3000ms);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->param1, kNoTime);

    // A picture that was being drawn as the step was cancelled may still land; nothing comes after it.
    int beforeSeek = playing.presenter->FramesDrawn();
    for (int settled = -1; settled != beforeSeek; beforeSeek = playing.presenter->FramesDrawn()) {
        settled = beforeSeek;
        std::this_thread::sleep_for(200ms);
    }
    // Paused, a seek shows its target alone and stays there: the cancelled step's next picture stays unshown too.
    playing.seeking->SeekTo(30'000'000);
    EXPECT_TRUE(WaitUntil([&] { return playing.presenter->PresentedTime() == 30'000'000; }))
        << playing.presenter->PresentedTime();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(playing.presenter->PresentedTime(), 30'000'000);
    EXPECT_EQ(playing.presenter->FramesDrawn(), beforeSeek + 1);
    playing.control->Stop();
}

/// Paused on a moving uncompressed film, a seek shows its target and a step the next picture, each the very picture
/// that ffmpeg makes, whatever the number of samples that the presenter fills ahead; and a repaint of the pane, as
/// after a resize, shows it again, not a picture filled in behind it.
class PausedSeek : public EVRPresenter, public testing::WithParamInterface<std::pair<SurfaceUsage, int>> {};

TEST_P(PausedSeek, ShowsItsTargetAndAStepTheNextExactly)
{
    Set(GetParam().first, GetParam().second);
    Playing playing;
    const QString film = FfmpegFixture("evr moving rgb.avi", "-f lavfi -i testsrc2=s=160x120:r=25 -t 10 -c:v rawvideo "
                                                             "-pix_fmt bgr24");
    const auto ffmpegFrame = [&](int number) {
        const QByteArray bytes = FfmpegOutput(QString("-v error -i %1 -vf trim=start_frame=%2 -frames:v 1 -f rawvideo "
                                                      "-pix_fmt rgb32")
                                                  .arg(Quoted(film))
                                                  .arg(number));
        return QImage(reinterpret_cast<const uchar*>(bytes.constData()), 160, 120, QImage::Format_RGB32).copy();
    };
    const auto shown = [&] { return playing.presenter->Presented().convertToFormat(QImage::Format_RGB32); };
    const auto repainted = [&] {
        playing.presenter->Paint(true);
        return shown();
    };
    const auto settled = [&] {
        for (int before = -1; before != playing.presenter->FramesDrawn();) {
            before = playing.presenter->FramesDrawn();
            std::this_thread::sleep_for(300ms);
        }
    };
    playing = Open(film);
    ASSERT_TRUE(playing.presenter);
    ASSERT_TRUE(Succeeded(playing.control->Run()));
    ASSERT_TRUE(WaitUntil([&] { return playing.presenter->FramesDrawn() >= 10; }));
    playing.control->Pause();
    ASSERT_TRUE(playing.control->GetState(2000ms).settled);
    settled();

    const int beforeSeek = playing.presenter->FramesDrawn();
    playing.seeking->SeekTo(40'000'000);
    settled();
    EXPECT_EQ(playing.presenter->PresentedTime(), 40'000'000);
    EXPECT_EQ(playing.presenter->FramesDrawn(), beforeSeek + 1) << "a paused seek shows one picture";
    EXPECT_TRUE(shown() == ffmpegFrame(100)) << "the seek's picture is not frame 100";
    EXPECT_TRUE(repainted() == ffmpegFrame(100)) << "the repainted picture is not frame 100";

    ComPtr<IVideoFrameStep> renderer;
    for (const ComPtr<IBaseFilter>& filter : playing.graph->EnumFilters())
        if (ComQuery<IMFGetService>(filter.Get()))
            renderer = ComQuery<IVideoFrameStep>(filter.Get());
    ASSERT_TRUE(renderer);
    ASSERT_EQ(renderer->Step(1), S_OK);
    ASSERT_TRUE(WaitFor(*playing.events, EC_STEP_COMPLETE, 3000ms));
    settled();
    EXPECT_EQ(playing.presenter->PresentedTime(), 40'400'000);
    EXPECT_TRUE(shown() == ffmpegFrame(101)) << "the step's picture is not frame 101";
    EXPECT_TRUE(repainted() == ffmpegFrame(101)) << "the repainted picture is not frame 101";
    playing.control->Stop();
}

INSTANTIATE_TEST_SUITE_P(Samples, PausedSeek,
                         testing::Values(std::pair(SurfaceUsage::Texture2D, 1), std::pair(SurfaceUsage::Texture3D, 2),
                                         std::pair(SurfaceUsage::Texture3D, 5), std::pair(SurfaceUsage::Texture3D, 8)));

// The renderer that the graph holds takes the display's bitmap for the presenter, which blends it over a paused
// picture at once: the stock mixer's own would wait for a picture it mixes anew.
TEST_F(EVRPresenter, DisplayBitmapShowsOverAPausedPicture)
{
    Set(SurfaceUsage::Texture3D, 4);
    Playing playing = Open(Film("evr four seconds.mkv", 4));
    ASSERT_TRUE(playing.presenter);
    ASSERT_TRUE(Succeeded(playing.control->Pause()));
    ASSERT_TRUE(WaitUntil([&] { return playing.presenter->FramesDrawn() >= 1; }));
    ComPtr<IVMRMixerBitmap9> bitmap;
    for (const ComPtr<IBaseFilter>& filter : playing.graph->EnumFilters())
        if (ComQuery<IMFGetService>(filter.Get()))
            bitmap = ComQuery<IVMRMixerBitmap9>(filter.Get());
    ASSERT_TRUE(bitmap) << "the renderer takes no display bitmap";

    QImage square(10, 10, QImage::Format_ARGB32);
    square.fill(Qt::white);
    VMR9AlphaBitmap record;
    record.bitmap = square;
    record.destination = QRectF(0, 0, 0.5, 0.5);
    ASSERT_EQ(bitmap->SetAlphaBitmap(record), S_OK);
    EXPECT_EQ(playing.presenter->Presented().pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
    record.flags = kVmr9AlphaBitmapDisable;
    ASSERT_EQ(bitmap->SetAlphaBitmap(record), S_OK);
    EXPECT_NE(playing.presenter->Presented().pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
    playing.control->Stop();
}

// A seek in one graph leaves another presenter's subtitle clock where its own film is.
TEST_F(EVRPresenter, EachPresenterKeepsItsOwnSegment)
{
    Set(SurfaceUsage::Texture3D, 4);
    const QString film = Film("evr four seconds.mkv", 4);
    Playing first = Open(film);
    Playing second = Open(film);
    ASSERT_TRUE(first.presenter && second.presenter);
    first.control->Pause();
    second.control->Pause();
    ASSERT_TRUE(first.control->GetState(3000ms).settled && second.control->GetState(3000ms).settled);
    first.seeking->SeekTo(30'000'000);
    EXPECT_TRUE(WaitUntil([&] { return first.presenter->PresentedTime() >= 29'000'000; }));
    second.seeking->SeekTo(10'000'000);
    EXPECT_TRUE(WaitUntil([&] { return second.presenter->PresentedTime() >= 9'000'000; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(first.presenter->PresentedTime(), 30'000'000);
    EXPECT_EQ(second.presenter->PresentedTime(), 10'000'000);
    first.control->Stop();
    second.control->Stop();
}

// Once a decoder has announced itself, the pause command takes the pause lock; neither a renderer that waits while
// paused nor a streaming thread holds it then, so a further pause command can take it.
TEST_F(EVRPresenter, PauseLockIsFreeWhileThePausedRendererWaits)
{
    Set(SurfaceUsage::Texture2D, 1);
    AnnounceDecoder();
    Playing playing = Open(Film("evr two seconds.mkv", 2));
    ASSERT_TRUE(playing.presenter);
    playing.control->Run();
    ASSERT_TRUE(WaitUntil([&] { return playing.presenter->FramesDrawn() >= 5; }));
    {
        const std::lock_guard lock(PauseLock());
        playing.control->Pause();
    }
    std::this_thread::sleep_for(300ms);
    bool taken = false;
    for (int i = 0; i < 100 && !taken; ++i) {
        taken = PauseLock().try_lock();
        if (!taken)
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(taken) << "the lock is held while the renderer waits";
    playing.control->Pause();
    PauseLock().unlock();
    playing.control->Stop();
}

// At twice the rate the render thread shows the pictures twice as fast, and the subtitles' clock keeps the media time.
TEST_F(EVRPresenter, DoubleRateTakesHalfTheTime)
{
    Set(SurfaceUsage::Texture3D, 4);
    Playing playing = Open(Film("evr four seconds.mkv", 4));
    ASSERT_TRUE(playing.presenter);
    ASSERT_EQ(playing.seeking->SetRate(2.0), S_OK);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(Succeeded(playing.control->Run()));
    ASSERT_TRUE(WaitUntil([&] { return playing.presenter->PresentedTime() >= 30'000'000; }, 5000ms));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 1200ms);
    EXPECT_LE(took, 2500ms) << "not twice as fast";
    playing.control->Stop();
}

// The tearing test's red bars are drawn into the mixer's pictures, and move from one picture to the next.
TEST_F(EVRPresenter, TearingTestBarsMove)
{
    Set(SurfaceUsage::Texture3D, 4);
    PresenterFlags::tearingTest = true;
    // A grey film, so that any pure red is a bar.
    Playing playing =
        Open(FfmpegFixture("evr grey.mkv", "-f lavfi -i color=c=0x808080:s=160x120:r=25:d=4 -c:v libx264 -g 25"));
    ASSERT_TRUE(playing.presenter);
    const auto redColumn = [&]() -> std::optional<int> {
        const QImage shown = playing.presenter->Presented();
        for (int x = 0; x < shown.width(); ++x) {
            bool red = shown.height() > 0;
            for (int y = 0; y < shown.height() && red; y += 7)
                red = (shown.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
            if (red)
                return x;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(Succeeded(playing.control->Run()));
    ASSERT_TRUE(WaitUntil([&] { return playing.presenter->FramesDrawn() >= 3; }));
    const std::optional<int> first = redColumn();
    ASSERT_TRUE(first) << "no bar";
    EXPECT_TRUE(WaitUntil([&] { return redColumn() && redColumn() != first; }, 2000ms)) << "the bars stand still";
    PresenterFlags::tearingTest = false;
    playing.control->Stop();
}

/// A mixer that offers the given types and whose output fails or writes a grey picture.
class FakeMixer final : public CUnknown, public IMFTransform, public IMFTopologyServiceLookup {
public:
    explicit FakeMixer(std::vector<MFVideoType> types, HRESULT output = S_OK)
        : m_types(std::move(types)), m_output(output)
    {}

    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IMFTransform, IMFTopologyServiceLookup>(this, iid))
            return found;
        return CUnknown::NonDelegatingQueryInterface(iid);
    }
    void* LookupService(const GUID& service, const IID& iid) override
    {
        return service == MR_VIDEO_MIXER_SERVICE && iid == IMFTransform::kIid ? static_cast<IMFTransform*>(this)
                                                                              : nullptr;
    }
    Result<MFVideoType> GetOutputAvailableType(uint32_t, uint32_t index) override
    {
        if (index >= m_types.size())
            return Failure{MF_E_NO_MORE_TYPES};
        return m_types[index];
    }
    HRESULT SetOutputType(uint32_t, const MFVideoType&, bool) override { return S_OK; }
    HRESULT ProcessOutput(uint32_t, IMFSample& sample) override
    {
        if (std::exchange(m_given, true))
            return MF_E_TRANSFORM_NEED_MORE_INPUT;
        sample.SetSampleTime(0, 400000);
        return m_output;
    }

private:
    std::vector<MFVideoType> m_types;
    HRESULT m_output;
    bool m_given = false;
};

MFVideoType TypeOf(const GUID& subtype, MFVideoInterlaceMode interlace)
{
    MFVideoType type;
    type.subtype = subtype;
    type.size = {16, 16};
    type.frameRate = {25, 1};
    type.interlace = interlace;
    return type;
}

// Only progressive RGB and the YUV types that the surfaces take are agreed; a renegotiation that finds none says so.
TEST_F(EVRPresenter, MixerTypesThatCannotBeShownAreRefused)
{
    Set(SurfaceUsage::Texture2D, 1);
    HRESULT result = E_FAIL;
    const auto presenter = MakeCom<CEVRAllocatorPresenter>(nullptr, result);
    ASSERT_EQ(result, S_OK);
    const auto refused =
        MakeCom<FakeMixer>(std::vector{TypeOf(MEDIASUBTYPE_NV12, MFVideoInterlaceMode::FieldInterleaved),
                                       TypeOf(MEDIASUBTYPE_YV12, MFVideoInterlaceMode::Progressive)});
    ASSERT_EQ(presenter->InitServicePointers(*refused), S_OK);
    EXPECT_TRUE(Failed(presenter->ProcessMessage(MFVP_MESSAGE_TYPE::INVALIDATEMEDIATYPE, 0)));
    EXPECT_EQ(presenter->GetCurrentMediaType().Code(), MF_E_NOT_INITIALIZED);
    presenter->ReleaseServicePointers();

    const auto accepted = MakeCom<FakeMixer>(std::vector{TypeOf(MEDIASUBTYPE_YV12, MFVideoInterlaceMode::Progressive),
                                                         TypeOf(MEDIASUBTYPE_NV12, MFVideoInterlaceMode::Progressive)});
    ASSERT_EQ(presenter->InitServicePointers(*accepted), S_OK);
    EXPECT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_TYPE::INVALIDATEMEDIATYPE, 0), S_OK);
    EXPECT_EQ(presenter->GetCurrentMediaType().ValueOr({}).subtype, MEDIASUBTYPE_NV12);
    presenter->ReleaseServicePointers();
}

// A picture that the mixer failed to write is not shown; one that it wrote is, even without a clock.
TEST_F(EVRPresenter, OnlyPicturesTheMixerWroteAreShown)
{
    for (const HRESULT output : {E_FAIL, S_OK}) {
        Set(SurfaceUsage::Texture2D, 1);
        HRESULT result = E_FAIL;
        const auto presenter = MakeCom<CEVRAllocatorPresenter>(nullptr, result);
        ASSERT_EQ(result, S_OK);
        presenter->SetPosition(QRect(0, 0, 16, 16), QRect(0, 0, 16, 16));
        const auto mixer =
            MakeCom<FakeMixer>(std::vector{TypeOf(MEDIASUBTYPE_RGB32, MFVideoInterlaceMode::Progressive)}, output);
        ASSERT_EQ(presenter->InitServicePointers(*mixer), S_OK);
        ASSERT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_TYPE::INVALIDATEMEDIATYPE, 0), S_OK);
        presenter->ProcessMessage(MFVP_MESSAGE_TYPE::BEGINSTREAMING, 0);
        presenter->OnClockStart(0, 0);
        presenter->ProcessMessage(MFVP_MESSAGE_TYPE::PROCESSINPUTNOTIFY, 0);
        if (output == S_OK)
            EXPECT_TRUE(WaitUntil([&] { return presenter->FramesDrawn() == 1; }, 2000ms));
        else
            std::this_thread::sleep_for(300ms);
        EXPECT_EQ(presenter->FramesDrawn(), output == S_OK ? 1 : 0);
        presenter->ReleaseServicePointers();
    }
}

/// Rounds of a film with each of the VMR-7 and EVR presenters.
class PresenterRounds : public EVRPresenter, public testing::WithParamInterface<VideoRendererKind> {};

TEST_P(PresenterRounds, OpenSeekAndCloseLeaveNothingBehind)
{
    Set(SurfaceUsage::Texture2D, 5);
    CurrentSettings().DSVidRen = GetParam();
    PublishSettings();
    // The pane's updates wait in the event queue of the application, which a program's loop empties.
    ExpectRoundsLeaveNothingBehind(true, [] { QCoreApplication::processEvents(); });
}

INSTANTIATE_TEST_SUITE_P(Presenters, PresenterRounds,
                         testing::Values(VideoRendererKind::Vmr7Renderless, VideoRendererKind::EvrCustom));

} // namespace
