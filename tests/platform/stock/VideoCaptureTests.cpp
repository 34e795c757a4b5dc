/*
 * Tests the camera capture filter against cameras that are played from video files, and the
 * reading of capabilities against a node that answers from fixed tables. A test plugs a stream
 * into the camera folder, opens the node path it gets back as a filter in the graph, and connects
 * the filter's pin to a capturing sink. Delivered frames are then looked up in ffmpeg's raw
 * decoding of the same stream, which shows order and loss at once. Other tests cover listing,
 * unplugging, refused formats and controls.
 */
#include "StockGraph.h"

#include "platform/graph/ClassRegistry.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/stock/capture/VideoCapture.h"
#include "platform/stock/capture/VideoNode.h"
#include "support/FileCameras.h"
#include "support/Process.h"
#include "support/ScriptedSource.h"

#include <QDir>
#include <QFile>

#include <filesystem>

#include <linux/videodev2.h>

namespace {

using namespace std::chrono_literals;

class VideoCapture : public StockGraph {
protected:
    // The filter goes into whatever `graph` is at that moment, so a test that wants a fresh graph
    // must replace it before this call.
    ComPtr<CVideoCaptureFilter> Open(const std::string& node)
    {
        auto filter = MakeCom<CVideoCaptureFilter>(OpenVideoNode(node));
        graph->AddFilter(*filter, "Camera");
        return filter;
    }

    static IPin& Output(CVideoCaptureFilter& filter) { return *filter.EnumPins().front(); }

    CameraFolder cameras;
};

/// The frames of a stream as raw pictures of `pixelFormat`, each `frameBytes` long.
std::vector<Bytes> SourceFrames(const QString& stream, const QString& pixelFormat, size_t frameBytes)
{
    const QByteArray raw = FfmpegOutput(QString("-i %1 -f rawvideo -pix_fmt %2").arg(Quoted(stream), pixelFormat));
    std::vector<Bytes> frames;
    // Bytes at the end that do not fill a whole frame are left out.
    for (size_t at = 0; at + frameBytes <= size_t(raw.size()); at += frameBytes)
        frames.emplace_back(raw.begin() + qsizetype(at), raw.begin() + qsizetype(at + frameBytes));
    return frames;
}

/// Where in `frames` each sample lies; -1 for one that equals none.
std::vector<int> PlacesOf(const std::vector<CapturedSample>& samples, const std::vector<Bytes>& frames)
{
    std::vector<int> places;
    for (const CapturedSample& sample : samples) {
        // The search stops at the first equal frame, so a place is exact only while the frames of
        // the stream all differ from one another.
        const auto found = std::ranges::find(frames, sample.data);
        places.push_back(found == frames.end() ? -1 : int(found - frames.begin()));
    }
    return places;
}

} // namespace

TEST_F(VideoCapture, ListsTheCamerasThatCaptureByTheirStableNames)
{
    // Node 2 is plugged before node 0, yet node 0 must come first in the list. It has no name
    // given here and is expected under a default one.
    cameras.Plug(2, Stream422(), "Desk Camera");
    cameras.Plug(0, Stream420());
    // A file whose name only begins like a node's must not be listed: two devices are expected,
    // not three.
    QFile(cameras.Path() + "/videox").open(QIODevice::WriteOnly);
    QDir().mkpath(cameras.Path() + "/v4l/by-id");
    // The link is relative to its own folder, so two steps up lead back to the camera folder. Its
    // file name is what the listing must give as the camera's instance; a camera without a link
    // gets its name and bus instead.
    std::filesystem::create_symlink("../../video2",
                                    (cameras.Path() + "/v4l/by-id/usb-Desk_Camera-video-index0").toStdString());

    const std::vector<VideoInputDevice> devices = VideoInputDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "File Camera 0");
    EXPECT_EQ(devices[0].instance, "File Camera 0 file:video0");
    EXPECT_EQ(devices[1].name, "Desk Camera");
    EXPECT_EQ(devices[1].instance, "usb-Desk_Camera-video-index0");

    // The category holds them, and a stored name opens the camera whichever node it is on now.
    RegisterVideoCaptureDevices();
    const std::vector<FilterRegistration> listed = EnumCategory(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(listed.size(), 2u);
    const QString stored = listed[1].DisplayName();
    // The same camera comes back on node 5 and its link now points there. The name stored while it
    // was on node 2 must still open it, so a display name may not depend on the node number.
    cameras.Unplug(2);
    cameras.Plug(5, Stream422(), "Desk Camera");
    std::filesystem::remove((cameras.Path() + "/v4l/by-id/usb-Desk_Camera-video-index0").toStdString());
    std::filesystem::create_symlink("../../video5",
                                    (cameras.Path() + "/v4l/by-id/usb-Desk_Camera-video-index0").toStdString());
    const std::optional<FilterRegistration> found = FindByDisplayName(stored);
    ASSERT_TRUE(found);
    const Result<ComPtr<IBaseFilter>> opened = found->CreateFilter();
    ASSERT_TRUE(opened);
    const auto config = ComQuery<IAMStreamConfig>(ComPtr<IUnknown>((*opened)->EnumPins().front()));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->GetNumberOfCapabilities(), 2);
}

