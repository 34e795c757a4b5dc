#include "capture/RecordWriter.h"
#include "capture/Recording.h"
#include "support/Comparison.h"
#include "support/Fixtures.h"

#include <QProcess>

#include <chrono>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kRate = 25;
constexpr int kSampleRate = 44100;
/// Distinct pictures, shown in turn.
constexpr int kPictures = 25;
constexpr int kLoops = 10;
constexpr int kFrames = kPictures * kLoops;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;
/// Sample frames in each piece that the sound device hands on.
constexpr int kSoundBlockFrames = 1024;
constexpr size_t kSoundBlockBytes = size_t(kSoundBlockFrames) * 4;

int CountVideoPackets(const QString& path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v", "-count_packets", "-show_entries",
                            "stream=nb_read_packets", "-of", "csv=p=0", path});
    probe.waitForFinished(-1);
    return probe.readAllStandardOutput().trimmed().toInt();
}

/// The process's resident memory, in bytes.
int64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0;
    int64_t resident = 0;
    statm >> size >> resident;
    return resident * int64_t(sysconf(_SC_PAGESIZE));
}

/// What the clock rule did in the last recording, and the memory it took.
struct ClockCount {
    int64_t dropped = 0;
    /// Places in the time line that the rule skipped.
    int64_t gaps = 0;
    /// The most that the resident memory grew by while recording.
    int64_t residentGrowth = 0;
};

/// As the program records: the preview hands on a frame every 40 ms with the tick that it was drawn for, and the sound
/// thread each piece of sound as the device completes it, both in real time and through the recording's own entry
/// points.
ClockCount Record(const Bytes& pictures, const Bytes& sound, const QString& path)
{
    const RecordingFormat format{.kind = RecordKind("FLV "),
                                 .path = path,
                                 .width = kWidth,
                                 .height = kHeight,
                                 .bitDepth = 32,
                                 .sampleRate = kSampleRate,
                                 .channels = 2,
                                 .bitsPerSample = 16,
                                 .audioKbps = 128,
                                 .videoKbps = 960,
                                 .frameRate = kRate};
    CProductContext product(kDefaultSkinFile, Profile::InIniFile(ScratchPath("record-bench.ini")));
    const int64_t residentBefore = ResidentBytes();
    int64_t residentMost = residentBefore;
    RecorderSlot& slot = product.Recording.preview;
    auto writer = std::make_unique<CRecordWriter>(format, kRate);
    CRecordWriter& recorder = *writer;
    if (StartRecording(slot, std::move(writer)))
        throw std::runtime_error("The recording did not start");

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto at = [start](int64_t count, int perSecond) {
        return start + std::chrono::microseconds(count * 1'000'000 / perSecond);
    };
    std::thread soundThread([&] {
        const int64_t blocks = (int64_t(kFrames) * kSampleRate / kRate + kSoundBlockFrames - 1) / kSoundBlockFrames;
        for (int64_t i = 0; i < blocks; ++i) {
            std::this_thread::sleep_until(at((i + 1) * kSoundBlockFrames, kSampleRate));
            WriteRecordingAudio(slot, ByteSpan(sound).subspan(size_t(i) * kSoundBlockBytes, kSoundBlockBytes));
        }
    });
    for (int i = 0; i < kFrames; ++i) {
        std::this_thread::sleep_until(at(i, kRate));
        const uint8_t* picture = pictures.data() + size_t(i % kPictures) * kFrameBytes;
        RecordPreviewFrame(ConstFrame::Packed(picture, {kWidth, kHeight}),
                           std::chrono::duration_cast<RefDuration>(at(i, kRate).time_since_epoch()).count());
        residentMost = std::max(residentMost, ResidentBytes());
    }
    soundThread.join();
    recorder.Sync();
    const ClockCount count{.dropped = recorder.DroppedFrames(),
                           .gaps = recorder.VideoFrameIndex() - (kFrames - recorder.DroppedFrames()),
                           .residentGrowth = residentMost - residentBefore};
    if (StopRecording(slot))
        throw std::runtime_error("The recording failed");
    return count;
}

/// The peer's recording of the same pictures and sound into `peer`.
QStringList PeerCommand(const QString& frames, const QString& soundFile, const QString& peer)
{
    // The same settings: 4:2:0, constant quantiser 26, no B-frames, 5 references, hexagonal search, sub-pixel level 5,
    // CAVLC, no 8x8 transform, one thread; AAC at 128 kbit/s.
    return {"ffmpeg",
            "-v",
            "error",
            "-y",
            "-stream_loop",
            QString::number(kLoops - 1),
            "-f",
            "rawvideo",
            "-pix_fmt",
            "bgra",
            "-s",
            QString("%1x%2").arg(kWidth).arg(kHeight),
            "-r",
            QString::number(kRate),
            "-i",
            frames,
            "-f",
            "s16le",
            "-ar",
            QString::number(kSampleRate),
            "-ac",
            "2",
            "-i",
            soundFile,
            "-frames:v",
            QString::number(kFrames),
            "-shortest",
            "-pix_fmt",
            "yuv420p",
            "-c:v",
            "libx264",
            "-threads",
            "1",
            "-qp",
            "26",
            "-bf",
            "0",
            "-refs",
            "5",
            "-subq",
            "5",
            "-me_method",
            "hex",
            "-me_range",
            "16",
            "-8x8dct",
            "0",
            "-coder",
            "0",
            "-trellis",
            "0",
            "-g",
            "250",
            "-keyint_min",
            "25",
            "-sc_threshold",
            "40",
            "-x264-params",
            "aud=1:level=5.1",
            "-c:a",
            "aac",
            "-b:a",
            "128k",
            peer};
}

void Record720LinesAt25(benchmark::State& state)
{
    const QString frames =
        FfmpegFixture("720.bgra", QString("-f lavfi -i 'testsrc2=s=%1x%2:r=%3,noise=alls=6' -frames:v %4 -f rawvideo "
                                          "-pix_fmt bgra")
                                      .arg(kWidth)
                                      .arg(kHeight)
                                      .arg(kRate)
                                      .arg(kPictures));
    const QString soundFile = FfmpegFixture(
        "tones.s16",
        QString("-f lavfi -i 'sine=f=440:d=%1' -ac 2 -ar %2 -f s16le").arg(kFrames / kRate + 1).arg(kSampleRate));
    const Bytes pictures = FileContents(frames);
    const Bytes sound = FileContents(soundFile);
    const QString ours = ScratchPath("ours.flv");
    const QString peer = ScratchPath("peer.flv");

    const QStringList peerCommand = PeerCommand(frames, soundFile, peer);
    ClockCount clock;
    int64_t residentGrowth = 0;
    CompareWithPeer(state, 1.25, CpuTimeOfCall([&] {
                        clock = Record(pictures, sound, ours);
                        residentGrowth = std::max(residentGrowth, clock.residentGrowth);
                    }),
                    CpuTimeOfCommand(peerCommand));
    // Of the last run: frames missing from the file that the clock rule did not drop.
    state.counters["lost_frames"] = double(kFrames - clock.dropped - CountVideoPackets(ours));
    state.counters["clock_dropped"] = double(clock.dropped);
    state.counters["clock_gaps"] = double(clock.gaps);
    state.counters["peer_frames"] = CountVideoPackets(peer);
    state.counters["recording_resident_mib"] = double(residentGrowth) / (1 << 20);
}

BENCHMARK(Record720LinesAt25)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
