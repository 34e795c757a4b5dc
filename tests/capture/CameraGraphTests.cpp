/*
 * Rebuilds a capture graph around a camera that plays a file, and checks what the rebuild
 * connects, records and reports. The fixture puts the camera in a fresh graph and hands both to
 * the capture object; a test sets the recording choices, calls Rebuild, then looks up filters by
 * name, looks at pin connections and reads what the host collected. The recording test also runs
 * the graph in real time and compares the file's pictures byte by byte with those of the source
 * stream.
 */
#include "capture/CaptureGraph.h"
#include "engine/FGManagerKinds.h"
#include "filters/containers/matroska/muxer/MatroskaMuxer.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/FileSink.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/stock/AviMuxer.h"
#include "platform/stock/FileWriter.h"
#include "platform/stock/StockFilters.h"
#include "platform/stock/capture/VideoCapture.h"
#include "platform/stock/capture/VideoNode.h"
#include "settings/Settings.h"
#include "support/FileCameras.h"
#include "support/Process.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

/// The frame's side, as a test sees it: what the rebuild asked of it.
class Host final : public ICaptureGraphHost {
public:
    explicit Host(IFilterGraph*& graph) : m_graph(graph) {}

    // Kept in order of arrival, so that a test can compare the whole list: a second, unexpected
    // message fails it as surely as a wrong one.
    void ShowCaptureFailure(const QString& text) override { failures.push_back(text); }
    void DetachPreviewSession() override { ++detached; }
    void AttachPreviewSession() override { ++attached; }
    void TakeSubtitleSide(IGraphBuilder2&) override { ++subtitleSides; }
    void CleanGraph() override {}

    QStringList failures;
    int detached = 0;
    int attached = 0;
    int subtitleSides = 0;

private:
    IFilterGraph*& m_graph;
};

/// A filter that takes nothing, as an encoder of the wrong kind.
class CRefusingEncoder final : public CBaseFilter {
public:
    CRefusingEncoder() : CBaseFilter(GUID_NULL) {}
    std::vector<CBasePin*> Pins() override { return {&m_input, &m_output}; }

private:
    class Input final : public CBaseInputPin {
    public:
        using CBaseInputPin::CBaseInputPin;
        // No type gets past this check, so a connection into the encoder cannot be agreed on,
        // whatever the camera offers.
        HRESULT CheckMediaType(const CMediaType&) override { return VFW_E_TYPE_NOT_ACCEPTED; }
    };
    class Output final : public CBaseOutputPin {
    public:
        using CBaseOutputPin::CBaseOutputPin;
        std::vector<CMediaType> EnumMediaTypes() override { return {}; }
        HRESULT CheckMediaType(const CMediaType&) override { return VFW_E_TYPE_NOT_ACCEPTED; }
        AllocatorProperties DecideBufferSize() override { return {}; }
    };
    Input m_input{*this, "In"};
    Output m_output{*this, "Out"};
};

class CameraGraph : public testing::Test {
protected:
    void SetUp() override
    {
        // The settings are shared by the whole process; without this a test would start from what
        // an earlier one left in them.
        CurrentSettings() = {};
        RegisterStockFilters();
        graph = MakeCom<CFGManagerCapture>();
        camera = MakeCom<CVideoCaptureFilter>(OpenVideoNode(cameras.Plug(0, Stream422())));
        graph->AddFilter(*camera, "Camera");
        raw = graph.Get();
        capture = std::make_unique<CCaptureGraph>(ComQuery<IGraphBuilder2>(graph), camera, nullptr, host);
    }

    bool HasFilter(const QString& name) const { return graph->FindFilterByName(name) != nullptr; }

    /// A recording into a Matroska file, through its own writer.
    QString ChooseRecording(bool avi = false)
    {
        // The number goes up before it is used, so two recordings of one test get two files:
        // camera-1.mkv, then camera-2.avi.
        const QString path = ScratchPath(QString("camera-%1.%2").arg(++recordings).arg(avi ? "avi" : "mkv"));
        if (avi)
            choices().multiplexer = MakeCom<CAviMuxFilter>();
        else
            choices().multiplexer = MakeCom<CMatroskaMuxerFilter>();
        const auto writer = MakeCom<CFileWriter>();
        writer->SetFileName(path);
        choices().fileWriter = writer;
        return path;
    }

