#include "Scene.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <gtest/gtest.h>

namespace {

struct Kind {
    const char* name;
    char code[5];
    const char* extension;
    /// Sample frames that the writer hands its encoder at a time.
    int audioBlock;
    /// How far apart a picture and the sound of its moment may be stamped, in seconds.
    double alignment;
};

const Kind kKinds[]{
    {"Flv", "FLV ", "flv", 1024, 0.003},
    {"Xvid", "XVID", "avi", 4096, 0.003},
    {"H264", "H264", "avi", 4096, 0.003},
    {"WindowsMedia", "WMV3", "wmv", 4096, 0.003},
};

std::unique_ptr<CRecordWriter> MakeRecorder(const Scene& scene, const Kind& kind, const QString& path)
{
    return std::make_unique<CRecordWriter>(scene.Format(kind.code, path), float(scene.frameRate));
}

class RecordingKinds : public testing::TestWithParam<Kind> {
protected:
    /// Starts recording the scene into the scratch file `name`, with the kind's extension, and gives its path.
    QString StartRecordingAs(const char* name)
    {
        const QString path = ScratchPath(QString(name) + '.' + kind.extension);
        EXPECT_EQ(StartRecording(slot, MakeRecorder(scene, kind, path)), std::nullopt);
        return path;
    }

    const Kind& kind = GetParam();
    const Scene scene;
    RecorderSlot slot;
};

/// The beep nearest to each flash, less the flash's time.
std::vector<double> Offsets(const std::vector<double>& flashes, const std::vector<double>& beeps)
{
    std::vector<double> offsets;
    for (const double flash : flashes) {
        if (beeps.empty())
            break;
        const auto nearest = std::ranges::min_element(beeps, {}, [&](double beep) { return std::abs(beep - flash); });
        offsets.push_back(*nearest - flash);
    }
    return offsets;
}

TEST_P(RecordingKinds, KeepsFlashAndBeepTogetherAcrossAPause)
{
    const QString path = StartRecordingAs("paused");
    // MELODRA_RECORDING_MINUTES=10 makes it as long as a song or two.
    const double seconds = 60 * std::max(qEnvironmentVariableIntValue("MELODRA_RECORDING_MINUTES"), 1);
    PlayScene(slot, scene, seconds, 20.5, 25.5);
    ASSERT_EQ(StopRecording(slot), std::nullopt);

    const Decoded decoded = Decode(path);
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.errors, "");
    const std::vector<double> flashes = FlashTimes(decoded);
    const std::vector<double> beeps = BeepTimes(decoded);
    // Five seconds were paused.
    EXPECT_NEAR(double(flashes.size()), seconds - 5, 1);
    EXPECT_NEAR(double(beeps.size()), seconds - 5, 1);
    EXPECT_NEAR(double(decoded.sound.size()) / Scene::kSampleRate, seconds - 5, 0.6);

    const std::vector<double> offsets = Offsets(flashes, beeps);
    ASSERT_FALSE(offsets.empty());
    const double allowed = 1.0 / scene.frameRate + double(kind.audioBlock) / Scene::kSampleRate + 0.005;
    for (size_t i = 0; i < offsets.size(); ++i)
        EXPECT_LE(std::abs(offsets[i] - offsets[0]), allowed) << "flash " << i << " at " << flashes[i];

    EXPECT_GT(ToneLevel(decoded, Scene::kToneHertz, 2.2, 0.7), 0.08);
    EXPECT_GT(ToneLevel(decoded, Scene::kBeepHertz, beeps.back(), 0.04), 0.3);

    if (QString(kind.extension) == "flv") {
        const ProcessResult check = RunProcess({"flvmeta", "--check", path});
        EXPECT_EQ(check.exitCode, 0) << check.output.constData() << check.errors.constData();
    }
}

TEST_P(RecordingKinds, StampsPictureAndSoundOfOneMomentAlike)
{
    const QString path = StartRecordingAs("aligned");
    const int64_t perFrame = Scene::kSampleRate / scene.frameRate;
    // Each picture and its sound come on the scene's own clock: a busy machine's pauses between the calls are no part
    // of it.
    const SoundTimeline::Clock::time_point began = SoundTimeline::Clock::now();
    for (int64_t i = 0; i < 4 * scene.frameRate; ++i) {
        const Bytes picture = scene.Picture(i);
        const auto at = [&](int64_t frame) {
            return began + std::chrono::milliseconds(frame * 1000 / scene.frameRate);
        };
        WriteRecordingFrame(slot, ConstFrame::Packed(picture.data(), {scene.width, scene.height}), at(i));
        // Sound comes once its last sample is taken, at the end of the picture's time.
        WriteRecordingAudio(slot, scene.Sound(i * perFrame, perFrame), at(i + 1));
    }
    ASSERT_EQ(StopRecording(slot), std::nullopt);

    const std::vector<double> flashes = StampedFlashTimes(path);
    std::vector<double> beeps = BeepTimes(Decode(path));
    const double start = SoundStartTime(path);
    for (double& beep : beeps)
        beep += start;
    const std::vector<double> offsets = Offsets(flashes, beeps);
    ASSERT_GE(offsets.size(), 2U);
    std::string seen;
    for (const double offset : offsets)
        seen += std::to_string(std::lround(offset * 1000)) + " ms ";
    RecordProperty("BeepAfterFlash", seen);
    // What a player shows and plays at one time was one moment: within the file's millisecond and the frame's own
    // rounding.
    for (const double offset : offsets)
        EXPECT_LE(std::abs(offset), kind.alignment) << "beep after flash: " << seen;
}

