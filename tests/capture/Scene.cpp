/*
 * Makes a film whose picture and sound can be recognised after encoding, feeds it to a recorder,
 * and measures what a recorded file gives back. At the start of each second the picture flashes
 * and a beep sounds over a constant quiet tone, so the distance between flash and beep shows how
 * well the two streams stay together. PlayScene and FeedPreviewFrames hand the scene to a
 * recorder; Decode turns a finished file into brightnesses and samples through ffmpeg. FlashTimes,
 * BeepTimes and the tone levels work on that result, while StampedFlashTimes and SoundStartTime
 * ask the file for its own time stamps.
 */
#include "Scene.h"

#include "capture/RecordWriter.h"
#include "content/ProductContext.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr double kBeepSeconds = 0.05;
/// So that the clock, which may drop a frame, never drops a whole flash.
constexpr int kFlashFrames = 3;
// Beep and tone together peak at 0.62 of full scale, so their sum fits 16 bits. BeepTimes looks
// for 0.35, which lies between the tone alone and that peak.
constexpr double kBeepLevel = 0.5;
constexpr double kToneLevel = 0.12;

// Reads raw 16-bit samples in the machine's byte order; an odd last byte is dropped.
std::vector<int16_t> Samples(const QString& path)
{
    const Bytes bytes = FileContents(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

} // namespace

// Four bytes a pixel, rows without padding. At 25 frames a second, pictures 0 to 2, 25 to 27 and
// so on are flashes; the others are a dim pattern with a bright box that moves 4 pixels a picture.
Bytes Scene::Picture(int64_t index) const
{
    const bool flash = index % frameRate < kFlashFrames;
    Bytes pixels(size_t(width) * size_t(height) * 4);
    // The box wraps before it would leave the right edge; the lower bound of 1 keeps a width of 48
    // or less from dividing by zero.
    const int boxX = int(index * 4 % std::max(width - 48, 1));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = row + size_t(x) * 4;
            const bool box = x >= boxX && x < boxX + 48 && y >= height / 3 && y < height / 3 + 48;
            const auto shade = uint8_t(flash ? 250 : box ? 200 : 30 + (x + y) % 64);
            pixel[0] = shade;
            pixel[1] = flash ? 250 : uint8_t(shade / 2 + y % 32);
            pixel[2] = flash ? 250 : uint8_t(box ? 40 : 60 + x % 40);
            pixel[3] = 255;
        }
    }
    return pixels;
}

