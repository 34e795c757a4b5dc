#include "LateMicrophone.h"
#include "Scene.h"
#include "capture/AudioInputLines.h"
#include "capture/CaptureGraphs.h"
#include "content/GraphWiring.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/stock/NullRenderer.h"
#include "platform/stock/StockFilters.h"
#include "platform/stock/capture/AudioCapture.h"
#include "support/Fixtures.h"
#include "support/NullSink.h"
#include "support/Process.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

#include <atomic>
#include <csignal>
#include <cstring>
#include <future>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/audio/PortAudioSession.h"
#include "platform/audio/SoundServer.h"
#include <functional>

#include <gtest/gtest.h>
#include <optional>

#include <pulse/pulseaudio.h>

namespace {

using namespace std::chrono_literals;

/// The streams that record from the source, as the sound server lists them: index, source, client, driver and
/// sample format.
std::vector<QStringList> RecordingsFrom(const QString& source)
{
    const auto lines = [](const QStringList& command) {
        return QString::fromUtf8(OutputOf(command)).split('\n', Qt::SkipEmptyParts);
    };
    QString index;
    for (const QString& line : lines({"pactl", "list", "short", "sources"}))
        if (line.section('\t', 1, 1) == source)
            index = line.section('\t', 0, 0);
    std::vector<QStringList> recordings;
    for (const QString& line : lines({"pactl", "list", "short", "source-outputs"}))
        if (!index.isEmpty() && line.section('\t', 1, 1) == index)
            recordings.push_back(line.split('\t'));
    return recordings;
}

/// A private sound server with two null sinks: "out", what the computer plays, and "mic", whose monitor is the
/// default input. With `sharedMemory` its clients take the sound through shared memory, as they do from a server as
/// it is usually run.
class TwoSinkServer {
public:
    explicit TwoSinkServer(bool sharedMemory = false)
    {
        m_server.emplace(QStringList{"env", "HOME=" + ScratchPath("runtime"), "pulseaudio", "-n", "--exit-idle-time=-1",
                                     "--use-pid-file=no"} +
                         (sharedMemory ? QStringList{} : QStringList{"--disable-shm"}) +
                         QStringList{"-L", "module-null-sink sink_name=out rate=44100", "-L",
                                     "module-null-sink sink_name=mic rate=44100", "-L",
                                     "module-native-protocol-unix auth-anonymous=1"});
        if (!WaitUntil([] { return RunProcess({"pactl", "info"}).exitCode == 0; }))
            throw std::runtime_error("PulseAudio did not start");
        OutputOf({"pactl", "set-default-sink", "out"});
        OutputOf({"pactl", "set-default-source", "mic.monitor"});
    }

    /// Plays a tone for half a minute into the sink. A null sink hands its sound to its monitor as seldom as its
    /// players let it, by default every two seconds: a player's `latencyMs` makes it as often as a sound card does.
    void Play(const QString& sink, int hertz, std::optional<int> latencyMs = {})
    {
        const QString tone = FfmpegFixture(QString("tone%1.wav").arg(hertz),
                                           QString("-f lavfi -i sine=f=%1:d=30 -ac 2 -ar 44100").arg(hertz));
        m_players.emplace_back(QStringList{"paplay", "-d", sink} +
                               (latencyMs ? QStringList{QString("--latency-msec=%1").arg(*latencyMs)} : QStringList{}) +
                               QStringList{tone});
    }

    /// Sings a steady tone into the sink, a little at a time, as a program that plays does.
    void Sing(const QString& sink, int hertz)
    {
        m_players.emplace_back(QStringList{"ffmpeg", "-v", "error", "-re", "-f", "lavfi", "-i",
                                           QString("sine=f=%1:sample_rate=48000").arg(hertz), "-ac", "2", "-f", "pulse",
                                           "-device", sink, "singer"});
    }

    pid_t Id() const { return m_server->Id(); }

    /// Ends the streams that record from the source, as a server does that cannot go on delivering them.
    void EndRecordingsFrom(const QString& source)
    {
        const QString cli = ScratchPath("pulse-cli");
        QFile::remove(cli);
        OutputOf({"pactl", "load-module", "module-cli-protocol-unix", "socket=" + cli});
        for (const QStringList& recording : RecordingsFrom(source))
            SendCommand(cli, "kill-source-output " + recording.value(0).toStdString() + '\n');
    }

private:
    /// Says a command to the server's command line, and waits for its answer.
    static void SendCommand(const QString& socketPath, const std::string& command)
    {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
        const QByteArray path = socketPath.toUtf8();
        std::copy_n(path.constData(), std::min<size_t>(size_t(path.size()), sizeof address.sun_path - 1),
                    address.sun_path);
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::write(socket, command.data(), command.size()) == ssize_t(command.size())) {
            char answer[256];
            ::shutdown(socket, SHUT_WR);
            while (::read(socket, answer, sizeof answer) > 0) {
            }
        }
        ::close(socket);
    }

    SoundServerEnvironment m_environment;
    std::optional<ChildProcess> m_server;
    std::list<ChildProcess> m_players;
};

