/*
 * Each function here runs ffprobe or ffmpeg on one recorded file and turns the text or raw samples
 * it prints into numbers, mostly times in seconds. Picture and sound are timed apart: the flash
 * search pairs decoded pictures with their listed times, and the beep search counts samples from
 * the first sound heard. Flashes without a beep of their own are then dropped, and the rest are
 * measured against their nearest beep, so filtering has to come before the lags are taken. Nothing
 * is kept between calls but the scratch logs of the picture comparison.
 */
#include "e2e/RecordingJudge.h"

#include "support/Fixtures.h"
#include "support/Process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

/// Small pictures are enough to see a flash, and quick to read.
constexpr QSize kFlashProbe{88, 72};
constexpr int kFlashBrightness = 200;
constexpr int kBeepRate = 8000;
/// Beeps closer together than this belong to one.
constexpr double kBeepGap = 0.5;

QByteArray Ffprobe(const QString& file, const QStringList& arguments)
{
    return OutputOf(QStringList{"ffprobe", "-v", "error"} + arguments + QStringList{file});
}

/// When the first decoded sound is heard. A decoder may keep its first blocks to itself, so this can be later than the
/// stream's start.
double FirstSoundTime(const QString& file)
{
    return QString::fromUtf8(Ffprobe(file, {"-select_streams", "a", "-read_intervals", "%+1", "-show_entries",
                                            "frame=best_effort_timestamp_time", "-of", "csv=p=0"}))
        .section('\n', 0, 0)
        .trimmed()
        .toDouble();
}

// A rate as ffprobe writes it: "30000/1001" gives 29.97, and "25" is divided by 1. "0/0", for an
// unknown rate, gives 0 instead of NaN, which callers can test for.
double FractionOf(const QString& rate)
{
    const QStringList parts = rate.split('/');
    const double below = parts.value(1, "1").toDouble();
    return below == 0 ? 0 : parts.value(0).toDouble() / below;
}

std::vector<double> VideoFrameTimes(const QString& file)
{
    std::vector<double> times;
    const QString listed = QString::fromUtf8(
        Ffprobe(file, {"-select_streams", "v", "-show_entries", "frame=best_effort_timestamp_time", "-of", "csv=p=0"}));
    // One time for each decoded picture, in the order listed: Flashes relies on index i being the
    // picture with index i in its own decoding.
    for (const QString& line : listed.split('\n', Qt::SkipEmptyParts))
        times.push_back(line.section(',', 0, 0).toDouble());
    return times;
}

} // namespace

RecordedStreams StreamsOf(const QString& file)
{
    RecordedStreams streams;
    const QJsonObject probed =
        QJsonDocument::fromJson(Ffprobe(file, {"-show_entries",
                                               "stream=codec_type,codec_name,width,height,avg_frame_rate,r_frame_rate:"
                                               "format=duration",
                                               "-of", "json"}))
            .object();
    for (const QJsonValue value : probed["streams"].toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream["codec_type"].toString() == "video") {
            streams.videoCodec = stream["codec_name"].toString();
            streams.size = QSize(stream["width"].toInt(), stream["height"].toInt());
            // The base rate of the time stamps, not the average rate, which falls when pictures
            // are missing. "25/1" gives frames of 0.04 s.
            const double rate = FractionOf(stream["r_frame_rate"].toString());
            streams.frameSeconds = rate > 0 ? 1 / rate : 0;
        } else if (stream["codec_type"].toString() == "audio") {
            streams.audioCodec = stream["codec_name"].toString();
        }
    }
    streams.seconds = probed["format"].toObject()["duration"].toString().toDouble();
    // "%+#1" reads a single packet, where "%+1" would read a second of them. Without sound the
    // list is empty and the block length stays 0.
    const QString block = QString::fromUtf8(Ffprobe(file, {"-select_streams", "a", "-read_intervals", "%+#1",
                                                           "-show_entries", "packet=duration_time", "-of", "csv=p=0"}));
    streams.audioBlockSeconds = block.split('\n', Qt::SkipEmptyParts).value(0).toDouble();
    streams.frames = QString::fromUtf8(Ffprobe(file, {"-select_streams", "v", "-count_frames", "-show_entries",
                                                      "stream=nb_read_frames", "-of", "csv=p=0"}))
                         .trimmed()
                         .toInt();
    return streams;
}

