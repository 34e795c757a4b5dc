#include "engine/FGManagerKinds.h"
#include "platform/graph/MemAllocator.h"
#include "platform/stock/StockFilters.h"
#include "platform/stock/video/VideoWindow.h"
#include "preview/MultigraphSession.h"
#include "support/Comparison.h"
#include "support/Fixtures.h"
#include "support/XServer.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 250;
constexpr auto kPeriod = 40ms;

struct Tally {
    /// How long after its turn each mixed frame was ready.
    std::vector<Clock::duration> delays;
    /// The pictures that the decoder left out in order to catch up.
    int64_t dropped = 0;
    int captures = 0;
};

/// Shows the mixed frames as the program does: each is copied into a pooled sample, which the window's renderer
/// scales on the processor when the window is of another size, and the window puts on the screen.
class Screen final : QObject {
public:
    explicit Screen(QSize window)
    {
        m_owner.resize(window);
        m_owner.show();
        m_window.SetOwner(&m_owner);
        m_owner.findChild<QWidget*>()->installEventFilter(this);
        m_pool->SetProperties({3, m_format.ByteCount()});
        m_pool->Commit();
    }

    void Show(ByteSpan frame)
    {
        const ComPtr<IMediaSample> sample = *m_pool->GetBuffer();
        std::copy(frame.begin(), frame.end(), sample->Data().begin());
        m_window.Show({sample, m_format});
    }

    /// The window paints the latest frame, and leaves out any that came while it was painting.
    int Paints() const { return m_paints; }

private:
    bool eventFilter(QObject*, QEvent* event) override
    {
        m_paints += event->type() == QEvent::Paint;
        return false;
    }

    static ffmpeg::PictureFormat Format()
    {
        ffmpeg::PictureFormat format =
            ffmpeg::PictureFormat{.aspect = {kWidth, kHeight}}.As(MEDIASUBTYPE_RGB32, {kWidth, kHeight});
        format.bottomUp = true;
        return format;
    }

    QWidget m_owner;
    VideoWindow m_window;
    const ffmpeg::PictureFormat m_format = Format();
    const ComPtr<CMemAllocator> m_pool = MakeCom<CMemAllocator>();
    int m_paints = 0;
};

/// Plays the film in real time, mixes it 25 times a second on a thread of its own, as the preview's source does, and
/// shows each frame in a window while this thread paints it.
void PlayThroughMixer(const QString& path, Screen& screen, Tally& tally)
{
    EffectSelection effects;
    const MixerPreviewParams params{kWidth, kHeight, 25, &effects};
    CMultiPlayerSession session;
    const auto record = std::make_shared<SOURCE_GRAPH_PARAM>();
    const auto graph = MakeCom<CFGManagerCustom>();
    const auto control = ComQuery<IMediaControl>(graph);
    Bytes frame(kWidth * kHeight * sizeof(uint32_t));
    if (Failed(session.Initialize(params)) || !session.AttachGraph(record, *graph) || Failed(graph->RenderFile(path)))
        throw std::runtime_error("The film does not open");

    // The first frame, for which the shaders are compiled, is made while the film waits.
    control->Pause();
    control->GetState(10s);
    session.RenderFrame(frame);
    screen.Show(frame);
    control->Run();

    QEventLoop painting;
    std::exception_ptr failure;
    std::thread mixing([&] {
        try {
            auto turn = Clock::now() + kPeriod / 2;
            for (int i = 0; i < kFrames; ++i, turn += kPeriod) {
                std::this_thread::sleep_until(turn);
                if (Failed(session.RenderFrame(frame)))
                    throw std::runtime_error("A frame was not mixed");
                screen.Show(frame);
                tally.delays.push_back(Clock::now() - turn);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            &painting, [&] { painting.quit(); }, Qt::QueuedConnection);
    });
    painting.exec();
    mixing.join();
    if (failure)
        std::rethrow_exception(failure);
    if (ComQuery<IMediaEventEx>(graph)->WaitForCompletion(60s) != S_OK)
        throw std::runtime_error("The film did not end");
    tally.dropped += kFrames - record->nPresentedFrames;
    tally.captures += record->nCaptures;
}

void Mix1080LinesTo720(benchmark::State& state)
{
    // Flat colours would count as a dark picture, which is drawn twice while the mixer looks for a thumbnail.
    const QString path = FfmpegFixture(
        "1080.mkv", QString("-f lavfi -i testsrc2=s=1920x1080:r=25,vignette -frames:v %1 -c:v libx264 -preset veryfast")
                        .arg(kFrames));
    RegisterStockFilters();
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    const XServer display;
    int argumentCount = 0;
    const QApplication application(argumentCount, nullptr);
    const QSize window(int(state.range(0)), int(state.range(1)));
    Screen screen(window);

    Tally tally;
    const auto ours = [&] { PlayThroughMixer(path, screen, tally); };
    CompareWithPeer(state, 1.0, CpuTimeOfCall(ours),
                    CpuTimeOfCommand({"mpv", "--no-config", "--really-quiet", "--vo=gpu", "--gpu-sw", "--framedrop=no",
                                      QString("--geometry=%1x%2").arg(window.width()).arg(window.height()), path}));

    std::vector<Clock::duration>& delays = tally.delays;
    std::ranges::sort(delays);
    state.counters["captures"] = tally.captures;
    state.counters["window_paints"] = screen.Paints();
    state.counters["dropped"] = double(tally.dropped);
    state.counters["late_frames"] = double(delays.end() - std::ranges::upper_bound(delays, kPeriod));
    state.counters["median_ms"] = delays[delays.size() / 2] / 1.0ms;
    state.counters["slowest_ms"] = delays.back() / 1.0ms;
}

/// Shown in a window of the mixer's size, and in a smaller one, to which the window scales it.
BENCHMARK(Mix1080LinesTo720)->Args({kWidth, kHeight})->Args({960, 540})->Iterations(2);

/// Processes that keep a processor each busy for as long as this object lives.
class BusyLoops {
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t id = fork();
            if (id == 0) {
                volatile uint64_t spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (id > 0)
                m_ids.push_back(id);
        }
    }
    BusyLoops(const BusyLoops&) = delete;
    ~BusyLoops()
    {
        for (const pid_t id : m_ids) {
            kill(id, SIGKILL);
            waitpid(id, nullptr, 0);
        }
    }

private:
    std::vector<pid_t> m_ids;
};