/// While it lives, a source takes no more recordings: it holds as many paused ones as the sound server lets a source
/// have.
class FullSource {
public:
    explicit FullSource(const char* source) : m_loop(pa_threaded_mainloop_new())
    {
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "full source");
        pa_context_set_state_callback(m_context, &FullSource::OnChange, m_loop);
        pa_threaded_mainloop_lock(m_loop);
        pa_threaded_mainloop_start(m_loop);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0)
            while (PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) &&
                   pa_context_get_state(m_context) != PA_CONTEXT_READY)
                pa_threaded_mainloop_wait(m_loop);
        // Bounded, for a server that would take any number.
        constexpr int kMostRecordings = 4096;
        while (pa_context_get_state(m_context) == PA_CONTEXT_READY && m_taken.size() < kMostRecordings &&
               Take(source)) {
        }
        pa_threaded_mainloop_unlock(m_loop);
    }
    FullSource(const FullSource&) = delete;

    ~FullSource()
    {
        pa_threaded_mainloop_lock(m_loop);
        for (pa_stream* stream : m_taken) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }

    /// The recordings that it holds.
    size_t Taken() const { return m_taken.size(); }

private:
    static void OnChange(pa_context*, void* loop)
    {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }
    static void OnStreamChange(pa_stream*, void* loop)
    {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }

    /// Under the loop's lock: one more recording, paused; false when the source refused it.
    bool Take(const char* source)
    {
        constexpr pa_sample_spec kSpec{PA_SAMPLE_S16LE, 44100, 2};
        pa_stream* stream = pa_stream_new(m_context, "filler", &kSpec, nullptr);
        if (!stream)
            return false;
        pa_stream_set_state_callback(stream, &FullSource::OnStreamChange, m_loop);
        if (pa_stream_connect_record(stream, source, nullptr, PA_STREAM_START_CORKED) >= 0)
            while (pa_stream_get_state(stream) == PA_STREAM_CREATING)
                pa_threaded_mainloop_wait(m_loop);
        if (pa_stream_get_state(stream) != PA_STREAM_READY) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_unref(stream);
            return false;
        }
        m_taken.push_back(stream);
        return true;
    }

    pa_threaded_mainloop* m_loop;
    pa_context* m_context = nullptr;
    std::vector<pa_stream*> m_taken;
};

/// The starts, in seconds, of the stretches of 5 ms without sound, leaving out the first `skipped` seconds and the
/// last tenth of one.
std::vector<double> SilentStretches(const Decoded& decoded, double skipped)
{
    constexpr size_t kStretch = Scene::kSampleRate / 200;
    std::vector<double> starts;
    for (auto at = size_t(skipped * Scene::kSampleRate); at + kStretch + Scene::kSampleRate / 10 < decoded.sound.size();
         at += kStretch) {
        const auto begin = decoded.sound.begin() + ptrdiff_t(at);
        if (std::all_of(begin, begin + ptrdiff_t(kStretch), [](int16_t sample) { return std::abs(sample) < 100; }))
            starts.push_back(double(at) / Scene::kSampleRate);
    }
    return starts;
}

/// A sound server with a player's output and a microphone, and the stock filters, for each test.
class CaptureGraphs : public testing::Test {
protected:
    CaptureGraphs()
    {
        RegisterStockFilters();
        // The lists give the devices that the library found when it last started anew, as the record pane starts it.
        const PortAudioSession devices;
    }

    TwoSinkServer server;
    CProductContext product;
};

/// The same, with an event loop that is there before them, for the notices that the graphs post.
struct EventLoop {
    int argc = 0;
    QCoreApplication application{argc, nullptr};
};
class CaptureGraphsWithEvents : public EventLoop, public CaptureGraphs {};

/// The recording format that the panes start from.
WAVEFORMATEX DefaultWaveFormat()
{
    WAVEFORMATEX format;
    InitDefaultWaveFormat(format);
    return format;
}

/// Levels of a tone played at an eighth of full scale, which the recording gives as about 0.088: heard, and not there.
/// A loaded machine loses some of the system mix while its monitor stalls, and that is silence; a tone that goes to the
/// wrong side, or nowhere, is not there at all.
constexpr double kHeard = 0.05;
constexpr double kNotThere = 0.01;

/// Expects `heard` and not `absent` between `from` and `to` seconds.
void ExpectToneAlone(const Decoded& decoded, double heard, double absent, double from, double to)
{
    EXPECT_GT(SteadyToneLevel(decoded, heard, from, to), kHeard) << heard << " Hz";
    EXPECT_LT(SteadyToneLevel(decoded, absent, from, to), kNotThere) << absent << " Hz";
}

/// Starts the record context's graph on the input (the default one unless named) and waits for its first sound, as the
/// pane does before it records: the start does not wait for it. Null when the graph did not start or gave no sound
/// within seconds.
WAVEFORMATEX* StartHeard(WAVEFORMATEX& format, bool monitoring, bool systemOnly, bool mono, LevelSink meter = {},
                         CaptureLost lost = {}, SystemMixNotice systemMix = {}, const QString& device = "default")
{
    const auto levels = std::make_shared<std::atomic<int>>(0);
    LevelSink counted = [levels, meter = std::move(meter)](AudioLevels block) {
        ++*levels;
        if (meter)
            meter(block);
    };
    WAVEFORMATEX* started = StartRecordAudioCapture(format, device, monitoring, systemOnly, mono, std::move(counted),
                                                    std::move(lost), std::move(systemMix));
    // A fresh server's null sinks give their first sound a second or more after a stream starts.
    return started && WaitUntil([&] { return *levels > 0; }, 10s) ? started : nullptr;
}