// Each sample depends only on its place in the scene, so pieces of any length that follow each
// other join without a jump in the tones.
Bytes Scene::Sound(int64_t first, int64_t count) const
{
    std::vector<int16_t> samples;
    samples.reserve(size_t(count) * kChannels);
    for (int64_t s = first; s < first + count; ++s) {
        const double t = double(s) / kSampleRate;
        double level = kToneLevel * std::sin(2 * std::numbers::pi * kToneHertz * t);
        if (std::fmod(t, 1.0) < kBeepSeconds)
            level += kBeepLevel * std::sin(2 * std::numbers::pi * kBeepHertz * t);
        const auto sample = int16_t(std::lround(level * 32767));
        // The same sample for left and right, which fits the format only while kChannels is 2.
        samples.push_back(sample);
        samples.push_back(sample);
    }
    Bytes bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// The kind needs at least four characters, as in "FLV " with its space: exactly four bytes are
// copied, in memory order. Bit depth and sample size have to match what Picture and Sound produce.
RecordingFormat Scene::Format(const char* kind, const QString& path, int videoKbps) const
{
    uint32_t code = 0;
    std::memcpy(&code, kind, sizeof code);
    return {.kind = code,
            .path = path,
            .width = width,
            .height = height,
            .bitDepth = 32,
            .sampleRate = kSampleRate,
            .channels = kChannels,
            .bitsPerSample = 16,
            .audioKbps = 128,
            .videoKbps = videoKbps,
            .frameRate = frameRate};
}

// Steps through the scene a millisecond at a time without waiting. Pictures are handed in up to 15
// ms late and sound in pieces of 5 to 30 ms; the seed makes the same run repeatable. Pictures and
// sound keep coming during a pause, so leaving them out is up to the recorder.
void PlayScene(RecorderSlot& slot, const Scene& scene, double seconds, double pauseFrom, double pauseTo, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> lateness(0, 15);
    std::uniform_int_distribution<int> piece(5, 30);
    const int64_t endMs = int64_t(seconds * 1000);
    // Whole milliseconds: 25 frames a second give 40, but a rate that does not divide 1000 would
    // make the pictures run slightly fast.
    const int64_t framePeriodMs = 1000 / scene.frameRate;
    int64_t nextFrame = 0;
    int64_t frameDue = lateness(random);
    int64_t soundWritten = 0;
    int64_t pieceEnd = int64_t(piece(random)) * Scene::kSampleRate / 1000;
    bool paused = false;
    // The recorder is told when each call came on the scene's own clock, which runs faster than the wall's.
    const SoundTimeline::Clock::time_point start = SoundTimeline::Clock::now();
    const auto at = [&](int64_t ms) { return start + std::chrono::milliseconds(ms); };
    for (int64_t ms = 0; ms <= endMs; ++ms) {
        const bool pause = ms >= int64_t(pauseFrom * 1000) && ms < int64_t(pauseTo * 1000);
        if (pause != paused) {
            TogglePauseRecording(slot, at(ms));
            paused = pause;
        }
        // With a lateness of 12 ms, picture 1 is handed in at 52 ms but stamped 40 ms.
        while (ms >= frameDue) {
            const Bytes picture = scene.Picture(nextFrame);
            // Each picture with the tick that it was drawn for, as the preview hands them on.
            WriteRecordingFrame(slot, ConstFrame::Packed(picture.data(), {scene.width, scene.height}),
                                at(nextFrame * framePeriodMs));
            ++nextFrame;
            frameDue = nextFrame * framePeriodMs + lateness(random);
        }
        // A piece goes in at the first millisecond by which its last sample has been taken;
        // multiplying both sides avoids rounding. A piece still unfinished at the end is not
        // written, so the sound may stop up to 30 ms early.
        if (pieceEnd * 1000 <= ms * Scene::kSampleRate) {
            WriteRecordingAudio(slot, scene.Sound(soundWritten, pieceEnd - soundWritten), at(ms));
            soundWritten = pieceEnd;
            pieceEnd += int64_t(piece(random)) * Scene::kSampleRate / 1000;
        }
    }
}

void FeedPreviewFrames(const Scene& scene, int first, int count)
{
    for (int index = first; index < first + count; ++index) {
        const Bytes picture = scene.Picture(index);
        RecordPreviewFrame(ConstFrame::Packed(picture.data(), {scene.width, scene.height}));
    }
    // The writer is looked at and used under the slot's lock. The cast gives null for an empty
    // slot or another kind of writer, and then nothing is synced.
    RecorderSlot& slot = Product().Recording.preview;
    CAutoLock lock(slot.lock);
    if (auto* recorder = dynamic_cast<CRecordWriter*>(slot.writer.get()))
        recorder->Sync();
}

Decoded Decode(const QString& path)
{
    const QString video = ScratchPath("decoded-video.raw");
    const QString sound = ScratchPath("decoded-sound.raw");
    // Leftovers of an earlier call would otherwise be read as this file's streams when one of them
    // is absent.
    QFile::remove(video);
    QFile::remove(sound);
    const QByteArray streams =
        RunProcess({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", path}).output;
    QStringList command{"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path};
    // Only streams that are there are mapped, because ffmpeg fails on a mapping that matches
    // nothing.
    if (streams.contains("video"))
        command << "-map"
                << "0:v"
                << "-vf"
                << "scale=16:16,format=gray"
                << "-r"
                << "25"
                << "-f"
                << "rawvideo" << video;
    if (streams.contains("audio"))
        command << "-map"
                << "0:a"
                << "-ac"
                << "1"
                << "-ar" << QString::number(Scene::kSampleRate) << "-f"
                << "s16le" << sound;
    const ProcessResult result = RunProcess(command);
    Decoded decoded{.exitCode = result.exitCode, .errors = result.errors};
    if (QFile::exists(video)) {
        const Bytes pixels = FileContents(video);
        // One picture is 16 by 16 grey bytes, so 256 bytes average to one brightness; an
        // incomplete last picture is ignored.
        for (size_t at = 0; at + 256 <= pixels.size(); at += 256) {
            double sum = 0;
            for (size_t i = 0; i < 256; ++i)
                sum += pixels[at + i];
            decoded.brightness.push_back(sum / 256);
        }
    }
    if (QFile::exists(sound))
        decoded.sound = Samples(sound);
    return decoded;
}

// Counts on Decode's fixed 25 pictures a second. Only the step from dark to bright counts:
// brightnesses 90, 240, 240, 90 give the single time 0.04. A film that opens bright has a flash at
// 0.
std::vector<double> FlashTimes(const Decoded& decoded)
{
    std::vector<double> times;
    for (size_t i = 0; i < decoded.brightness.size(); ++i)
        if (decoded.brightness[i] > 180 && (i == 0 || decoded.brightness[i - 1] <= 180))
            times.push_back(double(i) / 25);
    return times;
}

std::vector<double> StampedFlashTimes(const QString& path)
{
    const QStringList times =
        QString::fromUtf8(RunProcess({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                      "frame=best_effort_timestamp_time", "-of", "csv=p=0", path})
                              .output)
            .split('\n', Qt::SkipEmptyParts);
    // Without frame rate conversion, each decoded picture comes out once, so the picture at an
    // index belongs to the time listed at that index.
    const QByteArray pixels = RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v", "-vf",
                                          "scale=16:16,format=gray", "-vsync", "0", "-f", "rawvideo", "-"})
                                  .output;
    std::vector<double> flashes;
    // Starting as bright leaves out a flash at the very first picture, whose beginning cannot be
    // seen; FlashTimes does count it.
    bool wasBright = true;
    for (qsizetype i = 0; i < std::min(pixels.size() / 256, times.size()); ++i) {
        double sum = 0;
        // QByteArray holds plain char, so without the cast bright values could turn negative.
        for (qsizetype j = 0; j < 256; ++j)
            sum += uint8_t(pixels[i * 256 + j]);
        const bool bright = sum / 256 > 180;
        if (bright && !wasBright)
            flashes.push_back(times[i].section(',', 0, 0).toDouble());
        wasBright = bright;
    }
    return flashes;
}

// Add this to the times from BeepTimes, which count from the first decoded sample, to compare them
// with stamped flashes. No output gives 0.
double SoundStartTime(const QString& path)
{
    // A decoder may keep its first blocks to itself; what it gives first is heard at that block's own time.
    return QString::fromUtf8(RunProcess({"ffprobe", "-v", "error", "-select_streams", "a", "-read_intervals", "%+1",
                                         "-show_entries", "frame=best_effort_timestamp_time", "-of", "csv=p=0", path})
                                 .output)
        .section('\n', 0, 0)
        .trimmed()
        .toDouble();
}

std::vector<double> BeepTimes(const Decoded& decoded)
{
    std::vector<double> times;
    const auto threshold = int16_t(0.35 * 32767);
    // The wave falls below the threshold in every cycle of a beep, so only a gap of more than 0.3
    // s starts a new one; beeps lie about 0.95 s apart.
    const size_t quiet = Scene::kSampleRate * 3 / 10;
    size_t lastLoud = 0;
    bool any = false;
    for (size_t i = 0; i < decoded.sound.size(); ++i) {
        if (std::abs(int(decoded.sound[i])) < threshold)
            continue;
        // Without the flag, a first beep within 0.3 s of the start would count as the continuation
        // of one at sample 0.
        if (!any || i - lastLoud > quiet)
            times.push_back(double(i) / Scene::kSampleRate);
        lastLoud = i;
        any = true;
    }
    return times;
}

// Correlates the samples with a rotating vector at the given pitch, so the tone's phase does not
// matter. A sine of amplitude 3932 sums to about 3932 * count / 2, which gives 0.12 of full scale.
double ToneLevel(const Decoded& decoded, double hertz, double fromSecond, double seconds)
{
    const size_t first = size_t(fromSecond * Scene::kSampleRate);
    // The inner minimum keeps the unsigned subtraction from wrapping when the stretch begins past
    // the sound's end; the count is then 0, and so is the level.
    const size_t count =
        std::min(size_t(seconds * Scene::kSampleRate), decoded.sound.size() - std::min(first, decoded.sound.size()));
    if (count == 0)
        return 0;
    std::complex<double> sum;
    for (size_t i = 0; i < count; ++i)
        sum += double(decoded.sound[first + i]) *
               std::polar(1.0, 2 * std::numbers::pi * hertz * double(i) / Scene::kSampleRate);
    return 2 * std::abs(sum) / double(count) / 32767;
}

// Averages the levels of 50 ms pieces, each measured with its own phase, so a jump or slow drift
// of phase between pieces does not cancel the tone as it could in one long ToneLevel.
double SteadyToneLevel(const Decoded& decoded, double hertz, double fromSecond, double seconds)
{
    // Both tones of the tests go through a whole number of cycles in each piece, so neither leaks into the other.
    constexpr double kPiece = 0.05;
    // As over the whole stretch, what lies beyond the sound's end does not count.
    const double there = std::min(seconds, double(decoded.sound.size()) / Scene::kSampleRate - fromSecond);
    // 0.7 s make 14 pieces. A start past the sound's end still makes one, which measures 0, so the
    // division below is never by zero.
    const int pieces = std::max(1, int(std::lround(there / kPiece)));
    double sum = 0;
    for (int i = 0; i < pieces; ++i)
        sum += ToneLevel(decoded, hertz, fromSecond + i * kPiece, kPiece);
    return sum / pieces;
}
