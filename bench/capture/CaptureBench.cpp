// Recording the file camera to H.264 through the capture graph, against ffmpeg encoding the same frames with the same
// settings.

#include "capture/CaptureGraph.h"
#include "capture/Compressors.h"
#include "engine/FGManagerKinds.h"
#include "platform/graph/FileSink.h"
#include "platform/stock/AviMuxer.h"
#include "platform/stock/FileWriter.h"
#include "platform/stock/StockFilters.h"
#include "platform/stock/capture/VideoCapture.h"
#include "platform/stock/capture/VideoNode.h"
#include "settings/Settings.h"
#include "support/Comparison.h"
#include "support/FileCameras.h"
#include "support/Process.h"

#include <thread>

namespace {

using namespace std::chrono_literals;

/// How long each recording runs: 150 frames at 30 a second.
constexpr auto kRecording = 5s;

/// The recordings' H.264 settings, as x264's own options, for ffmpeg.
const QString kX264Settings = "qp=26:keyint=250:min-keyint=25:scenecut=40:ref=5:bframes=0:b-pyramid=none:weightb=0:"
                              "deblock=0,0:cabac=0:trellis=0:partitions=i4x4,i8x8,p8x8,b8x8:mixed-refs=0:subme=5:"
                              "me=hex:merange=16:chroma-me=1:direct=temporal:nr=0:qpmin=10:qpmax=51:qpstep=4:"
                              "ipratio=1.4:pbratio=1.3:qcomp=0.6:8x8dct=0:threads=1";

// The capture graph calls back into its owner through this interface. The recording here has no
// preview, so the calls about sessions, subtitles and cleaning do nothing. A failure's text goes
// to standard error, apart from the benchmark's figures on standard output.
class Host final : public ICaptureGraphHost {
    void ShowCaptureFailure(const QString& text) override { std::fprintf(stderr, "%s\n", qUtf8Printable(text)); }
    void DetachPreviewSession() override {}
    void AttachPreviewSession() override {}
    void TakeSubtitleSide(IGraphBuilder2&) override {}
    void CleanGraph() override {}
};

// ffprobe walks the whole file and counts the video packets without decoding them, one packet
// being taken as one frame. The csv format with p=0 leaves the bare number, so "150\n" is trimmed
// to "150" and read as 150. Text that is not a number gives 0 rather than an error.
int CountFrames(const QString& path)
{
    return OutputOf({"ffprobe", "-v", "error", "-select_streams", "v", "-count_packets", "-show_entries",
                     "stream=nb_read_packets", "-of", "csv=p=0", path})
        .trimmed()
        .toInt();
}

/// Records the camera into `path` for the recording's length, without a preview.
void Record(const std::string& node, const QString& path)
{
    const auto graph = MakeCom<CFGManagerCapture>();
    const auto camera = MakeCom<CVideoCaptureFilter>(OpenVideoNode(node));
    graph->AddFilter(*camera, "Camera");
    // Declared before the capture graph that is given a reference to it: locals are destroyed in
    // reverse order, so the host outlives its user.
    Host host;
    CCaptureGraph capture(ComQuery<IGraphBuilder2>(graph), camera, nullptr, host);
    // Encoder, multiplexer and file writer, the last already holding its file name, are all chosen
    // before Rebuild is asked for the chain.
    capture.choices.videoEncoder = MakeVideoCompressor(VideoCompression::H264);
    capture.choices.multiplexer = MakeCom<CAviMuxFilter>();
    const auto writer = MakeCom<CFileWriter>();
    writer->SetFileName(path);
    capture.choices.fileWriter = writer;
    // Without this check a graph that lacks the recording chain would still run for five seconds,
    // and its processor time would pass for that of a recording.
    if (!capture.Rebuild(CapturePreview::None, true, CapturePreview::None, false).videoRecorded)
        throw std::runtime_error("the recording chain was not built");
    const auto control = ComQuery<IMediaControl>(graph);
    control->Run();
    // Sleeping takes time by the clock but next to no processor time, so what is measured is the
    // work the graph does meanwhile.
    std::this_thread::sleep_for(kRecording);
    // Stopped before returning, because the caller counts the frames of this file straight
    // afterwards.
    control->Stop();
}

void RecordCameraToH264(benchmark::State& state)
{
    // The peer's options are fixed text in kX264Settings, so our side has to start from fixed
    // settings too: the defaults.
    CurrentSettings() = {};
    RegisterStockFilters();
    RegisterCompressors();
    CameraFolder cameras;
    // The folder object stays in scope for the whole benchmark, since each recording opens this
    // node anew.
    const std::string node = cameras.Plug(0, Stream422());
    // The frames the camera gives, as it gives them.
    const QString frames =
        FfmpegFixture("camera-422.yuyv", QString("-i %1 -f rawvideo -pix_fmt yuyv422").arg(Quoted(Stream422())));
    const QString ours = ScratchPath("camera.avi");
    const QString peer = ScratchPath("peer.avi");
    // Links the two measurements: our call writes it and the peer's reads it, so ours has to run
    // first. That is why the peer's command is built inside a lambda, when it is about to run.
    // Built as a plain argument, it would take the 0 set here; built late, a recording of 150
    // frames gives "-frames:v 150".
    int recorded = 0;
    CompareWithPeer(state, 1.0, CpuTimeOfCall([&] {
                        Record(node, ours);
                        recorded = CountFrames(ours);
                    }),
                    [&] {
                        // The camera loops its 60 frames; the peer encodes as many, looping them the same way.
                        return CpuTimeOfCommand({"ffmpeg",
                                                 "-nostdin",
                                                 "-v",
                                                 "error",
                                                 "-y",
                                                 "-stream_loop",
                                                 "-1",
                                                 "-f",
                                                 "rawvideo",
                                                 "-pix_fmt",
                                                 "yuyv422",
                                                 "-s",
                                                 "640x480",
                                                 "-r",
                                                 "30",
                                                 "-i",
                                                 frames,
                                                 "-frames:v",
                                                 QString::number(recorded),
                                                 "-c:v",
                                                 "libx264",
                                                 "-threads",
                                                 "1",
                                                 "-x264-params",
                                                 kX264Settings,
                                                 "-f",
                                                 "avi",
                                                 peer})();
                    });
    // Both counts are reported so that a reader can see that the two sides encoded equally many
    // frames. Each is that of the last run, as every run overwrites the variable and the file.
    state.counters["frames"] = recorded;
    state.counters["peer_frames"] = CountFrames(peer);
}

// The count is fixed because each iteration waits out a five-second recording, however little
// processor time it takes.
BENCHMARK(RecordCameraToH264)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