/// Whether a start of the microphone alone, or with the system mix, succeeds within seconds, each try stopped again.
bool StartsAgain(WAVEFORMATEX& format, bool monitoring)
{
    return WaitUntil(
        [&] {
            const bool started = StartRecordAudioCapture(format, "default", monitoring, false, false) != nullptr;
            StopRecordAudioCapture();
            return started;
        },
        10s);
}

struct Recorded {
    QString path;
    /// How long the pictures took to hand over: the sound runs by the clock, and on a loaded machine that is longer
    /// than their own time.
    double seconds = 0;
};

/// Starts a recording, in `format`, of what the running capture graph delivers beside `pictures` pictures at 25 a
/// second, calling `beforeEach` with each picture's number first. The caller stops it.
Recorded RecordPictures(CProductContext& product, const WAVEFORMATEX& format, const QString& name, int pictures,
                        const std::function<void(int)>& beforeEach = {})
{
    const Scene scene;
    RecordingFormat recording = scene.Format("FLV ", ScratchPath(name));
    recording.sampleRate = int(format.nSamplesPerSec);
    recording.channels = format.nChannels;
    EXPECT_EQ(StartRecording(product.Recording.preview, std::make_unique<CRecordWriter>(recording, 25)), std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < pictures; ++i) {
        if (beforeEach)
            beforeEach(i);
        const Bytes picture = scene.Picture(i);
        RecordPreviewFrame(ConstFrame::Packed(picture.data(), {scene.width, scene.height}));
        std::this_thread::sleep_until(start + i * 40ms);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {recording.path, took.count()};
}

/// Records what the running capture graph delivers, in `format`, beside two seconds of pictures.
QString RecordTwoSeconds(CProductContext& product, const WAVEFORMATEX& format, const QString& name)
{
    const Recorded recorded = RecordPictures(product, format, name, 50);
    EXPECT_EQ(StopRecording(product.Recording.preview), std::nullopt);
    return recorded.path;
}

/// One channel of a recording's sound ("FL" or "FR"), as ffmpeg decodes it.
Decoded ChannelOf(const QString& path, const char* channel)
{
    const ProcessResult result = RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-af",
                                             QString("pan=mono|c0=%1").arg(channel), "-ar",
                                             QString::number(Scene::kSampleRate), "-f", "s16le", "-"});
    Decoded decoded{.exitCode = result.exitCode, .errors = result.errors};
    decoded.sound.resize(size_t(result.output.size()) / 2);
    std::memcpy(decoded.sound.data(), result.output.constData(), decoded.sound.size() * 2);
    return decoded;
}

/// The sample formats of the streams that record from the source.
QStringList RecordingFormatsOf(const QString& source)
{
    QStringList formats;
    for (const QStringList& recording : RecordingsFrom(source))
        formats << recording.value(4).trimmed();
    return formats;
}

TEST_F(CaptureGraphs, RecordsTheMicrophoneAndWhatThePlayerPlays)
{
    const QStringList devices = ListCaptureDevices(CLSID_AudioInputDeviceCategory);
    ASSERT_TRUE(devices.contains("default")) << devices.join(", ").toStdString();
    // The panes offer the sound server's own choice first, wherever the system lists it.
    const QStringList offered = ListAudioInputDevices();
    EXPECT_EQ(offered.value(0).toStdString(), "default") << offered.join(", ").toStdString();
    EXPECT_EQ(QSet(offered.begin(), offered.end()), QSet(devices.begin(), devices.end()));
    for (const QString& device : devices) {
        const ComPtr<IBaseFilter> filter = FindDeviceFilter(CLSID_AudioInputDeviceCategory, device);
        const auto lines = ComQuery<IAudioInputLines>(filter);
        ASSERT_TRUE(lines) << device.toStdString();
        EXPECT_FALSE(lines->Lines().isEmpty());
        EXPECT_TRUE(lines->Lines().contains(lines->EnabledLine()));
    }

    server.Play("out", 1000);
    server.Play("mic", 440);
    std::this_thread::sleep_for(300ms);

    // Microphone and system mix, then the system mix alone ("microphone mute"), whose clock is still the
    // microphone's: the sound lasts as long as the recording did, whatever the monitor delivered in time.
    for (const bool systemOnly : {false, true}) {
        SCOPED_TRACE(systemOnly ? "system only" : "both");
        std::atomic<int> levelBlocks = 0;
        WAVEFORMATEX format = DefaultWaveFormat();
        ASSERT_EQ(StartHeard(format, true, systemOnly, false, [&](AudioLevels) { ++levelBlocks; }), &format);

        const Recorded recorded = RecordPictures(product, format, systemOnly ? "system.flv" : "both.flv", 100);
        EXPECT_EQ(StopRecording(product.Recording.preview), std::nullopt);
        StopRecordAudioCapture();
        EXPECT_FALSE(IsRecordAudioCaptureRunning());
        EXPECT_GT(levelBlocks, 50);

        const Decoded decoded = Decode(recorded.path);
        EXPECT_EQ(decoded.errors, "");
        EXPECT_NEAR(double(decoded.sound.size()) / Scene::kSampleRate, recorded.seconds, 0.5);
        if (systemOnly) {
            ExpectToneAlone(decoded, 1000, 440, 1, 2);
            // The system's sound is the only sound, and it played all along: no block of it is missing.
            EXPECT_EQ(SilentStretches(decoded, 0.1), std::vector<double>{});
        } else {
            EXPECT_GT(SteadyToneLevel(decoded, 440, 1, 2), kHeard);
            ExpectToneAlone(decoded, 1000, 700, 1, 2);
        }
    }
}