TEST_F(VideoCapture, OffersTheStreamAtItsSizeAndHalfOfItAtItsRate)
{
    const auto camera = Open(cameras.Plug(0, Stream422()));
    const auto config = ComQuery<IAMStreamConfig>(ComPtr<IUnknown>(&Output(*camera)));
    ASSERT_EQ(config->GetNumberOfCapabilities(), 2);
    // The first capability is the stream's own size, the second half of it each way. YUY2 takes
    // two bytes a pixel, so the images are 614400 and 153600 bytes, and a thirtieth of a second is
    // cut to 333333 units.
    for (const auto& [index, size] : {std::pair{0, QSize(640, 480)}, std::pair{1, QSize(320, 240)}}) {
        const std::optional<StreamCapability> capability = config->GetStreamCaps(index);
        ASSERT_TRUE(capability);
        EXPECT_EQ(capability->type.subtype, MEDIASUBTYPE_YUY2);
        const auto* info = capability->type.Format<VIDEOINFOHEADER>();
        ASSERT_TRUE(info);
        EXPECT_EQ(QSize(info->bmiHeader.biWidth, info->bmiHeader.biHeight), size);
        EXPECT_EQ(info->bmiHeader.biSizeImage, uint32_t(size.width() * size.height() * 2));
        EXPECT_EQ(info->AvgTimePerFrame, 333333);
        EXPECT_EQ(capability->limits.MinOutputSize, size);
        EXPECT_EQ(capability->limits.MaxOutputSize, size);
        EXPECT_EQ(capability->limits.MinFrameInterval, 333333);
    }
    const std::optional<StreamCapability> small = config->GetStreamCaps(1);
    // A type taken from the capabilities is accepted and becomes the current format unchanged.
    EXPECT_EQ(config->SetFormat(small->type), S_OK);
    EXPECT_EQ(config->GetFormat(), small->type);
    CMediaType odd = small->type;
    // This capability's smallest and largest size are both 320x240, so a width of 300 lies outside
    // it and must be refused, not rounded to the nearest size.
    odd.Format<VIDEOINFOHEADER>()->bmiHeader.biWidth = 300;
    EXPECT_EQ(config->SetFormat(odd), VFW_E_INVALIDMEDIATYPE);

    const auto planar = Open(cameras.Plug(1, Stream420()));
    const auto planarConfig = ComQuery<IAMStreamConfig>(ComPtr<IUnknown>(&Output(*planar)));
    ASSERT_EQ(planarConfig->GetNumberOfCapabilities(), 2);
    EXPECT_EQ(planarConfig->GetStreamCaps(0)->type.subtype, MEDIASUBTYPE_I420);
    EXPECT_EQ(planarConfig->GetStreamCaps(0)->type.Format<VIDEOINFOHEADER>()->AvgTimePerFrame, 400000);
}