/// The frames that mpv leaves out of the film in a window of the mixer's size, on software OpenGL, dropping as it
/// does by default to keep time: those that its output and its decoder dropped, as a script in it reports at its end.
int64_t MpvDroppedFrames(const QString& path)
{
    const QString script = ScratchPath("count-drops.lua");
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("The drop counter cannot be written");
    file.write("local output, decoder = 0, 0\n"
               "mp.observe_property('frame-drop-count', 'number', function(_, v) output = v or output end)\n"
               "mp.observe_property('decoder-frame-drop-count', 'number', function(_, v) decoder = v or decoder end)\n"
               "mp.register_event('shutdown', function() io.stdout:write(string.format('dropped %d\\n', "
               "output + decoder)) end)\n");
    file.close();
    const ProcessResult result =
        RunProcess({"mpv", "--no-config", "--really-quiet", "--vo=gpu", "--gpu-sw", "--script=" + script,
                    QString("--geometry=%1x%2").arg(kWidth).arg(kHeight), path});
    const QByteArray report = result.output.mid(result.output.lastIndexOf("dropped ") + 8).trimmed();
    bool read = false;
    const int64_t dropped = report.toLongLong(&read);
    if (result.exitCode != 0 || !read)
        throw std::runtime_error("mpv gave no count of its dropped frames: " + result.errors.toStdString());
    return dropped;
}

/// With a busy loop for each of eight processors beside it, the frames that the mixer had not ready in their turn,
/// against the frames that mpv drops showing the same film beside the same loops, over the same 500 frames. The
/// ratio is of each count plus one, so that it is within 1 where we are late no more often than mpv drops.
void Mix1080LinesTo720BesideBusyLoops(benchmark::State& state)
{
    constexpr int kLoops = 8;
    const QString path = FfmpegFixture(
        "1080.mkv", QString("-f lavfi -i testsrc2=s=1920x1080:r=25,vignette -frames:v %1 -c:v libx264 -preset veryfast")
                        .arg(kFrames));
    RegisterStockFilters();
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    const XServer display;
    int argumentCount = 0;
    const QApplication application(argumentCount, nullptr);
    Screen screen({kWidth, kHeight});

    Tally tally;
    int64_t peerDropped = 0;
    {
        const BusyLoops loops(kLoops);
        for (auto _ : state) {
            PlayThroughMixer(path, screen, tally);
            peerDropped += MpvDroppedFrames(path);
        }
    }
    const auto late = std::ranges::count_if(tally.delays, [](Clock::duration delay) { return delay > kPeriod; });
    state.counters["ours_frames"] = double(late);
    state.counters["peer_frames"] = double(peerDropped);
    state.counters["ratio"] = double(late + 1) / double(peerDropped + 1);
    state.counters["target"] = 1;
    state.counters["dropped"] = double(tally.dropped);
    state.counters["slowest_ms"] = *std::ranges::max_element(tally.delays) / 1.0ms;
}

BENCHMARK(Mix1080LinesTo720BesideBusyLoops)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