TEST_F(CaptureGraphs, OffersTheSoundServersInputsAsTheyComeAndGo)
{
    // The outputs' monitors are the system mix, not inputs: the server's default is all there is.
    EXPECT_EQ(ListAudioInputDevices(), QStringList{"default"});

    // A microphone plugged in: mono at 48 kHz, which the server converts to what the grabber takes. It hears what is
    // played into a null sink of its own.
    std::atomic<int> changes = 0;
    const SoundSourceWatch watch([&] { ++changes; });
    // It says first that it listens: what came before that, its owner has to look for.
    ASSERT_TRUE(WaitUntil([&] { return changes > 0; }));
    std::this_thread::sleep_for(100ms);
    changes = 0;
    OutputOf({"pactl", "load-module", "module-null-sink", "sink_name=voice", "rate=48000"});
    server.Play("voice", 440, 20);
    std::this_thread::sleep_for(200ms);
    const QString module =
        QString::fromUtf8(
            OutputOf({"pactl", "load-module", "module-remap-source", "master=voice.monitor", "source_name=headset_mic",
                      "channels=1", "channel_map=mono", "source_properties=device.description=Headset"}))
            .trimmed();
    EXPECT_TRUE(WaitUntil([&] { return changes > 0; }));
    EXPECT_EQ(ListAudioInputDevices(), (QStringList{"default", "Headset"}));

    WAVEFORMATEX format = DefaultWaveFormat();
    ASSERT_EQ(StartHeard(format, false, false, false, {}, {}, {}, "Headset"), &format);
    EXPECT_EQ(RecordingFormatsOf("headset_mic"), QStringList{"s16le 2ch 44100Hz"});
    const QString path = RecordTwoSeconds(product, format, "headset.flv");
    StopRecordAudioCapture();
    EXPECT_GT(SteadyToneLevel(Decode(path), 440, 0.5, 1), kHeard);

    // Unplugged, it is gone from the list.
    changes = 0;
    OutputOf({"pactl", "unload-module", module});
    EXPECT_TRUE(WaitUntil([&] { return changes > 0; }));
    EXPECT_EQ(ListAudioInputDevices(), QStringList{"default"});
}

TEST_F(CaptureGraphs, PutsAMonoMicrophoneOnTheLeftAndTheSystemMixOnTheRight)
{
    server.Play("out", 1000);
    server.Play("mic", 440);
    std::this_thread::sleep_for(300ms);

    // The grabber takes the mono microphone, and gives the caller stereo: the derived fields follow each.
    {
        const auto grabber = MakeCom<CAudioGrabberIPTransformFilter>();
        WAVEFORMATEX asked = DefaultWaveFormat();
        asked.nAvgBytesPerSec = 1;
        asked.nBlockAlign = 1;
        grabber->Configure(asked, true, false, true, RecorderSlotId::Record, {});
        ASSERT_TRUE(grabber->HasLoopback());
        const WAVEFORMATEX taken = grabber->Format();
        EXPECT_EQ(std::tuple(taken.nChannels, taken.nBlockAlign, taken.nAvgBytesPerSec),
                  std::tuple(uint16_t(1), uint16_t(2), 88200u));
        EXPECT_EQ(std::tuple(asked.nChannels, asked.nBlockAlign, asked.nAvgBytesPerSec),
                  std::tuple(uint16_t(2), uint16_t(4), 176400u));
    }
    WAVEFORMATEX format = DefaultWaveFormat();
    ASSERT_EQ(StartHeard(format, true, false, true), &format);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
    EXPECT_EQ(RecordingFormatsOf("mic.monitor"), QStringList{"s16le 1ch 44100Hz"});
    const QString path = RecordTwoSeconds(product, format, "mono.flv");
    StopRecordAudioCapture();

    const Decoded left = ChannelOf(path, "FL");
    const Decoded right = ChannelOf(path, "FR");
    EXPECT_EQ(left.errors + right.errors, "");
    ExpectToneAlone(left, 440, 1000, 0.5, 1);
    ExpectToneAlone(right, 1000, 440, 0.5, 1);
}