double Psnr(const QString& recording, const QString& source, const Scene& scene)
{
    const ProcessResult result = RunProcess(
        {"ffmpeg", "-nostdin", "-i", recording, "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
         QString("%1x%2").arg(scene.width).arg(scene.height), "-r", QString::number(scene.frameRate), "-i", source,
         "-lavfi", "[0:v]setpts=PTS-STARTPTS[a];[1:v]setpts=PTS-STARTPTS[b];[a][b]psnr", "-f", "null", "-"});
    const QString errors = QString::fromUtf8(result.errors);
    const qsizetype at = errors.lastIndexOf("average:");
    return at < 0 ? 0 : errors.mid(at + 8).section(' ', 0, 0).toDouble();
}

TEST_P(RecordingKinds, KeepsThePicture)
{
    // A detailed, moving picture, top-down as ffmpeg writes it.
    constexpr int kFrames = 100;
    const QString source = FfmpegFixture(
        "picture.bgra", QString("-f lavfi -i testsrc2=s=%1x%2:r=%3 -frames:v %4 -f rawvideo -pix_fmt bgra")
                            .arg(scene.width)
                            .arg(scene.height)
                            .arg(scene.frameRate)
                            .arg(kFrames));
    const Bytes pictures = FileContents(source);
    const size_t rowBytes = size_t(scene.width) * 4;
    const size_t frameBytes = rowBytes * size_t(scene.height);
    ASSERT_EQ(pictures.size(), frameBytes * kFrames);
    const QString path = StartRecordingAs("picture");
    const int64_t perFrame = Scene::kSampleRate / scene.frameRate;
    Bytes bottomUp(frameBytes);
    // On the scene's own clock, as above: stamped as they come, pictures that a busy machine holds up would take the
    // places of their neighbours.
    const SoundTimeline::Clock::time_point began = SoundTimeline::Clock::now();
    const auto at = [&](int64_t frame) { return began + std::chrono::milliseconds(frame * 1000 / scene.frameRate); };
    for (int64_t i = 0; i < kFrames; ++i) {
        const uint8_t* picture = pictures.data() + size_t(i) * frameBytes;
        for (int y = 0; y < scene.height; ++y)
            std::copy_n(picture + size_t(y) * rowBytes, rowBytes,
                        bottomUp.begin() + ptrdiff_t((scene.height - 1 - y) * rowBytes));
        WriteRecordingFrame(slot, ConstFrame::Packed(bottomUp.data(), {scene.width, scene.height}), at(i));
        WriteRecordingAudio(slot, scene.Sound(i * perFrame, perFrame), at(i + 1));
    }
    ASSERT_EQ(StopRecording(slot), std::nullopt);
    const double psnr = Psnr(path, source, scene);
    RecordProperty("psnr", QString::number(psnr, 'f', 1).toStdString());
    EXPECT_GE(psnr, 35);
}

/// The times of the stored pictures, in order: AVI gives H.264 no presentation times, and its decode times are the
/// frame times there.
std::vector<double> PictureTimes(const QString& path)
{
    std::vector<double> times;
    const QString listed =
        QString::fromUtf8(RunProcess({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                      "packet=pts_time,dts_time,size", "-of", "csv=p=0", path})
                              .output);
    for (const QString& line : listed.split('\n', Qt::SkipEmptyParts)) {
        const QString presentation = line.section(',', 0, 0);
        if (line.section(',', 2, 2).toLongLong() > 0)
            times.push_back((presentation == "N/A" ? line.section(',', 1, 1) : presentation).toDouble());
    }
    std::sort(times.begin(), times.end());
    return times;
}

TEST_P(RecordingKinds, BeginsWithItsFirstPictureAndLeavesNoFrameTimeEmptyAfterIt)
{
    // The sound runs before the first picture comes, in pieces of 1,024 sample frames handed in as their last sample
    // is taken; the pictures come every frame from 45 ms into it, each handed in 1 ms after its tick. The first
    // picture comes before the sound's pieces tell where they lie, or before any sound that a file waiting for its
    // first picture keeps, and is where the recording begins: the second picture takes the next frame time, not the
    // one after it.
    const QString path = StartRecordingAs("start");
    constexpr int64_t kPiece = 1024;
    constexpr int kFrames = 50;
    const SoundTimeline::Clock::time_point began = SoundTimeline::Clock::now();
    const auto on = [&](double seconds) {
        return began +
               std::chrono::duration_cast<SoundTimeline::Clock::duration>(std::chrono::duration<double>(seconds));
    };
    const auto tick = [&](int frame) { return 0.045 + double(frame) / scene.frameRate; };
    int64_t piece = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        for (; double((piece + 1) * kPiece) / Scene::kSampleRate < tick(frame) + 0.001; ++piece)
            WriteRecordingAudio(slot, scene.Sound(piece * kPiece, kPiece),
                                on(double((piece + 1) * kPiece) / Scene::kSampleRate));
        const Bytes picture = scene.Picture(frame);
        WriteRecordingFrame(slot, ConstFrame::Packed(picture.data(), {scene.width, scene.height}), on(tick(frame)));
    }
    ASSERT_EQ(StopRecording(slot), std::nullopt);

    const std::vector<double> times = PictureTimes(path);
    ASSERT_EQ(times.size(), size_t(kFrames));
    std::string steps;
    for (size_t i = 1; i < times.size(); ++i)
        if (std::lround((times[i] - times[i - 1]) * scene.frameRate) != 1)
            steps += std::to_string(i) + ": " + std::to_string(std::lround((times[i] - times[0]) * 1000)) + " ms ";
    EXPECT_EQ(steps, "") << "pictures that do not follow the one before by a frame";
}

INSTANTIATE_TEST_SUITE_P(, RecordingKinds, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& info) { return info.param.name; });

} // namespace
