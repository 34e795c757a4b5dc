#include "capture/RecordWriter.h"
#include "support/Comparison.h"
#include "support/Fixtures.h"

#include <QProcess>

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
constexpr size_t kSoundBytesPerFrame = kSampleRate / kRate * 4;

int CountVideoPackets(const QString& path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v", "-count_packets", "-show_entries",
                            "stream=nb_read_packets", "-of", "csv=p=0", path});
    probe.waitForFinished(-1);
    return probe.readAllStandardOutput().trimmed().toInt();
}

/// As the preview's hook and the grabber would hand them on, with the sound in step.
void Record(const Bytes& pictures, const Bytes& sound, const QString& path)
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
    CRecordWriter recorder(format, kRate);
    for (int i = 0; i < kFrames; ++i) {
        const uint8_t* picture = pictures.data() + size_t(i % kPictures) * kFrameBytes;
        recorder.WriteVideoFrame(ConstFrame::Packed(picture, {kWidth, kHeight}));
        recorder.WriteAudio(ByteSpan(sound).subspan(size_t(i) * kSoundBytesPerFrame, kSoundBytesPerFrame));
    }
    if (recorder.Finish())
        throw std::runtime_error("The recording failed");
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

    // The same settings: 4:2:0, constant quantiser 26, no B-frames, 5 references, hexagonal search, sub-pixel level 5,
    // CAVLC, no 8x8 transform, one thread; AAC at 128 kbit/s.
    const QStringList peerCommand{"ffmpeg",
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
    CompareWithPeer(state, 1.25, CpuTimeOfCall([&] { Record(pictures, sound, ours); }), CpuTimeOfCommand(peerCommand));
    state.counters["lost_frames"] = kFrames - CountVideoPackets(ours);
    state.counters["peer_frames"] = CountVideoPackets(peer);
}

BENCHMARK(Record720LinesAt25)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