TEST_F(CaptureGraphsWithEvents, RecordsAMicrophoneThatIsTheSystemMixOnce)
{
    OutputOf({"pactl", "set-default-source", "out.monitor"});
    EXPECT_TRUE(DefaultSourceIsSystemMix());
    server.Play("out", 1000);
    std::this_thread::sleep_for(300ms);

    // The microphone alone, as it is heard; mixed with itself, the tone would come out at nearly twice that level.
    struct Case {
        bool monitoring;
        bool mono;
        const char* what;
    };
    std::optional<double> heard;
    for (const Case c : {Case{false, false, "microphone alone"},
                         {true, false, "mixed"},
                         {true, true, "microphone left, system mix right"}}) {
        SCOPED_TRACE(c.what);
        WAVEFORMATEX format = DefaultWaveFormat();
        std::vector<SystemMixNews> told;
        ASSERT_EQ(
            StartHeard(format, c.monitoring, false, c.mono, {}, {}, [&](SystemMixNews news) { told.push_back(news); }),
            &format);
        EXPECT_EQ(RecordingFormatsOf("out.monitor").size(), 1);
        QCoreApplication::processEvents();
        const QString path = RecordTwoSeconds(product, format, QString("once-%1.flv").arg(c.what));
        StopRecordAudioCapture();
        // It is heard, through the microphone: nothing is missing.
        EXPECT_EQ(told, std::vector<SystemMixNews>{});
        const double left = SteadyToneLevel(ChannelOf(path, "FL"), 1000, 0.5, 1);
        const double right = SteadyToneLevel(ChannelOf(path, "FR"), 1000, 0.5, 1);
        if (!heard) {
            heard = left;
            ASSERT_GT(left, kHeard);
        }
        EXPECT_NEAR(left, *heard, kNotThere);
        EXPECT_NEAR(right, c.mono ? 0 : *heard, kNotThere);
    }
}

TEST_F(CaptureGraphsWithEvents, SaysOnceThatASystemMixIsMissingAndRecordsTheMicrophone)
{
    // A server with a microphone but no output, so that there is nothing whose sound could be mixed in.
    OutputOf({"pactl", "load-module", "module-sine-source", "source_name=voice", "rate=44100", "frequency=440"});
    OutputOf({"pactl", "set-default-source", "voice"});
    OutputOf({"pactl", "unload-module", "module-null-sink"});
    ASSERT_TRUE(WaitUntil([] { return AskSoundServerDefaults() && AskSoundServerDefaults()->sink.empty(); }));

    // Each start asks for the system mix, the microphone muted too; only the first says that it is missing. Once a
    // start has it, the next that goes without says so again.
    struct Case {
        bool systemOnly;
        bool withOutput;
        std::vector<SystemMixNews> told;
    };
    const std::vector<SystemMixNews> missing{SystemMixNews::Missing};
    // The last leaves a later start's missing system mix worth telling, as it was before.
    for (const Case& c : {Case{false, false, missing}, Case{true, false, {}}, Case{false, true, {}},
                          Case{false, false, missing}, Case{false, true, {}}}) {
        SCOPED_TRACE(testing::Message() << c.systemOnly << c.withOutput);
        if (c.withOutput)
            OutputOf({"pactl", "load-module", "module-null-sink", "sink_name=out", "rate=44100"});
        std::vector<SystemMixNews> told;
        WAVEFORMATEX format = DefaultWaveFormat();
        ASSERT_EQ(
            StartHeard(format, true, c.systemOnly, false, {}, {}, [&](SystemMixNews news) { told.push_back(news); }),
            &format);
        QCoreApplication::processEvents();
        const QString path = RecordTwoSeconds(product, format, "missing.flv");
        StopRecordAudioCapture();
        EXPECT_EQ(told, c.told);
        if (c.withOutput)
            OutputOf({"pactl", "unload-module", "module-null-sink"});
        // The microphone is heard, also where it was to be muted.
        EXPECT_GT(SteadyToneLevel(Decode(path), 440, 0.5, 1), kHeard);
    }
}

TEST_F(CaptureGraphsWithEvents, SaysSoWhenTheSystemMixStopsAndGoesOnWithTheMicrophone)
{
    server.Play("out", 1000);
    server.Play("mic", 440);
    std::this_thread::sleep_for(300ms);

    // Mixed, and with the microphone muted: either way the microphone is what is heard after the loss.
    for (const bool systemOnly : {false, true}) {
        SCOPED_TRACE(systemOnly ? "system only" : "both");
        bool microphoneLost = false;
        bool systemMixLost = false;
        WAVEFORMATEX format = DefaultWaveFormat();
        ASSERT_EQ(StartHeard(
                      format, true, systemOnly, false, {}, [&] { microphoneLost = true; },
                      [&](SystemMixNews news) { systemMixLost = news == SystemMixNews::Lost; }),
                  &format);
        const Recorded recorded =
            RecordPictures(product, format, systemOnly ? "mutedmixlost.flv" : "mixlost.flv", 100, [&](int picture) {
                if (picture == 25)
                    server.EndRecordingsFrom("out.monitor");
                QCoreApplication::processEvents();
            });
        EXPECT_TRUE(WaitUntil([&] {
            QCoreApplication::processEvents();
            return systemMixLost;
        }));
        EXPECT_FALSE(microphoneLost);
        EXPECT_TRUE(IsRecordAudioCaptureRunning());
        EXPECT_EQ(StopRecording(product.Recording.preview), std::nullopt);
        StopRecordAudioCapture();

        // The microphone's sound goes on to the end, and its clock with it.
        const Decoded decoded = Decode(recorded.path);
        EXPECT_EQ(decoded.errors, "");
        EXPECT_NEAR(double(decoded.sound.size()) / Scene::kSampleRate, recorded.seconds, 0.5);
        ExpectToneAlone(decoded, 440, 1000, 3, 4);
    }
}