    // The choices belong to the capture object and outlast a rebuild, so a test that wants none of
    // the earlier ones has to assign an empty set.
    CaptureChoices& choices() { return capture->choices; }
    void RecordAndCompare(bool avi);

    // Members go in reverse order: the capture object before the host it was given, and the camera
    // filter and the graph before this folder, which holds the stream they play.
    CameraFolder cameras;
    ComPtr<CFGManagerCapture> graph;
    ComPtr<CVideoCaptureFilter> camera;
    IFilterGraph* raw = nullptr;
    Host host{raw};
    std::unique_ptr<CCaptureGraph> capture;
    int recordings = 0;
};

} // namespace

TEST_F(CameraGraph, ThePreviewGoesThroughTheTeeAndLeavesItsCapturePinFree)
{
    const CaptureBuild preview = capture->Rebuild(CapturePreview::Preview, false, CapturePreview::None, false);
    EXPECT_TRUE(preview.videoShown);
    EXPECT_FALSE(preview.videoRecorded);
    const ComPtr<IBaseFilter> tee = graph->FindFilterByName("Smart Tee (video)");
    ASSERT_TRUE(tee);
    // Pin 0 of the tee is its input, pin 1 the capture output and pin 2 the preview output. The
    // preview must take the last, so that a recording can still have the capture pin.
    EXPECT_TRUE(tee->EnumPins()[2]->ConnectedTo());
    EXPECT_FALSE(tee->EnumPins()[1]->ConnectedTo());
    EXPECT_EQ(host.subtitleSides, 1);

    // From the capture pin itself there is no tee; with no preview nothing follows the camera.
    EXPECT_TRUE(capture->Rebuild(CapturePreview::FromCapturePin, false, CapturePreview::None, false).videoShown);
    // The test still holds the old tee through its own pointer, so this asks whether the graph let
    // go of it, not whether it still exists.
    EXPECT_FALSE(HasFilter("Smart Tee (video)"));
    EXPECT_TRUE(camera->EnumPins()[0]->ConnectedTo());
    EXPECT_FALSE(capture->Rebuild(CapturePreview::None, false, CapturePreview::None, false).videoShown);
    EXPECT_FALSE(camera->EnumPins()[0]->ConnectedTo());
    EXPECT_TRUE(capture->DroppedFrames());
}

TEST_F(CameraGraph, RecordsEachFrameOfTheCameraWhileItIsShown)
{
    for (const bool avi : {false, true}) {
        SCOPED_TRACE(avi ? "AVI" : "Matroska");
        // A failed ASSERT returns only from the helper, so the AVI round runs even when the
        // Matroska round broke off. Both use one capture object: the second rebuild has to replace
        // the first one's chain.
        RecordAndCompare(avi);
    }
}