QString DecodingErrors(const QString& file)
{
    const ProcessResult decoded = RunProcess({"ffmpeg", "-v", "error", "-i", file, "-f", "null", "-"});
    // A failed run gets a text of its own, so that the result is not empty even when ffmpeg failed
    // without a word.
    return decoded.exitCode == 0 ? QString::fromUtf8(decoded.errors) : "ffmpeg failed: " + decoded.errors;
}

double BandLevel(const QString& file, double hertz)
{
    // With a Q of 8 the band is an eighth of its centre wide: 125 Hz around 1000 Hz. astats
    // reports through ffmpeg's log at the info level, hence "-v info" and the search in the error
    // output.
    const ProcessResult measured = RunProcess(
        {"ffmpeg", "-v", "info", "-nostats", "-i", file, "-map", "0:a", "-af",
         QString("bandpass=f=%1:width_type=q:w=8,astats=measure_perchannel=none:measure_overall=RMS_level").arg(hertz),
         "-f", "null", "-"});
    for (const QString& line : QString::fromUtf8(measured.errors).split('\n')) {
        if (line.contains("RMS level dB:"))
            return line.section(':', -1).trimmed().toDouble();
    }
    // Without a level line, as when there is no sound to measure, the result lies below every real
    // level, so a tone expected to be louder than something counts as missing.
    return -INFINITY;
}

// Runs one comparison of the whole file for each reference and keeps the best value of each frame.
// A frame between flashes that scores 42 dB against the bars and 9 dB against the white picture
// gets 42.
std::vector<double> FramePsnr(const QString& file, const std::vector<QString>& references, QSize size)
{
    std::vector<double> best;
    for (size_t i = 0; i < references.size(); ++i) {
        const QString stats = ScratchPath(QString("psnr-%1.log").arg(i));
        // A single picture stands for every frame: the comparison repeats it.
        RunProcess(
            {"ffmpeg", "-v", "error", "-i", file, "-i", references[i], "-lavfi",
             QString("[1:v]scale=%1:%2,format=yuv420p[ref];[0:v]format=yuv420p[rec];[rec][ref]psnr=stats_file=%3")
                 .arg(size.width())
                 .arg(size.height())
                 .arg(stats),
             "-vsync", "0", "-f", "null", "-"});
        QFile log(stats);
        if (!log.open(QIODevice::ReadOnly))
            return {};
        size_t frame = 0;
        for (const QByteArray& line : log.readAll().split('\n')) {
            const int at = line.indexOf("psnr_avg:");
            if (at < 0)
                continue;
            const QByteArray value = line.mid(at + 9).split(' ').value(0);
            // Identical pictures have an infinite ratio; 100 keeps the values finite.
            const double psnr = value == "inf" ? 100 : value.toDouble();
            if (frame >= best.size())
                best.push_back(psnr);
            else
                best[frame] = std::max(best[frame], psnr);
            // Counts only lines that hold a value, so the empty end of the log does not shift the
            // frames against the other references.
            ++frame;
        }
    }
    return best;
}