/// Music on the default output, "out", and a tone of its own on a headset beside it; the microphone sings too.
void PlayOnTwoOutputs(TwoSinkServer& server)
{
    OutputOf({"pactl", "load-module", "module-null-sink", "sink_name=headset", "rate=44100"});
    server.Play("out", 1000, 20);
    server.Play("headset", 700, 20);
    server.Play("mic", 440);
    std::this_thread::sleep_for(300ms);
}

/// Stops the recording and its graph, the system mix read from the headset by then, and decodes the recording, which
/// has lost nothing of its length.
Decoded StopOnTheHeadset(CProductContext& product, const Recorded& recorded)
{
    EXPECT_TRUE(IsRecordAudioCaptureRunning());
    EXPECT_EQ(StopRecording(product.Recording.preview), std::nullopt);
    EXPECT_EQ(RecordingsFrom("headset.monitor").size(), 1u);
    EXPECT_EQ(RecordingsFrom("out.monitor").size(), 0u);
    StopRecordAudioCapture();
    Decoded decoded = Decode(recorded.path);
    EXPECT_EQ(decoded.errors, "");
    EXPECT_NEAR(double(decoded.sound.size()) / Scene::kSampleRate, recorded.seconds, 0.5);
    return decoded;
}

/// Where the tone comes in, to a twentieth of a second; `until` when it does not before.
double ToneComesIn(const Decoded& decoded, double hertz, double until)
{
    constexpr double kPiece = 0.05;
    double at = 0;
    while (at < until && ToneLevel(decoded, hertz, at, kPiece) < kHeard)
        at += kPiece;
    return at;
}

TEST_F(CaptureGraphs, FollowsTheDefaultOutputWhenItChangesDuringARecording)
{
    // The music plays on the default output and follows it to the headset.
    PlayOnTwoOutputs(server);
    // The microphone muted: the system mix is all that is heard.
    WAVEFORMATEX format = DefaultWaveFormat();
    ASSERT_EQ(StartHeard(format, true, true, false), &format);
    constexpr int kSwitchPicture = 50;
    std::chrono::steady_clock::time_point started;
    // Seconds into the recording: the change asked for, and answered. On a loaded machine the pictures, the server
    // and its command can each run late, so the sound that follows is looked for between the two.
    double switching = 0;
    double switched = 0;
    const auto secondsIn = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    const Recorded recorded = RecordPictures(product, format, "followed.flv", 100, [&](int picture) {
        if (picture == 0)
            started = std::chrono::steady_clock::now();
        if (picture == kSwitchPicture) {
            switching = secondsIn();
            OutputOf({"pactl", "set-default-sink", "headset"});
            switched = secondsIn();
        }
    });
    // What plays where as the recording ends, and the headset's tone second by second: should its tone be missing,
    // these tell whether its player or the recording lost it.
    const QByteArray players = OutputOf({"pactl", "list", "short", "sink-inputs"});
    const Decoded decoded = StopOnTheHeadset(product, recorded);
    std::string headsetLevels;
    for (int second = 0; second < int(recorded.seconds); ++second)
        headsetLevels += std::to_string(SteadyToneLevel(decoded, 700, second, 1)) + ' ';
    ExpectToneAlone(decoded, 1000, 700, 0.5, 1);
    EXPECT_GT(SteadyToneLevel(decoded, 1000, 3, 1), kHeard);
    EXPECT_GT(SteadyToneLevel(decoded, 700, 3, 1), kHeard) << "by the second: " << headsetLevels << "\nplaying:\n"
                                                           << players.toStdString();
    // The headset's sound comes in where the switch was made, and the music goes on with no more silence than the
    // switch's own gap: the server's news of the change and the new monitor's first sound, which a loaded machine can
    // hold up for some tens of milliseconds, as it can the first sound of all and a read here and there.
    const double comesIn = ToneComesIn(decoded, 700, recorded.seconds);
    EXPECT_GE(comesIn, switching - 0.05);
    EXPECT_LE(comesIn, switched + 0.25);
    EXPECT_LE(SilentStretches(decoded, 0.25).size() * 0.005, 0.15);
}

