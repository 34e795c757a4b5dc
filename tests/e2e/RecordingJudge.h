#pragma once

// What outside tools say of a recorded file: ffmpeg decodes it, measures its tones and compares its pictures; flvmeta
// checks a Flash video file.

#include <QSize>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

struct RecordedStreams {
    QString videoCodec;
    QString audioCodec;
    QSize size;
    /// Of the first audio packet: one block of the audio encoder, in seconds.
    double audioBlockSeconds = 0;
    double frameSeconds = 0;
    /// Of the longer stream, as decoded.
    double seconds = 0;
    /// Video frames that `ffprobe -count_frames` decodes.
    int frames = 0;
};

RecordedStreams StreamsOf(const QString& file);

/// What `ffmpeg -v error` says while decoding the whole file; empty when it decodes silently.
QString DecodingErrors(const QString& file);

/// The root-mean-square level, in dBFS, of the sound in a band around `hertz`.
double BandLevel(const QString& file, double hertz);

/// For each recorded frame, its peak signal-to-noise ratio in dB against the nearer of the given pictures of the
/// source, scaled to the recorded size.
std::vector<double> FramePsnr(const QString& file, const std::vector<QString>& references, QSize size);

/// A flash of the whole picture, as the recorded pictures show it: the time of its first bright picture, and the
/// soonest it can have started, given that it lasts `pictures` frames and when its last bright picture lies. The two
/// are one where all its pictures are there; where some are missing, it started somewhere between them.
struct Flash {
    double first = 0;
    double soonest = 0;
};
std::vector<Flash> Flashes(const QString& file, int pictures, double frameSeconds);
/// The times at which the whole picture turns bright, and at which a tone of `hertz` starts, in the file's own time.
std::vector<double> FlashTimes(const QString& file);
std::vector<double> BeepTimes(const QString& file, double hertz);

/// The flashes whose beep the recording holds: a flash more than a second before the first beep or after the last one
/// lost its beep where the recording began or ended, since flashes and beeps come every two seconds.
std::vector<Flash> FlashesWithTheirBeeps(std::vector<Flash> flashes, const std::vector<double>& beeps);
/// For each flash, how much later than the beep nearest to its first picture it comes, in seconds: at its first
/// picture, and at the soonest it can have started.
std::vector<Flash> FlashAfterBeep(const std::vector<Flash>& flashes, const std::vector<double>& beeps);

/// The pictures that decode, as ffprobe counts them.
int64_t DecodedFrameCount(const QString& file);

/// The video's time line: the pictures stored, and the frame times from the first to the last, which include the
/// ones that hold no picture.
struct VideoTimeline {
    int64_t pictures = 0;
    int64_t slots = 0;
    /// Where frame times hold no picture: the time of the picture before them, and how many there are.
    std::vector<std::pair<double, int64_t>> gaps;
};
VideoTimeline VideoTimelineOf(const QString& file, double frameSeconds);
/// How long the sound lasts, from its first packet to the end of its last, in seconds.
double SoundSeconds(const QString& file);

/// The last time at which a video frame decodes.
std::optional<double> LastFrameTime(const QString& file);