TEST_F(VideoCapture, DeliversEachFrameOfTheStreamInOrderAtItsRate)
{
    struct Case {
        QString stream;
        QString pixelFormat;
        size_t frameBytes;
        REFERENCE_TIME frameLength;
    };
    for (const Case& test : {Case{Stream422(), "yuyv422", 640 * 480 * 2, 333333},
                             Case{Stream420(), "yuv420p", 320 * 240 * 3 / 2, 400000}}) {
        SCOPED_TRACE(test.pixelFormat.toStdString());
        // Each case gets its own graph, replaced before Open and Add because both put their
        // filters into the current one. Otherwise the first case's camera and sink would run along
        // with the second's.
        graph = MakeCom<CFilterGraph>();
        const auto camera = Open(cameras.Plug(0, test.stream));
        const auto sink = Add<CCaptureSink>();
        ASSERT_EQ(graph->ConnectDirect(Output(*camera), sink->Input(), nullptr), S_OK);
        Control()->Run();
        // Over the end of the stream, which the camera gives again from its start.
        const int wanted = int(2.5 * kUnitsPerSecond / test.frameLength);
        // The count is cut to a whole number: 2.5 s gives 75 frames at 333333 units each and 62 at
        // 400000.
        ASSERT_TRUE(WaitUntil([&] { return sink->Count() >= size_t(wanted); }, 10s));
        // Stopping first means that the samples and the dropped count read below belong to the
        // same finished run.
        Control()->Stop();

        const std::vector<Bytes> frames = SourceFrames(test.stream, test.pixelFormat, test.frameBytes);
        const std::vector<CapturedSample> samples = sink->Samples();
        const std::vector<int> places = PlacesOf(samples, frames);
        // A frame that is torn, or mixed from two, equals no source frame and gets -1, so this
        // checks the content of every sample before the order is looked at.
        ASSERT_EQ(std::ranges::count(places, -1), 0);
        int missed = 0;
        // Places wrap at the end of the stream, so the step is taken modulo its length. With 30
        // frames, 29 followed by 0 gives (0 - 29 + 30) % 30 - 1 = 0 missed, and 4 followed by 7
        // gives 2. A repeated frame counts as 29 and a step back from 7 to 6 as 28, so wrong order
        // shows up as a large loss.
        for (size_t i = 1; i < places.size(); ++i)
            missed += (places[i] - places[i - 1] + int(frames.size())) % int(frames.size()) - 1;
#if !defined(__SANITIZE_THREAD__)
        // The thread checker makes every copy of a frame many times slower, so the device outruns the reader there
        // and loses whole runs of frames; what was kept is still in order, and its loss counted, as checked here.
        EXPECT_LE(missed * 50, int(places.size()));
        // The times are the device's, a frame apart, give or take a busy machine's delays in reading them.
        const REFERENCE_TIME span = *samples.back().properties.start - *samples.front().properties.start;
        // Missed frames took their time too, so they count as intervals: 75 samples with one
        // missed span 75 frame lengths, not 74. The mean may be 2 percent off.
        EXPECT_NEAR(double(span) / double(samples.size() - 1 + missed), double(test.frameLength),
                    test.frameLength * 0.02);
#endif
        const auto dropped = ComQuery<IAMDroppedFrames>(camera);
#if defined(__SANITIZE_THREAD__)
        // There the device also loses frames outside the run that the reader kept: before its first, and after its
        // last until the stop reaches the device.
        EXPECT_GE(dropped->GetNumDropped(), missed);
#else
        // The filter's own count must agree with the gaps found in the pictures, so a loss can be
        // neither hidden nor invented.
        EXPECT_EQ(dropped->GetNumDropped(), missed);
#endif
    }
}

TEST_F(VideoCapture, AnUnpluggedCameraIsLostWithinHalfASecond)
{
    const auto camera = Open(cameras.Plug(0, Stream422()));
    const auto sink = Add<CCaptureSink>();
    ASSERT_EQ(graph->ConnectDirect(Output(*camera), sink->Input(), nullptr), S_OK);
    Control()->Run();
    // Some frames must have arrived before the camera is pulled out, so that the loss hits a
    // running stream and not one that is still starting.
    ASSERT_TRUE(WaitUntil([&] { return sink->Count() >= 5; }, 10s));
    // The clock is read before unplugging, so the measured time includes the unplugging itself.
    const auto unplugged = std::chrono::steady_clock::now();
    cameras.Unplug(0);
    const auto events = ComQuery<IMediaEventEx>(graph);
    std::optional<GraphEvent> lost;
    // Each wait lasts at most 50 ms and other events are taken and dropped. The loop goes on for 2
    // s, well over the allowed 500 ms, so that a late event fails with its measured time instead
    // of seeming never to have come.
    while (!lost && std::chrono::steady_clock::now() - unplugged < 2s)
        if (std::optional<GraphEvent> event = events->GetEvent(50ms); event && event->code == EC_DEVICE_LOST)
            lost = event;
    ASSERT_TRUE(lost);
    const auto noticed = std::chrono::steady_clock::now() - unplugged;
    EXPECT_LT(noticed, 500ms);
    RecordProperty("lost_after_ms", int(std::chrono::duration_cast<std::chrono::milliseconds>(noticed).count()));
    // After the loss has been reported, no further sample may reach the sink.
    const size_t delivered = sink->Count();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sink->Count(), delivered);
    // A lost camera may list no controls, in which case 0 stands in as the id. Either way the
    // missing device must decide the error, not the id.
    EXPECT_EQ(camera->SetControl(camera->Controls().empty() ? 0 : camera->Controls()[0].id, 1),
              VFW_E_NO_CAPTURE_HARDWARE);
    Control()->Stop();
}