TEST_F(CaptureGraphs, StaysOnTheOutputItHearsWhileTheNewDefaultsMonitorRefusesItAndFollowsAtTheNextChange)
{
    PlayOnTwoOutputs(server);
    // The headset's monitor takes no recording at first.
    std::optional<FullSource> full(std::in_place, "headset.monitor");
    const size_t filled = full->Taken();
    ASSERT_GT(filled, 0u);
    WAVEFORMATEX format = DefaultWaveFormat();
    ASSERT_EQ(StartHeard(format, true, true, false), &format);
    constexpr int kRefusedPicture = 50;
    constexpr int kFollowedPicture = 100;
    size_t readingOut = 0;
    size_t readingHeadset = 0;
    std::chrono::steady_clock::time_point started;
    // Seconds into the recording: the last change asked for, and answered. On a loaded machine the pictures, the
    // server and its commands can each run a second late, so the sound that follows is looked for from then on.
    double following = 0;
    double followed = 0;
    const auto secondsIn = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    const Recorded recorded = RecordPictures(product, format, "refused.flv", 200, [&](int picture) {
        if (picture == 0)
            started = std::chrono::steady_clock::now();
        if (picture == kRefusedPicture)
            OutputOf({"pactl", "set-default-sink", "headset"});
        if (picture == kFollowedPicture - 1) {
            readingOut = RecordingsFrom("out.monitor").size();
            readingHeadset = RecordingsFrom("headset.monitor").size();
        }
        if (picture == kFollowedPicture) {
            // Room again, and the default output changes once more, to the one it was and back.
            full.reset();
            OutputOf({"pactl", "set-default-sink", "out"});
            following = secondsIn();
            OutputOf({"pactl", "set-default-sink", "headset"});
            followed = secondsIn();
        }
    });
    // Refused, the mix stayed where it was.
    EXPECT_EQ(readingOut, 1u);
    EXPECT_EQ(readingHeadset, filled);

    // The recording goes on to its end. The music follows the default output to the headset, which the mix could not
    // yet hear, and comes in again with the headset's own tone at the next change.
    const Decoded decoded = StopOnTheHeadset(product, recorded);
    ExpectToneAlone(decoded, 1000, 700, 0.5, 1.25);
    EXPECT_GT(SteadyToneLevel(decoded, 700, followed + 0.5, 1), kHeard);
    EXPECT_GT(SteadyToneLevel(decoded, 1000, followed + 0.5, 1), kHeard);
    const double comesIn = ToneComesIn(decoded, 700, recorded.seconds);
    EXPECT_GE(comesIn, following - 0.05);
    EXPECT_LE(comesIn, followed + 0.25);
}

TEST_F(CaptureGraphs, ASoundServerThatStopsAnsweringHoldsUpNoStopOfTheSystemMix)
{
    auto grabber = MakeCom<CAudioGrabberIPTransformFilter>();
    WAVEFORMATEX format = DefaultWaveFormat();
    grabber->Configure(format, true, false, false, RecorderSlotId::Record, {});
    ASSERT_TRUE(grabber->HasLoopback());
    grabber->StartLoopback();
    // The server keeps its connections but answers nothing, as a hung one does.
    kill(server.Id(), SIGSTOP);
    auto closing = std::async(std::launch::async, [&] { grabber = nullptr; });
    const std::future_status closed = closing.wait_for(5s);
    kill(server.Id(), SIGCONT);
    EXPECT_EQ(closed, std::future_status::ready);
}

TEST_F(CaptureGraphs, ReportsASystemMixThatEndedBeforeItRan)
{
    auto grabber = MakeCom<CAudioGrabberIPTransformFilter>();
    WAVEFORMATEX format = DefaultWaveFormat();
    grabber->Configure(format, true, false, false, RecorderSlotId::Record, {});
    ASSERT_TRUE(grabber->HasLoopback());
    server.EndRecordingsFrom("out.monitor");
    ASSERT_TRUE(WaitUntil([] { return RecordingsFrom("out.monitor").empty(); }));
    std::this_thread::sleep_for(200ms);
    std::atomic<bool> lost = false;
    grabber->StartLoopback([&] { lost = true; });
    EXPECT_TRUE(WaitUntil([&] { return lost.load(); }));
}

TEST_F(CaptureGraphs, ASoundServerThatStopsAnsweringHoldsUpNoStopOfTheRecordingsSound)
{
    server.Play("mic", 440);
    std::this_thread::sleep_for(300ms);
    // The microphone alone, and with the system mix.
    for (const bool monitoring : {false, true}) {
        SCOPED_TRACE(monitoring ? "mixed" : "microphone alone");
        WAVEFORMATEX format = DefaultWaveFormat();
        ASSERT_EQ(StartRecordAudioCapture(format, "default", monitoring, false, false), &format);
        std::this_thread::sleep_for(500ms);
        kill(server.Id(), SIGSTOP);
        // Should the stop hang, the server answers again after a while, so that the run goes on.
        std::promise<void> stopped;
        auto resumed = std::async(std::launch::async, [&, done = stopped.get_future()] {
            done.wait_for(15s);
            kill(server.Id(), SIGCONT);
        });
        const auto started = std::chrono::steady_clock::now();
        StopRecordAudioCapture();
        const auto took = std::chrono::steady_clock::now() - started;
        stopped.set_value();
        resumed.wait();
        EXPECT_LT(took, 5s);
        EXPECT_FALSE(IsRecordAudioCaptureRunning());

        // Once the server answers again, what was given up finishes and the device opens again; until then a start
        // fails at once.
        EXPECT_TRUE(StartsAgain(format, monitoring));
    }
}

/// A start that waits once for a server that does not answer (2 s), with the rest of its work. Under the thread checker
/// that rest may take nearly two seconds on a loaded machine; two waits would still take longer.
#if defined(__SANITIZE_THREAD__)
constexpr auto kOneWaitForTheServer = 5s;
#else
constexpr auto kOneWaitForTheServer = 3500ms;
#endif