void CameraGraph::RecordAndCompare(bool avi)
{
    const QString path = ChooseRecording(avi);
    const CaptureBuild build = capture->Rebuild(CapturePreview::Preview, true, CapturePreview::None, false);
    ASSERT_TRUE(build.videoRecorded) << host.failures.join("; ").toStdString();
    EXPECT_TRUE(build.videoShown);
    EXPECT_TRUE(HasFilter("File Writer V/A"));
    const auto control = ComQuery<IMediaControl>(graph);
    control->Run();
    std::this_thread::sleep_for(2500ms);
    // The file is read only after the stop, when the graph no longer writes to it.
    control->Stop();

    // ffmpeg reads the file, and each of its frames is one of the stream's, in order.
    const size_t frameBytes = 640 * 480 * 2;
    // Both files go through the same conversion to packed 4:2:2, two bytes a pixel with no headers
    // between pictures, so frame i starts at byte i * 614400 and equal pictures have equal bytes.
    const QByteArray source = FfmpegOutput(QString("-i %1 -f rawvideo -pix_fmt yuyv422").arg(Quoted(Stream422())));
    const QByteArray recorded = FfmpegOutput(QString("-i %1 -f rawvideo -pix_fmt yuyv422").arg(Quoted(path)));
    const int sourceFrames = int(size_t(source.size()) / frameBytes);
    const int count = int(size_t(recorded.size()) / frameBytes);
#if defined(__SANITIZE_THREAD__)
    // Under the thread checker the camera outruns the graph (below): on a busy machine 55 of its 75 frames reached
    // the file. Enough remain to check their order.
    constexpr int kFewestRecordedFrames = 20;
#else
    // At 30 pictures a second, 2.5 seconds give about 75 frames; this leaves room for 15 that are
    // lost while the graph starts and stops.
    constexpr int kFewestRecordedFrames = 60;
#endif
    ASSERT_GE(count, kFewestRecordedFrames);
    std::vector<int> places;
    for (int i = 0; i < count; ++i) {
        const QByteArray frame = recorded.mid(qsizetype(i * frameBytes), qsizetype(frameBytes));
        int place = -1;
        // The search ends at the first match, so the order check relies on a stream whose pictures
        // all differ: a repeated one would get the place of its first appearance.
        for (int j = 0; j < sourceFrames && place < 0; ++j)
            if (source.mid(qsizetype(j * frameBytes), qsizetype(frameBytes)) == frame)
                place = j;
        ASSERT_GE(place, 0) << "frame " << i;
        places.push_back(place);
    }
    // Pictures of the stream left out between two recorded neighbours. One in fifty is allowed:
    // with 75 recorded, one missed passes (50 <= 75) and two fail (100 > 75).
    int missed = 0;
    // The remainder lets the stream start over. In a stream of 50, going from place 7 to 10 adds 2
    // and from 49 to 0 adds nothing, while a step back from 8 to 7 adds 48, so wrong order shows
    // as a large loss.
    for (size_t i = 1; i < places.size(); ++i)
        missed += (places[i] - places[i - 1] + sourceFrames) % sourceFrames - 1;
#if !defined(__SANITIZE_THREAD__)
    // The thread checker makes every copy of a frame many times slower, so the camera outruns the graph there;
    // the order of what was kept is still checked above.
    EXPECT_LE(missed * 50, count);
#endif
    if (avi) {
        const QByteArray probed =
            OutputOf({"ffprobe", "-v", "error", "-show_entries",
                      "stream=codec_name,codec_tag_string,width,height,r_frame_rate", "-of", "csv=p=0", path});
        // The tag and the codec name show that the pictures went into the file unencoded, in the
        // camera's own format.
        EXPECT_EQ(probed.trimmed(), "rawvideo,YUY2,640,480,30/1");
    }
}

TEST_F(CameraGraph, AFailingRecordingChainIsToldAndLeavesThePreview)
{
    ChooseRecording();
    // The writer and multiplexer are in order, so the encoder is the only link of the chain that
    // can fail.
    choices().videoEncoder = MakeCom<CRefusingEncoder>();
    const CaptureBuild build = capture->Rebuild(CapturePreview::Preview, true, CapturePreview::None, false);
    EXPECT_TRUE(build.recordingFailed);
    EXPECT_FALSE(build.videoRecorded);
    EXPECT_TRUE(build.videoShown);
    EXPECT_EQ(host.failures, QStringList{"Error connecting the video encoder filter"});
    // The writer must not stay behind in the graph when the chain before it could not be built.
    EXPECT_FALSE(HasFilter("File Writer V/A"));

    // Without a writer nothing is recorded, and nothing is told.
    choices() = {};
    // Emptied, as the message of the failed build above would otherwise count against the next
    // one.
    host.failures.clear();
    const CaptureBuild plain = capture->Rebuild(CapturePreview::Preview, true, CapturePreview::None, true);
    EXPECT_FALSE(plain.recordingFailed || plain.videoRecorded);
    EXPECT_TRUE(host.failures.isEmpty());
}