TEST_F(VideoCapture, ACameraThatRefusesEveryFormatConnectsToNothing)
{
    const auto camera = Open(cameras.Plug(0, Stream444()));
    const auto config = ComQuery<IAMStreamConfig>(ComPtr<IUnknown>(&Output(*camera)));
    // Opening such a camera still gives a filter with an output pin. It has no capabilities and an
    // empty current format, and it is connecting that fails, both directly and when the graph is
    // free to choose the filters.
    EXPECT_EQ(config->GetNumberOfCapabilities(), 0);
    EXPECT_TRUE(config->GetFormat().majortype.IsNull());
    const auto sink = Add<CCaptureSink>();
    EXPECT_TRUE(Failed(graph->ConnectDirect(Output(*camera), sink->Input(), nullptr)));
    EXPECT_TRUE(Failed(graph->Render(Output(*camera))));
    // Still listed, by its name, so that the user sees which one fails.
    EXPECT_EQ(VideoInputDevices().size(), 1u);
}

TEST_F(VideoCapture, ShowsTheInputsAndSetsTheControlsWithinTheirRange)
{
    const auto camera = Open(cameras.Plug(0, Stream420()));
    const std::vector<CrossbarInput> inputs = camera->Inputs();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].name, "Camera 1");
    EXPECT_EQ(inputs[0].type, PhysicalConnector::VideoUsb);
    EXPECT_EQ(camera->RoutedInput(), 0);
    // Input 0 is the only one, so 1 is the first number out of range.
    EXPECT_EQ(camera->Route(1), E_INVALIDARG);
    // This camera has no channels to tune: setting one is refused, and -1 stands for none.
    EXPECT_FALSE(camera->SetChannel(4));
    EXPECT_EQ(camera->GetChannel(), -1);

    const std::vector<CameraControl> controls = camera->Controls();
    ASSERT_EQ(controls.size(), 4u);
    EXPECT_EQ(controls[0].name, "Brightness");
    EXPECT_TRUE(controls[3].isSwitch);
    EXPECT_EQ(camera->SetControl(controls[0].id, 12), S_OK);
    // A value above the maximum is refused, not clamped, and the 12 set before must still be there
    // when the controls are read afresh.
    EXPECT_EQ(camera->SetControl(controls[0].id, controls[0].maximum + 1), E_INVALIDARG);
    EXPECT_EQ(camera->Controls()[0].value, 12);
}

namespace {

/// A device as a driver describes one: formats, sizes by list, by steps and by range, and intervals.
class DescribedNode final : public VideoNode {
public:
    // Returns 0 or the error number itself, where the system call would return -1 and set errno.
    // As in V4L2, a listing has no count: the caller raises the index until EINVAL tells it that
    // the list has ended. Requests that are not answered here get ENOTTY, as from a driver that
    // lacks them.
    int Ioctl(unsigned long request, void* argument) override
    {
        switch (request) {
        case VIDIOC_ENUM_FMT: {
            auto& format = *static_cast<v4l2_fmtdesc*>(argument);
            // Grey is listed as a format but has no sizes below, and the test expects no
            // capability from it.
            static constexpr uint32_t kFormats[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_GREY, V4L2_PIX_FMT_MJPEG,
                                                    V4L2_PIX_FMT_NV12};
            if (format.index >= std::size(kFormats))
                return EINVAL;
            format.pixelformat = kFormats[format.index];
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto& size = *static_cast<v4l2_frmsizeenum*>(argument);
            if (size.pixel_format == V4L2_PIX_FMT_YUYV && size.index < 2) {
                size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
                size.discrete = size.index == 0 ? v4l2_frmsize_discrete{640, 480} : v4l2_frmsize_discrete{320, 240};
                return 0;
            }
            if (size.pixel_format == V4L2_PIX_FMT_MJPEG && size.index == 0) {
                size.type = V4L2_FRMSIZE_TYPE_STEPWISE;
                // The order is smallest width, largest width and width step, then the same for the
                // height: 160 to 1280 by 16, and 120 to 720 by 8.
                size.stepwise = {160, 1280, 16, 120, 720, 8};
                return 0;
            }
            if (size.pixel_format == V4L2_PIX_FMT_NV12 && size.index == 0) {
                size.type = V4L2_FRMSIZE_TYPE_CONTINUOUS;
                size.stepwise = {64, 1920, 1, 64, 1080, 1};
                return 0;
            }
            return EINVAL;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto& interval = *static_cast<v4l2_frmivalenum*>(argument);
            if (interval.pixel_format == V4L2_PIX_FMT_YUYV && interval.index < 2) {
                interval.type = V4L2_FRMIVAL_TYPE_DISCRETE;
                // Intervals are fractions of a second, and the longer one, 1/15, comes first. A
                // reader that took the first as the shortest would swap the limits.
                interval.discrete = {1, interval.index == 0 ? 15u : 30u};
                return 0;
            }
            if (interval.pixel_format == V4L2_PIX_FMT_MJPEG && interval.index == 0) {
                interval.type = V4L2_FRMIVAL_TYPE_STEPWISE;
                // The shortest interval, the longest and the step, in seconds: 60 down to 5
                // pictures a second.
                interval.stepwise = {{1, 60}, {1, 5}, {1, 60}};
                return 0;
            }
            // NV12 ends up here, so it has a range of sizes but no intervals. It must still become
            // a capability.
            return EINVAL;
        }
        default:
            return ENOTTY;
        }
    }
    // Reading capabilities needs no frames, so this node has no buffers to map and never has one
    // filled.
    std::span<uint8_t> Map(size_t, int64_t) override { return {}; }
    void Unmap(std::span<uint8_t>) override {}
    Wait WaitFilled(std::chrono::milliseconds) override { return Wait::TimedOut; }
};

} // namespace