TEST_F(CaptureGraphs, AStartWhileTheSoundServerDoesNotAnswerFailsWithinSeconds)
{
    // The microphone alone, and with the system mix.
    for (const bool monitoring : {false, true}) {
        SCOPED_TRACE(monitoring ? "mixed" : "microphone alone");
        WAVEFORMATEX format = DefaultWaveFormat();
        {
            const ProcessFreeze freeze(server.Id());
            const auto started = std::chrono::steady_clock::now();
            EXPECT_EQ(StartRecordAudioCapture(format, "default", monitoring, false, false), nullptr);
            // One wait for the server (2 s), not one for the system mix and another for the microphone.
            EXPECT_LT(std::chrono::steady_clock::now() - started, kOneWaitForTheServer);
            EXPECT_EQ(ProcessState(server.Id()), 'T') << "the server went on during the start";
            EXPECT_FALSE(IsRecordAudioCaptureRunning());
        }
        // What waited for the server finishes once it answers, and the device opens again.
        EXPECT_TRUE(StartsAgain(format, monitoring));
    }
}

TEST_F(CaptureGraphs, FailsForADeviceThatIsNotThereAndRunsTwoAtOnce)
{
    // One that the system lists but that will not open fails only as its graph runs, with the system mix started:
    // a start that fails leaves nothing behind, neither a graph nor a stream from the sound server.
    // One without an output pin connects through none.
    SetDeviceProvider(CLSID_AudioInputDeviceCategory, [] {
        return std::vector<FilterRegistration>{
            {.clsid = CAudioCaptureFilter::kClsid,
             .name = "Broken microphone",
             .category = CLSID_AudioInputDeviceCategory,
             .instance = "Broken microphone",
             .factory = []() -> ComPtr<IUnknown> { return MakeCom<CAudioCaptureFilter>("No such device"); }},
            {.clsid = CLSID_NullRenderer,
             .name = "Speaker",
             .category = CLSID_AudioInputDeviceCategory,
             .instance = "Speaker",
             .factory = MakeObject<CDiscardingRenderer>}};
    });
    WAVEFORMATEX format = DefaultWaveFormat();
    for (const char* device : {"No such microphone", "Broken microphone", "Speaker"}) {
        SCOPED_TRACE(device);
        EXPECT_EQ(StartRecordAudioCapture(format, device, true, false, false), nullptr);
        EXPECT_FALSE(IsRecordAudioCaptureRunning());
        EXPECT_EQ(RecordingsFrom("out.monitor").size(), 0u);
    }
    RegisterAudioCaptureDevices();
    StopRecordAudioCapture();
    // Stopping what never started does nothing.
    StopScreenAudioCapture();

    // The screen capture's graph runs beside the record pane's, on the same device.
    WAVEFORMATEX screenFormat = DefaultWaveFormat();
    ASSERT_EQ(StartRecordAudioCapture(format, "default", false, false, false), &format);
    EXPECT_EQ(StartScreenAudioCapture(screenFormat, "default", false, false, false), &screenFormat);
    StopScreenAudioCapture();
    EXPECT_TRUE(IsRecordAudioCaptureRunning());
    StopRecordAudioCapture();
}

TEST_F(CaptureGraphsWithEvents, AStartReturnsBeforeASlowDevicesFirstSoundAndSaysWhenItHasCome)
{
    CLateMicrophone::Offer("Late microphone", 1500ms);
    WAVEFORMATEX format = DefaultWaveFormat();
    std::optional<std::chrono::steady_clock::time_point> sounding;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(StartRecordAudioCapture(format, "Late microphone", false, false, false, {}, {}, {},
                                      [&] { sounding = std::chrono::steady_clock::now(); }),
              &format);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
    EXPECT_TRUE(IsRecordAudioCaptureRunning());
    EXPECT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return sounding.has_value();
        },
        5s));
    if (sounding) {
        EXPECT_GE(*sounding - started, 1500ms);
    }
    StopRecordAudioCapture();
    RegisterAudioCaptureDevices();
}

} // namespace

TEST(KilledSoundServer, TheRecordingsSoundIsReportedLostAndItsStopWaitsForNothing)
{
    int argc = 0;
    const QCoreApplication application(argc, nullptr);
    RegisterStockFilters();
    CProductContext product;
    // A server killed while its clients take the sound through its shared memory can leave the device's own thread
    // waiting for ever, and with it any call of the device; the kill lands at another point of the reads each time.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        TwoSinkServer server(true);
        {
            const PortAudioSession devices;
        }
        server.Sing("mic", 440);
        server.Play("out", 1000);
        std::this_thread::sleep_for(300ms);
        std::atomic<bool> lost = false;
        WAVEFORMATEX format = DefaultWaveFormat();
        ASSERT_EQ(StartHeard(format, true, false, false, {}, [&] { lost = true; }), &format);
        std::this_thread::sleep_for(700ms + round * 150ms);
        kill(server.Id(), SIGKILL);
        EXPECT_TRUE(WaitUntil(
            [&] {
                QCoreApplication::processEvents();
                return lost.load();
            },
            8s))
            << "the microphone's loss was not reported";
        // A stop that hangs is left to itself: nothing brings the killed server back.
        auto stopped = std::make_shared<std::promise<void>>();
        std::future<void> done = stopped->get_future();
        std::thread([stopped] {
            StopRecordAudioCapture();
            stopped->set_value();
        }).detach();
        ASSERT_EQ(done.wait_for(4s), std::future_status::ready) << "the stop hangs";
        EXPECT_FALSE(IsRecordAudioCaptureRunning());
    }
}