// The soonest start is worked out anew at each later bright picture, so the last one decides. With
// three pictures of 0.04 s, seen at 2.00, 2.04 and 2.08, the second gives 1.96 for a moment and
// the third sets it back to 2.00. If the one at 2.00 is missing, first is 2.04 and soonest 2.00.
std::vector<Flash> Flashes(const QString& file, int pictures, double frameSeconds)
{
    const std::vector<double> times = VideoFrameTimes(file);
    // "-vsync 0" keeps ffmpeg from repeating or dropping pictures to even out the rate, which
    // would part them from their times.
    const QByteArray pixels = OutputOf({"ffmpeg", "-v", "error", "-i", file, "-map", "0:v", "-vf",
                                        QString("scale=%1:%2").arg(kFlashProbe.width()).arg(kFlashProbe.height()),
                                        "-pix_fmt", "gray", "-vsync", "0", "-f", "rawvideo", "-"});
    // Gray takes one byte a pixel, so a picture is 88 * 72 = 6336 bytes.
    const qsizetype area = qsizetype(kFlashProbe.width()) * kFlashProbe.height();
    std::vector<Flash> flashes;
    // Whether the flash so far started after a dark picture: one that the file starts with is left out.
    bool afterDark = false;
    bool bright = false;
    const qsizetype decoded = std::min<qsizetype>(pixels.size() / area, qsizetype(times.size()));
    for (qsizetype i = 0; i < decoded; ++i) {
        int64_t sum = 0;
        for (qsizetype j = 0; j < area; ++j)
            sum += uint8_t(pixels[i * area + j]);
        const double at = times[size_t(i)];
        // The average is cut to a whole number, so a picture counts as bright from 201 up.
        if (sum / area <= kFlashBrightness) {
            afterDark = true;
            bright = false;
            continue;
        }
        // Only the change from dark to bright adds a flash. Since afterDark is never cleared
        // again, a later bright picture that finds it set has an entry at the back of the list to
        // update.
        if (!std::exchange(bright, true)) {
            if (afterDark)
                flashes.push_back({.first = at, .soonest = at});
            continue;
        }
        // A later picture of the flash: where pictures before it are missing, it may have started sooner.
        if (afterDark)
            flashes.back().soonest = std::min(flashes.back().first, at - (pictures - 1) * frameSeconds);
    }
    return flashes;
}

std::vector<double> FlashTimes(const QString& file)
{
    std::vector<double> times;
    // With one picture and no frame length, soonest falls together with first, and only first is
    // used.
    for (const Flash& flash : Flashes(file, 1, 0))
        times.push_back(flash.first);
    return times;
}

std::vector<double> BeepTimes(const QString& file, double hertz)
{
    const QByteArray sound = OutputOf({"ffmpeg", "-v", "error", "-i", file, "-map", "0:a", "-af",
                                       QString("bandpass=f=%1:width_type=q:w=4").arg(hertz), "-ac", "1", "-ar",
                                       QString::number(kBeepRate), "-f", "s16le", "-"});
    std::vector<int16_t> samples(size_t(sound.size()) / sizeof(int16_t));
    std::memcpy(samples.data(), sound.constData(), samples.size() * sizeof(int16_t));
    // An int, since the magnitude of the lowest 16-bit sample, 32768, does not fit in int16_t.
    int peak = 0;
    for (const int16_t sample : samples)
        peak = std::max(peak, std::abs(int(sample)));
    // Sample 0 is the first sound decoded, not time 0 of the file, so its time is added to each
    // beep.
    const double start = FirstSoundTime(file);
    std::vector<double> beeps;
    // Half a second before the start, so that a beep at the very first sample still counts.
    double lastLoud = -kBeepGap;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) < peak * 3 / 10)
            continue;
        const double at = double(i) / kBeepRate;
        if (at - lastLoud >= kBeepGap)
            beeps.push_back(start + at);
        // Moves on with every loud sample, so the gap is measured from the end of a beep. The
        // quiet samples where the wave crosses zero do not split it.
        lastLoud = at;
    }
    return beeps;
}

std::vector<Flash> FlashesWithTheirBeeps(std::vector<Flash> flashes, const std::vector<double>& beeps)
{
    constexpr double kOwnBeepSeconds = 1;
    // The beeps must be in rising order, as BeepTimes gives them. Beeps from 1.883 to 9.883 keep
    // flashes from 0.883 to 10.883: one at 0.1 goes, while one at 5.863 stays even if no beep lies
    // near it.
    if (beeps.empty())
        return {};
    std::erase_if(flashes, [&](const Flash& flash) {
        return flash.first < beeps.front() - kOwnBeepSeconds || flash.first > beeps.back() + kOwnBeepSeconds;
    });
    return flashes;
}