TEST_F(VideoCapture, ListedSizesStepsAndRangesBecomeTheCapabilitiesAndMotionJpegDecodes)
{
    DescribedNode node;
    const std::vector<StreamCapability> caps = ReadCapabilities(node);
    ASSERT_EQ(caps.size(), 4u) << "two YUYV sizes, a range of MJPG and one of NV12; grey is not taken";
    EXPECT_EQ(caps[0].type.subtype, MEDIASUBTYPE_YUY2);
    // Both listed intervals fold into one capability: 30 a second gives the minimum of 333333
    // units, 15 a second the maximum of 666666.
    EXPECT_EQ(caps[0].limits.MinFrameInterval, kUnitsPerSecond / 30);
    EXPECT_EQ(caps[0].limits.MaxFrameInterval, kUnitsPerSecond / 15);
    EXPECT_EQ(caps[1].limits.MaxOutputSize, QSize(320, 240));
    const StreamCapability& mjpg = caps[2];
    EXPECT_EQ(mjpg.type.subtype, FourCCGuid(FourCC("MJPG")));
    EXPECT_EQ(mjpg.limits.MinOutputSize, QSize(160, 120));
    EXPECT_EQ(mjpg.limits.MaxOutputSize, QSize(1280, 720));
    EXPECT_EQ(mjpg.limits.OutputGranularity, QSize(16, 8));
    EXPECT_EQ(mjpg.limits.MinFrameInterval, kUnitsPerSecond / 60);
    EXPECT_EQ(mjpg.limits.MaxFrameInterval, kUnitsPerSecond / 5);
    EXPECT_EQ(caps[3].type.subtype, MEDIASUBTYPE_NV12);
    EXPECT_EQ(caps[3].limits.OutputGranularity, QSize(1, 1));

    // The stock decoder takes a camera's JPEG pictures.
    const QByteArray jpeg = FfmpegOutput("-f lavfi -i testsrc2=s=1280x720:d=0.04 -c:v mjpeg -frames:v 1 -f image2pipe");
    ASSERT_FALSE(jpeg.isEmpty());
    // Every JPEG picture decodes by itself, so one picture repeated three times, each marked as a
    // sync point, makes a valid stream.
    std::vector<CapturedSample> frames(3, {Bytes(jpeg.begin(), jpeg.end()), {.syncPoint = true}});
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i].properties.SetTime(REFERENCE_TIME(i) * 333333, REFERENCE_TIME(i + 1) * 333333);
    // The source offers the very type read from the node, which must therefore describe the
    // pictures well enough for a decoder to accept it.
    const auto source = Add<CScriptedSource>(mjpg.type, frames);
    const auto sink = Add<CCaptureSink>(kI420);
    // The sink takes only I420 and the source gives JPEG, so this uses Connect, which may put a
    // decoder between them, and not ConnectDirect.
    ASSERT_EQ(graph->Connect(source->Output(), sink->Input()), S_OK);
    EXPECT_EQ(PlayToEnd(*graph), S_OK);
    EXPECT_EQ(sink->Count(), 3u);
    // I420 has one and a half bytes a pixel: 1382400 bytes for 1280x720.
    EXPECT_EQ(sink->Samples().front().data.size(), 1280u * 720 * 3 / 2);
}