std::vector<Flash> FlashAfterBeep(const std::vector<Flash>& flashes, const std::vector<double>& beeps)
{
    std::vector<Flash> lags;
    if (beeps.empty())
        return lags;
    for (const Flash& flash : flashes) {
        // The beep is chosen by the first picture and used for both ends, so the span stays whole.
        // A flash at 3.863 with its beep at 3.883 gives -0.020. The lags keep the order of the
        // flashes, so that indexes match.
        const double beep = *std::min_element(beeps.begin(), beeps.end(), [&flash](double a, double b) {
            return std::abs(a - flash.first) < std::abs(b - flash.first);
        });
        lags.push_back({.first = flash.first - beep, .soonest = flash.soonest - beep});
    }
    return lags;
}

int64_t DecodedFrameCount(const QString& file)
{
    return QString::fromUtf8(Ffprobe(file, {"-count_frames", "-select_streams", "v", "-show_entries",
                                            "stream=nb_read_frames", "-of", "csv=p=0"}))
        .trimmed()
        .toLongLong();
}

VideoTimeline VideoTimelineOf(const QString& file, double frameSeconds)
{
    std::vector<double> times;
    // AVI gives H.264 no presentation times; its decode times are the frame times there.
    const QString listed = QString::fromUtf8(
        Ffprobe(file, {"-select_streams", "v", "-show_entries", "packet=pts_time,dts_time,size", "-of", "csv=p=0"}));
    for (const QString& line : listed.split('\n', Qt::SkipEmptyParts)) {
        const QString presentation = line.section(',', 0, 0);
        // A packet without bytes holds no picture; leaving it out makes its frame time show up as
        // a gap.
        if (line.section(',', 2, 2).toLongLong() > 0)
            times.push_back((presentation == "N/A" ? line.section(',', 1, 1) : presentation).toDouble());
    }
    // Packets come in decoding order, which can differ from the order shown, and both std::unique
    // and the gaps need rising times.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    if (times.empty() || frameSeconds <= 0)
        return {};
    // Pictures at 0, 0.04, 0.08 and 0.20 with frames of 0.04 s make 4 pictures in 6 slots, with a
    // gap of 2 after 0.08. Rounding absorbs time stamps that the container stores coarsely.
    VideoTimeline timeline{.pictures = int64_t(times.size()),
                           .slots = std::llround((times.back() - times.front()) / frameSeconds) + 1};
    for (size_t i = 1; i < times.size(); ++i)
        if (const int64_t empty = std::llround((times[i] - times[i - 1]) / frameSeconds) - 1; empty > 0)
            timeline.gaps.emplace_back(times[i - 1], empty);
    return timeline;
}

double SoundSeconds(const QString& file)
{
    const QStringList packets = QString::fromUtf8(Ffprobe(file, {"-select_streams", "a", "-show_entries",
                                                                 "packet=pts_time,duration_time", "-of", "csv=p=0"}))
                                    .split('\n', Qt::SkipEmptyParts);
    if (packets.isEmpty())
        return 0;
    const double first = packets.first().section(',', 0, 0).toDouble();
    // The last packet's own duration is added, as its time is only where it starts. Holes between
    // packets are not subtracted.
    const double last = packets.last().section(',', 0, 0).toDouble() + packets.last().section(',', 1, 1).toDouble();
    return last - first;
}

std::optional<double> LastFrameTime(const QString& file)
{
    const std::vector<double> times = VideoFrameTimes(file);
    // No value tells a file in which nothing decodes from one whose only picture lies at 0.
    if (times.empty())
        return std::nullopt;
    return *std::max_element(times.begin(), times.end());
}
