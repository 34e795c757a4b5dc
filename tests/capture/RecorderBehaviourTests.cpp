#include "Scene.h"
#include "capture/FlvFileWriter.h"
#include "capture/RecordingFile.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <thread>

using namespace std::literals;

namespace {

TEST(AvClock, FollowsTheSound)
{
    AvClock clock{.FrameRate = 25, .Channels = 2, .BlockAlign = 4, .BitsPerSample = 16, .SampleRate = 44100};
    // Sound three frames ahead of the video: the next frames skip a slot each until it is one frame ahead.
    clock.AudioFrames = 3 * 1764;
    clock.AfterAudio(0);
    EXPECT_EQ(clock.FrameAdjust, 3);
    EXPECT_TRUE(clock.TakeVideoFrame());
    EXPECT_EQ(clock.VideoFrameIndex, 1);
    ++clock.VideoFrameIndex;
    EXPECT_TRUE(clock.TakeVideoFrame());
    EXPECT_EQ(clock.VideoFrameIndex, 3);
    ++clock.VideoFrameIndex;
    EXPECT_TRUE(clock.TakeVideoFrame());
    EXPECT_EQ(clock.VideoFrameIndex, 4);
    EXPECT_EQ(clock.FrameAdjust, 1);

    // Slots that no frame took are skipped when the next sound comes.
    clock.AudioFrames = 8 * 1764;
    clock.AfterAudio(0);
    EXPECT_EQ(clock.FrameAdjust, 4);
    clock.AfterAudio(0);
    EXPECT_EQ(clock.VideoFrameIndex, 7);
    EXPECT_EQ(clock.FrameAdjust, 1);

    // Video ahead: frames are dropped one by one, until it is one frame ahead.
    clock.VideoFrameIndex = 10;
    clock.AudioFrames = 2 * 1764;
    clock.AfterAudio(4 * 1764);
    EXPECT_EQ(clock.FrameAdjust, 3 - 10);
    for (int dropped = 0; dropped < 6; ++dropped)
        EXPECT_FALSE(clock.TakeVideoFrame());
    EXPECT_TRUE(clock.TakeVideoFrame());
    EXPECT_EQ(clock.FrameAdjust, -1);
    EXPECT_EQ(clock.DroppedFrames, 6);

    const AvBalance balance = clock.Balance(1764 * 4);
    EXPECT_EQ(balance.missingAudioFrames, 44100 * 10 / 25 - 2 * 1764 - 1764);
    EXPECT_EQ(balance.frameAdjust, 3 - 10);
    EXPECT_EQ(balance.blockAlign, 4);
}

/// `seconds` on the steady clock.
SoundTimeline::Clock::time_point Steady(double seconds)
{
    return SoundTimeline::Clock::time_point(
        std::chrono::duration_cast<SoundTimeline::Clock::duration>(std::chrono::duration<double>(seconds)));
}

/// A frame and a block of sound, in frames.
constexpr double kInStep = 1 + 1024.0 / 1764;

/// A minute of a recording as the program makes one: sound in blocks of 1,024 sample frames at 44,100 Hz, handed in
/// some milliseconds after they were taken; pictures from a preview that draws each for a tick of its own timer and
/// hands it in some milliseconds later with that tick, both with their own phase; perhaps paused for a while, with the
/// sound brought up to the picture as the pane does. The recorder places each picture by its tick on the sound's time
/// line, which it draws from when the sound came, and resumes the sound after a pause where the pictures keep their
/// step.
struct PacedRecording {
    static constexpr double kPause = 3.013;

    double framePeriod = 0.040;
    double phase = 0;
    /// The most that a picture is handed in after its tick, and that a block of sound comes late, in seconds.
    double frameJitter = 0;
    double soundJitter = 0;
    /// When the pause starts, if there is one.
    double pauseAt = 0;
    /// On a busy machine: the preview misses `missedPictures` pictures in a row, once in so many, and the sound stalls
    /// for `soundStall` seconds every ten and as the recording resumes, then comes all at once.
    int missedPictureEvery = 0;
    int missedPictures = 1;
    double soundStall = 0;
    /// One picture in so many is handed in `lateBy` seconds late, and those behind it as soon as they can.
    int latePictureEvery = 0;
    double lateBy = 0;
    /// How late the first picture after the pause is handed in.
    double lateAfterPause = 0;
    /// In seconds.
    double length = 60;

    struct Outcome {
        int64_t offered = 0;
        int64_t dropped = 0;
        int64_t skipped = 0;
        /// How far the slots of the kept pictures moved against the sound of the times they show, in frames: the least
        /// and the greatest of slot minus the sound's place, after the first second.
        double least = 1e9;
        double greatest = -1e9;
        double Moved() const { return greatest - least; }
        /// The same on average, before a pause and after it.
        double before = 0;
        double after = 0;
    };

    Outcome Run() const
    {
        constexpr int kBlock = 1024;
        AvClock clock{.FrameRate = 25, .Channels = 2, .BlockAlign = 4, .BitsPerSample = 16, .SampleRate = 44100};
        std::mt19937 random(7);
        std::uniform_real_distribution<double> spread(-1, 1);
        Outcome outcome;
        int64_t blocks = 0;
        int64_t frames = 0;
        const auto soundArrival = [&](int64_t block) {
            const double taken = double((block + 1) * kBlock) / 44100;
            // Every ten seconds, and as the recording resumes.
            const double resumed = pauseAt + kPause;
            const double stalledUntil =
                (pauseAt > 0 && taken >= resumed && taken < resumed + 1 ? resumed : std::floor(taken / 10) * 10) +
                soundStall;
            return std::max(taken, taken > 1 && taken < stalledUntil ? stalledUntil : 0) +
                   soundJitter * (1 + spread(random)) / 2;
        };
        SoundTimeline timeline;
        /// The sound blocks kept, as when they were taken and where they lie in the recording, in seconds; the
        /// pictures kept, as their ticks and slots.
        std::vector<std::pair<double, double>> kept;
        std::vector<std::pair<double, int64_t>> stamped;
        const auto tick = [&](int64_t frame) { return (double(frame) + phase) * framePeriod; };
        const auto paused = [&](double time) { return pauseAt > 0 && time >= pauseAt && time < pauseAt + kPause; };
        double nextSound = soundArrival(0);
        double nextFrame = tick(0);
        const auto frameArrival = [&] {
            const bool late = latePictureEvery > 0 && frames % latePictureEvery == latePictureEvery / 2;
            const bool firstAfterPause = paused(tick(frames - 1)) && !paused(tick(frames));
            return std::max(nextFrame, tick(frames) + frameJitter * (1 + spread(random)) / 2 + (late ? lateBy : 0) +
                                           (firstAfterPause ? lateAfterPause : 0));
        };
        bool padded = false;
        while (std::min(nextSound, nextFrame) < length) {
            if (paused(std::min(nextSound, nextFrame)) && !std::exchange(padded, true))
                for (AvBalance balance = clock.Balance(0); balance.frameAdjust < 0 && balance.missingAudioFrames > 0;
                     balance = clock.Balance(0)) {
                    clock.AudioFrames += balance.missingAudioFrames;
                    clock.AfterAudio(0);
                    timeline.Restart();
                    clock.AwaitPlaces(25 * CRecordWriter::kUnplacedSeconds);
                }
            if (nextSound <= nextFrame) {
                if (paused(nextSound)) {
                    nextSound = soundArrival(++blocks);
                    continue;
                }
                clock.AudioFrames += timeline.ResumeSilence(Steady(nextSound), clock.AudioFrames + kBlock, 44100, 25);
                kept.emplace_back(double(blocks * kBlock) / 44100, double(clock.AudioFrames) / 44100);
                clock.AudioFrames += kBlock;
                const int64_t before = clock.VideoFrameIndex;
                clock.AfterAudio(0);
                if (timeline.AfterSound(Steady(nextSound), clock.AudioFrames, 44100))
                    clock.Aheads.Clear();
                if (timeline.Holds())
                    clock.UnplacedDrops = 0;
                outcome.skipped += clock.VideoFrameIndex - before;
                nextSound = soundArrival(++blocks);
                continue;
            }
            const bool missed = missedPictureEvery > 0 && frames % missedPictureEvery >= missedPictureEvery / 2 &&
                                frames % missedPictureEvery < missedPictureEvery / 2 + missedPictures;
            if (paused(tick(frames)) || missed) {
                ++frames;
                nextFrame = frameArrival();
                continue;
            }
            ++outcome.offered;
            const int64_t before = clock.VideoFrameIndex;
            if (const std::optional<double> seconds = timeline.SecondsAt(Steady(tick(frames))))
                clock.NextFramePlace = *seconds * 25;
            if (clock.TakeVideoFrame()) {
                outcome.skipped += clock.VideoFrameIndex - before;
                stamped.emplace_back(tick(frames), clock.VideoFrameIndex);
                ++clock.VideoFrameIndex;
            }
            ++frames;
            nextFrame = frameArrival();
        }
        outcome.dropped = clock.DroppedFrames;
        // Each picture belongs where the sound taken at its time lies in the recording.
        std::vector<double> beforePause;
        std::vector<double> afterPause;
        for (const auto& [at, slot] : stamped) {
            const auto block = std::upper_bound(kept.begin(), kept.end(), std::pair{at, 1e9});
            if (at < 1 || block == kept.begin())
                continue;
            const double place = double(slot) - (std::prev(block)->second + at - std::prev(block)->first) * 25;
            outcome.least = std::min(outcome.least, place);
            outcome.greatest = std::max(outcome.greatest, place);
            (pauseAt > 0 && at > pauseAt ? afterPause : beforePause).push_back(place);
        }
        const auto average = [](const std::vector<double>& places) {
            return places.empty() ? 0 : std::accumulate(places.begin(), places.end(), 0.0) / double(places.size());
        };
        outcome.before = average(beforePause);
        outcome.after = average(afterPause);
        return outcome;
    }
};

/// The pictures that a recording may drop, or slots that it may skip, though the preview kept pace: pictures that
/// come half a frame from two slots may move to the other once, either way, and a pause drops those that come before
/// the sound's line holds again, a few blocks of sound after it resumes.
int64_t Settling(double pauseAt)
{
    return pauseAt > 0 ? 8 : 4;
}

TEST(AvClock, KeepsEveryPictureOfAPreviewInStepWithTheSound)
{
    // Both at 25 frames a second, in any phase, with the preview's pacing and the sound device's delivery, paused or
    // not: no picture is lost, and each stays within a frame and a block of the sound.
    for (int tenth = 0; tenth < 10; ++tenth)
        for (const auto& [frameJitter, soundJitter] : {std::pair{0.0, 0.0}, {0.008, 0.0}, {0.012, 0.015}})
            for (const double pauseAt : {0.0, 30.0}) {
                const PacedRecording recording{
                    .phase = tenth / 10.0, .frameJitter = frameJitter, .soundJitter = soundJitter, .pauseAt = pauseAt};
                const PacedRecording::Outcome outcome = recording.Run();
                SCOPED_TRACE(testing::Message() << "phase " << recording.phase << ", jitter " << frameJitter
                                                << " s and " << soundJitter << " s, pause at " << pauseAt << " s");
                EXPECT_LE(outcome.dropped + outcome.skipped, Settling(pauseAt));
                EXPECT_LE(outcome.Moved(), kInStep) << outcome.least << " to " << outcome.greatest;
                // Across the pause the pictures keep their step, when the sound after it comes in time: it tells where
                // the sound resumed.
                if (pauseAt > 0 && soundJitter == 0) {
                    EXPECT_NEAR(outcome.after, outcome.before, 0.1) << "the pause moved them";
                }
            }
}

TEST(AvClock, KeepsEachPictureInStepWhenABusyMachineDeliversLate)
{
    // Pictures that the preview misses leave their slots empty, and the next are not stamped early; sound that comes
    // late and then all at once moves no picture, nor does a picture handed in late, with those behind it, nor the
    // first one after a pause.
    struct Busy {
        int missedEvery = 0;
        int missed = 1;
        double stall = 0;
        int late = 0;
        double lateBy = 0;
        double lateAfterPause = 0;
    };
    for (int tenth = 0; tenth < 10; ++tenth)
        for (const Busy& busy :
             {Busy{.missedEvery = 125}, Busy{.missedEvery = 125, .missed = 2}, Busy{.missedEvery = 125, .missed = 3},
              Busy{.stall = 0.2}, Busy{.missedEvery = 50, .stall = 0.3}, Busy{.late = 50, .lateBy = 0.070},
              Busy{.late = 200, .lateBy = 0.120}, Busy{.lateAfterPause = 0.024}, Busy{.lateAfterPause = 0.080}})
            for (const double pauseAt : {0.0, 30.0}) {
                const PacedRecording recording{.phase = tenth / 10.0,
                                               .frameJitter = 0.008,
                                               .soundJitter = 0.015,
                                               .pauseAt = pauseAt,
                                               .missedPictureEvery = busy.missedEvery,
                                               .missedPictures = busy.missed,
                                               .soundStall = busy.stall,
                                               .latePictureEvery = busy.late,
                                               .lateBy = busy.lateBy,
                                               .lateAfterPause = busy.lateAfterPause};
                const PacedRecording::Outcome outcome = recording.Run();
                SCOPED_TRACE(testing::Message()
                             << "phase " << recording.phase << ", " << busy.missed << " pictures in "
                             << busy.missedEvery << " missed, sound stalled for " << busy.stall << " s, one picture in "
                             << busy.late << " late by " << busy.lateBy << " s, the first after the pause late by "
                             << busy.lateAfterPause << " s, pause at " << pauseAt << " s");
                const int64_t missedPictures = busy.missedEvery > 0 ? 1500 / busy.missedEvery * busy.missed : 0;
                // The pictures that come while the sound has not resumed are dropped, and their slots skipped.
                const int64_t beforeSound = pauseAt > 0 ? int64_t(std::ceil(busy.stall * 25)) : 0;
                EXPECT_LE(outcome.dropped, Settling(pauseAt) + beforeSound);
                EXPECT_LE(outcome.skipped, missedPictures + Settling(pauseAt) + beforeSound);
                EXPECT_LE(outcome.Moved(), kInStep) << outcome.least << " to " << outcome.greatest;
                // With the sound in time every picture keeps its own slot, before the pause and after it: within the
                // sound's own lateness of where the first stood.
                if (busy.stall == 0) {
                    EXPECT_LE(outcome.Moved(), 0.5) << outcome.least << " to " << outcome.greatest;
                }
            }
}

TEST(AvClock, KeepsEveryPictureForTenMinutesHalfwayBetweenSlots)
{
    // Pictures that come halfway between two slots, handed in a little early and a little late in turn, stay in
    // theirs.
    for (const double jitter : {0.012, 0.015}) {
        const PacedRecording::Outcome outcome =
            PacedRecording{.phase = 0.5, .frameJitter = jitter, .soundJitter = 0.015, .length = 600}.Run();
        SCOPED_TRACE(jitter);
        EXPECT_LE(outcome.dropped + outcome.skipped, Settling(0));
        EXPECT_LE(outcome.Moved(), kInStep) << outcome.least << " to " << outcome.greatest;
    }
}

TEST(AvClock, DropsOrSkipsWhatAPreviewOfAnotherPaceGainsOrLoses)
{
    // A preview running fast gives pictures to drop, one running slow leaves slots to skip; the sound keeps the time.
    for (const double period : {0.038, 0.042}) {
        const PacedRecording::Outcome outcome = PacedRecording{.framePeriod = period, .frameJitter = 0.008}.Run();
        SCOPED_TRACE(period);
        const int64_t kept = outcome.offered - outcome.dropped;
        EXPECT_NEAR(double(kept + outcome.skipped), 1500, 2);
        EXPECT_EQ(period < 0.04 ? outcome.skipped : outcome.dropped, 0);
        EXPECT_LE(outcome.Moved(), kInStep) << outcome.least << " to " << outcome.greatest;
    }
}

TEST(SoundTimeline, StartsAFreshLineAfterAGap)
{
    // Blocks of 1,024 sample frames, each handed in as it was taken; a piece that comes just after the line was
    // forgotten, and the next three seconds later, as around a pause.
    SoundTimeline timeline;
    int64_t frames = 0;
    const auto hand = [&](double at) {
        frames += 1024;
        timeline.AfterSound(Steady(at), frames, 44100);
    };
    for (int block = 1; block <= 80; ++block)
        hand(block * 1024.0 / 44100);
    ASSERT_TRUE(timeline.Holds());
    timeline.Restart();
    hand(81 * 1024.0 / 44100);
    const double resumed = 3 + 81 * 1024.0 / 44100;
    for (int block = 1; block <= 3; ++block)
        hand(resumed + block * 1024.0 / 44100);
    // The sound after the gap lies where it was handed in, not three seconds before it.
    const std::optional<double> seconds = timeline.SecondsAt(Steady(resumed + 3 * 1024.0 / 44100));
    ASSERT_TRUE(seconds.has_value());
    EXPECT_NEAR(*seconds, double(frames) / 44100, 0.001);
}

TEST(SoundTimeline, FollowsSoundThatStandsLaterOnlyOnceItStaysThere)
{
    // Blocks of 1,024 sample frames handed in as they were taken; then, after a loss that nothing filled, each comes
    // 30 ms later than its count of sound says, for a while or for good.
    constexpr double kBlock = 1024.0 / 44100;
    for (const double lasting : {0.3, 0.7}) {
        SoundTimeline timeline;
        int64_t frames = 0;
        double at = 0;
        const auto hand = [&](double late) {
            frames += 1024;
            at = double(frames) / 44100 + late;
            timeline.AfterSound(Steady(at), frames, 44100);
        };
        for (int block = 0; block < 130; ++block)
            hand(0);
        const double lost = at;
        while (at < lost + lasting)
            hand(0.030);
        const std::optional<double> seconds = timeline.SecondsAt(Steady(at));
        ASSERT_TRUE(seconds.has_value());
        SCOPED_TRACE(lasting);
        // A while later moves nothing; for good, the line follows within its window.
        const double moved = lasting > 0.5 ? 0 : 0.030;
        EXPECT_NEAR(*seconds, double(frames) / 44100 + moved, kBlock / 4);
    }
}

TEST(AudioStager, EncodesWholeBlocksAndKeepsTheRest)
{
    AudioStager stager(8);
    std::vector<size_t> blocks;
    const auto encode = [&](ByteSpan block) { blocks.push_back(block.size()); };
    const Bytes data(30, 1);
    EXPECT_TRUE(stager.Stage(ByteSpan(data).first(3), encode));
    // Added to what is staged without completing a block, it leaves the clock alone.
    EXPECT_FALSE(stager.Stage(ByteSpan(data).first(2), encode));
    EXPECT_TRUE(blocks.empty());
    EXPECT_TRUE(stager.Stage(ByteSpan(data).first(18), encode));
    EXPECT_EQ(blocks, (std::vector<size_t>{8, 8}));
    EXPECT_EQ(stager.Staged(), 7u);
    stager.Finish(encode);
    EXPECT_EQ(blocks.back(), 7u);
}

TEST(Recorder, RefusesAFolderThatCannotBeWritten)
{
    const Scene scene;
    for (const auto& [kind, extension] : {std::pair{"FLV ", "flv"}, {"XVID", "avi"}, {"WMV3", "wmv"}}) {
        const QString path = QString("/proc/no-recordings-here/x.") + extension;
        RecorderSlot slot;
        const auto failure = StartRecording(slot, std::make_unique<CRecordWriter>(scene.Format(kind, path), 25));
        ASSERT_TRUE(failure.has_value()) << kind;
        EXPECT_TRUE(failure->contains(path));
        EXPECT_TRUE(slot.state.IsIdle());
        EXPECT_FALSE(slot.writer);
    }
}

TEST(Recorder, AStartThatFailsLeavesNoFile)
{
    const Scene scene;
    // The picture encoders take even sizes only; the file may be made before the encoders are asked.
    for (const auto& [kind, extension] : {std::pair{"FLV ", "flv"}, {"H264", "avi"}, {"WMV2", "wmv"}}) {
        const QString path = ScratchPath(QString("odd size.") + extension);
        QFile::remove(path);
        RecordingFormat format = scene.Format(kind, path);
        --format.width;
        RecorderSlot slot;
        EXPECT_TRUE(StartRecording(slot, std::make_unique<CRecordWriter>(format, 25)).has_value()) << kind;
        EXPECT_FALSE(QFile::exists(path)) << kind;
    }
}

TEST(Recorder, EmptiesNoFileThatWasThereWhenItCannotStartAndNoneThatAnotherRecordingWrites)
{
    const Scene scene;
    const Bytes kept(AsBytes("recorded"sv).begin(), AsBytes("recorded"sv).end());
    for (const auto& [kind, extension] : {std::pair{"FLV ", "flv"}, {"H264", "avi"}, {"WMV2", "wmv"}}) {
        const QString path = ScratchPath(QString("written elsewhere.") + extension);
        {
            RecordingFile other(path);
            ASSERT_TRUE(other.Write(kept));
            ASSERT_TRUE(other.Commit());
            RecorderSlot slot;
            const auto failure = StartRecording(slot, std::make_unique<CRecordWriter>(scene.Format(kind, path), 25));
            ASSERT_TRUE(failure.has_value()) << kind;
            EXPECT_TRUE(failure->contains("another recording")) << failure->toStdString();
            EXPECT_EQ(FileContents(path), kept) << kind;
        }
        EXPECT_EQ(FileContents(path), kept) << kind;
    }
    // A start that the picture encoder refuses (it takes even sizes only) leaves the file as it was.
    for (const auto& [kind, extension] : {std::pair{"FLV ", "flv"}, {"H264", "avi"}, {"WMV2", "wmv"}}) {
        const QString path = ScratchPath(QString("there before.") + extension);
        QFile::remove(path);
        QFile before(path);
        ASSERT_TRUE(before.open(QIODevice::WriteOnly));
        before.write("recorded");
        before.close();
        RecordingFormat odd = scene.Format(kind, path);
        --odd.width;
        RecorderSlot slot;
        EXPECT_TRUE(StartRecording(slot, std::make_unique<CRecordWriter>(odd, 25)).has_value()) << kind;
        EXPECT_EQ(FileContents(path), kept) << kind;
    }
    // A start refused once the file is open, as its header or the Flash video's sequence headers find no room (the
    // file size limit stands for a full disk), leaves it as it was too. An AVI starts at its first picture.
    std::signal(SIGXFSZ, SIG_IGN);
    const QString probe = ScratchPath("probe.flv");
    const RecordingFormat format = scene.Format("FLV ", probe);
    // The Flash video's file header and metadata fit; its first sequence header does not.
    const auto flashHead = [&] {
        CFlvFileWriter writer(probe, format.width, format.height, format.sampleRate, format.channels, format.frameRate);
        return rlim_t(QFileInfo(probe).size());
    }();
    const auto startWithoutRoom = [&](const char* kind, const QString& path) {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit tiny{QString(kind) == "FLV " ? flashHead + 8 : 4096, limit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &tiny);
        RecorderSlot slot;
        std::optional<QString> failure =
            StartRecording(slot, std::make_unique<CRecordWriter>(scene.Format(kind, path), 25));
        if (!failure) {
            const Bytes picture = scene.Picture(0);
            WriteRecordingFrame(slot, ConstFrame::Packed(picture.data(), {scene.width, scene.height}));
            failure = StopRecording(slot);
        }
        setrlimit(RLIMIT_FSIZE, &limit);
        return failure;
    };
    for (const auto& [kind, extension] : {std::pair{"FLV ", "flv"}, {"H264", "avi"}, {"WMV2", "wmv"}}) {
        // Where there was no file, there is none after: a header alone would show in the list as a recording.
        const QString fresh = ScratchPath(QString("no room, none before.") + extension);
        QFile::remove(fresh);
        const std::optional<QString> refused = startWithoutRoom(kind, fresh);
        ASSERT_TRUE(refused.has_value()) << kind;
        EXPECT_TRUE(refused->contains(fresh)) << refused->toStdString();
        EXPECT_FALSE(QFile::exists(fresh)) << kind;

        const QString path = ScratchFile(QString("no room.") + extension, kept);
        const std::optional<QString> failure = startWithoutRoom(kind, path);
        ASSERT_TRUE(failure.has_value()) << kind;
        EXPECT_TRUE(failure->contains(path)) << failure->toStdString();
        EXPECT_EQ(FileContents(path), kept) << kind;
        EXPECT_EQ(QDir(ScratchPath("")).entryList(QDir::Hidden | QDir::Files, QDir::Name).filter(".new"), QStringList())
            << kind;

        // A start that is accepted replaces it.
        RecorderSlot slot;
        ASSERT_EQ(StartRecording(slot, std::make_unique<CRecordWriter>(scene.Format(kind, path), 25)), std::nullopt);
        PlayScene(slot, scene, 1);
        EXPECT_EQ(StopRecording(slot), std::nullopt) << kind;
        const Decoded decoded = Decode(path);
        EXPECT_EQ(decoded.errors.toStdString(), "") << kind;
        EXPECT_GE(decoded.brightness.size(), 20u) << kind;
    }
}

/// A folder whose listing hangs until it is let go, as one on a mount that stops answering.
struct HungFolder {
    std::mutex lock;
    std::condition_variable changed;
    QByteArray path;
    bool hangs = false;
    /// Listings of it that hang now.
    int hanging = 0;
};

HungFolder& Hung()
{
    // Never destroyed: a listing may still end after the tests.
    static auto* hung = new HungFolder;
    return *hung;
}

using OpenFolder = DIR* (*)(const char*);

OpenFolder FindNextOpenFolder()
{
    return reinterpret_cast<OpenFolder>(::dlsym(RTLD_NEXT, "opendir"));
}

/// Found as the program starts. Found at the first listing, the search would wait for a library that another thread is
/// loading, while the constructor of that library lists a folder and waits for the search.
const OpenFolder kNextOpenFolder = FindNextOpenFolder();

} // namespace

// Every listing of a folder in this program comes here first.
extern "C" DIR* opendir(const char* name)
{
    // The libraries that load with the program may list folders before it has started.
    const OpenFolder next = kNextOpenFolder ? kNextOpenFolder : FindNextOpenFolder();
    HungFolder& hung = Hung();
    {
        std::unique_lock lock(hung.lock);
        if (hung.hangs && hung.path == name) {
            ++hung.hanging;
            hung.changed.notify_all();
            hung.changed.wait(lock, [&] { return !hung.hangs; });
            --hung.hanging;
        }
    }
    return next(name);
}

namespace {

TEST(Recorder, AFolderThatHangsHoldsUpNeitherTheStopNorARefusedStart)
{
    const Scene scene;
    const QString folder = QFileInfo(ScratchPath("hung")).absoluteFilePath();
    QDir().mkpath(folder);
    HungFolder& hung = Hung();
    const auto hang = [&](bool hangs) {
        std::lock_guard lock(hung.lock);
        hung.path = QFile::encodeName(folder);
        hung.hangs = hangs;
        hung.changed.notify_all();
    };
    hang(true);
    const auto hungListings = [&] {
        std::unique_lock lock(hung.lock);
        hung.changed.wait_for(lock, 10s, [&] { return hung.hanging > 0; });
        return hung.hanging;
    };
    // Bounded, so that a stop that waits fails rather than hangs.
    const auto within = [](auto act) {
        auto done = std::async(std::launch::async, act);
        const bool returned = done.wait_for(10s) == std::future_status::ready;
        return std::pair{returned, std::move(done)};
    };

    const QString path = folder + "/played.flv";
    RecorderSlot slot;
    ASSERT_EQ(StartRecording(slot, std::make_unique<CRecordWriter>(scene.Format("FLV ", path), 25)), std::nullopt);
    PlayScene(slot, scene, 2);
    ASSERT_GT(hungListings(), 0);
    auto [stopped, stop] = within([&] { return StopRecording(slot); });
    EXPECT_TRUE(stopped);

    // The picture encoder takes even sizes only: the start is refused, and its file removed.
    const QString refusedPath = folder + "/odd size.flv";
    RecordingFormat odd = scene.Format("FLV ", refusedPath);
    --odd.width;
    RecorderSlot refusedSlot;
    auto [refused, refusal] =
        within([&] { return StartRecording(refusedSlot, std::make_unique<CRecordWriter>(odd, 25)); });
    EXPECT_TRUE(refused);
    EXPECT_GT(hungListings(), 0);

    hang(false);
    EXPECT_EQ(stop.get(), std::nullopt);
    EXPECT_TRUE(refusal.get().has_value());
    EXPECT_FALSE(QFile::exists(refusedPath));
    // The stopped recording was finished while its folder still hung.
    const ProcessResult checked = RunProcess({"flvmeta", "--check", path});
    EXPECT_EQ(checked.exitCode, 0) << checked.output.toStdString();
    EXPECT_GT(Decode(path).brightness.size(), 25u);
}

/// The length that the file's header gives, as ffprobe reads it; 0 when it gives none.
double HeaderDuration(const QString& path)
{
    return QString::fromUtf8(
               RunProcess({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path})
                   .output)
        .trimmed()
        .toDouble();
}

TEST(Recorder, StopsOnAFullDiskAndKeepsWhatWasRecorded)
{
    const Scene scene;
    for (const auto& [kind, extension] : {std::pair{"FLV ", "flv"}, {"H264", "avi"}, {"WMV3", "wmv"}}) {
        const QString path = ScratchPath(QString("full.") + extension);
        auto recorder = std::make_unique<CRecordWriter>(scene.Format(kind, path), 25);
        std::optional<QString> reported;
        recorder->SetFailureHandler([&](const QString& text) { reported = text; });
        RecorderSlot slot;
        ASSERT_EQ(StartRecording(slot, std::move(recorder)), std::nullopt);

        // The file may grow to 256 KB, as on a disk that then fills up.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit full{256 * 1024, limit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &full);
        PlayScene(slot, scene, 20);
        const std::optional<QString> failure = StopRecording(slot);
        setrlimit(RLIMIT_FSIZE, &limit);

        ASSERT_TRUE(reported.has_value()) << kind;
        EXPECT_TRUE(reported->contains(path));
        EXPECT_EQ(failure, reported);
        EXPECT_LE(QFileInfo(path).size(), full.rlim_cur) << kind;
        // What was kept is a finished file: it decodes without an error, and its header knows how long it is.
        const Decoded decoded = Decode(path);
        EXPECT_EQ(decoded.exitCode, 0) << kind;
        EXPECT_EQ(decoded.errors.toStdString(), "") << kind;
        EXPECT_GT(decoded.brightness.size(), 25u) << kind;
        EXPECT_GT(decoded.sound.size(), size_t(Scene::kSampleRate)) << kind;
        const double pictures = double(decoded.brightness.size()) / scene.frameRate;
        EXPECT_NEAR(HeaderDuration(path), pictures, 0.5) << kind;
        if (QString(kind) == "FLV ") {
            const ProcessResult checked = RunProcess({"flvmeta", "--check", path});
            EXPECT_EQ(checked.exitCode, 0) << checked.output.toStdString();
        }
    }
}

TEST(Recorder, LeavesAFlashVideoThatPlaysAfterBeingKilled)
{
    const Scene scene;
    const QString path = ScratchPath("killed.flv");
    const pid_t child = fork();
    if (child == 0) {
        RecorderSlot slot;
        if (StartRecording(slot, std::make_unique<CRecordWriter>(scene.Format("FLV ", path), 25)))
            _exit(1);
        PlayScene(slot, scene, 6.3);
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    const Decoded decoded = Decode(path);
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_GE(double(decoded.brightness.size()) / 25, 5.3);
    EXPECT_GE(double(decoded.sound.size()) / Scene::kSampleRate, 5.3);
    EXPECT_GE(FlashTimes(decoded).size(), 6u);
}

TEST(Recorder, TakesOnePhotoAfterFiveSeconds)
{
    const Scene scene;
    for (const int frames : {124, 130}) {
        const QString path = ScratchPath(QString("photo%1.flv").arg(frames));
        CRecordWriter recorder(scene.Format("FLV ", path), 25);
        for (int i = 0; i < frames; ++i) {
            const Bytes picture = scene.Picture(i);
            recorder.WriteVideoFrame(ConstFrame::Packed(picture.data(), {scene.width, scene.height}));
            recorder.WriteAudio(scene.Sound(int64_t(i) * 1764, 1764));
            if (i == 125) {
                recorder.Sync();
                QFile::remove(recorder.SnapshotPath());
            }
        }
        EXPECT_EQ(recorder.SnapshotPath(), ScratchPath(QString("photo%1.jpg").arg(frames)));
        // Taken at the 126th frame and not again: removed after it, it stays away.
        EXPECT_FALSE(QFile::exists(recorder.SnapshotPath()));
        EXPECT_EQ(recorder.FrameCount(), frames);
    }
    const QString path = ScratchPath("photo.flv");
    {
        CRecordWriter recorder(scene.Format("FLV ", path), 25);
        for (int i = 0; i < 126; ++i) {
            const Bytes picture = scene.Picture(i);
            recorder.WriteVideoFrame(ConstFrame::Packed(picture.data(), {scene.width, scene.height}));
        }
    }
    const QImage photo(ScratchPath("photo.jpg"));
    EXPECT_EQ(photo.size(), QSize(scene.width, scene.height));

    // The photo's frame is one drawn before a resume and handed in after it, which the recording leaves out: the photo
    // is of that frame all the same, a flash at the start of the fifth second.
    const QString paused = ScratchPath("paused photo.flv");
    {
        CRecordWriter recorder(scene.Format("FLV ", paused), 25);
        for (int i = 0; i < 125; ++i) {
            const Bytes picture = scene.Picture(i);
            recorder.WriteVideoFrame(ConstFrame::Packed(picture.data(), {scene.width, scene.height}));
        }
        const auto drawn = SoundTimeline::Clock::now();
        recorder.Resume(drawn + 1ms);
        const Bytes picture = scene.Picture(125);
        recorder.WriteVideoFrame(ConstFrame::Packed(picture.data(), {scene.width, scene.height}), drawn);
        recorder.Sync();
        const QImage flash(recorder.SnapshotPath());
        ASSERT_FALSE(flash.isNull());
        EXPECT_GT(qGray(flash.pixel(scene.width / 2, scene.height / 2)), 200);
    }
}

TEST(Recorder, MayBeDestroyedByItsOwnFailureHandler)
{
    const Scene scene;
    // An AVI makes its file at the first picture: with its folder gone by then, the recording fails there, on the
    // recorder's encoding thread.
    const QString folder = ScratchPath("gone");
    QDir().mkpath(folder);
    auto recorder = std::make_unique<CRecordWriter>(scene.Format("XVID", folder + "/take.avi"), 25);
    ASSERT_EQ(recorder->Failure(), std::nullopt);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    std::promise<std::thread::id> destroyed;
    recorder->SetFailureHandler([&](const QString&) {
        recorder.reset();
        destroyed.set_value(std::this_thread::get_id());
    });
    const Bytes picture = scene.Picture(0);
    recorder->WriteVideoFrame(ConstFrame::Packed(picture.data(), {scene.width, scene.height}));
    auto done = destroyed.get_future();
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_NE(done.get(), std::this_thread::get_id());
}

TEST(Recorder, FinishedByItsFailureHandlerWhileItsOwnerDestroysItOrWaitsForIt)
{
    const Scene scene;
    const Bytes picture = scene.Picture(0);
    const ConstFrame frame = ConstFrame::Packed(picture.data(), {scene.width, scene.height});
    const QString folder = ScratchPath("gone at once");
    // The owner destroys the recorder, or waits for what it queued, as soon as the handler begins to finish it, with
    // pictures and sound queued behind the failure; repeated, as the two meet at a different moment each time. On one
    // processor, where waking one of them often stops the other, they meet at every step of the finish.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Given back whichever way the test ends: the tests after it time what they do.
    const std::unique_ptr<const cpu_set_t, void (*)(const cpu_set_t*)> giveBack(
        &all, [](const cpu_set_t* cpus) { sched_setaffinity(0, sizeof *cpus, cpus); });
    std::mt19937 random(7);
    for (const bool destroy : {true, false}) {
        for (int round = 0; round < 200; ++round) {
            const auto delay = std::chrono::microseconds(std::uniform_int_distribution(0, 100)(random));
            QDir().mkpath(folder);
            auto recorder = std::make_unique<CRecordWriter>(scene.Format("XVID", folder + "/take.avi"), 25);
            ASSERT_EQ(recorder->Failure(), std::nullopt);
            ASSERT_TRUE(QDir(folder).removeRecursively());
            std::promise<void> queued;
            std::promise<void> finishing;
            std::promise<std::optional<QString>> finished;
            recorder->SetFailureHandler([&, raw = recorder.get()](const QString&) {
                queued.get_future().wait();
                finishing.set_value();
                for (const auto until = std::chrono::steady_clock::now() + delay;
                     std::chrono::steady_clock::now() < until;) {
                }
                finished.set_value(raw->Finish());
            });
            recorder->WriteVideoFrame(frame);
            for (int i = 1; i < CRecordWriter::kQueuedFrames; ++i) {
                recorder->WriteVideoFrame(frame);
                recorder->WriteAudio(scene.Sound(int64_t(i) * 1764, 1764));
            }
            queued.set_value();
            finishing.get_future().wait();
            if (destroy) {
                recorder.reset();
            } else {
                recorder->Sync();
                EXPECT_TRUE(recorder->HasFailed());
                recorder->WriteVideoFrame(frame);
                EXPECT_EQ(recorder->FrameCount(), CRecordWriter::kQueuedFrames);
            }
            auto result = finished.get_future();
            ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
            const std::optional<QString> failure = result.get();
            ASSERT_TRUE(failure.has_value());
            EXPECT_TRUE(failure->contains("take.avi")) << failure->toStdString();
            recorder.reset();
        }
    }
}

TEST(Recorder, IgnoresWhatTheRecordingDoesNotHave)
{
    const Scene scene;
    RecordingFormat silent = scene.Format("FLV ", ScratchPath("silent.flv"));
    silent.sampleRate = silent.channels = silent.bitsPerSample = 0;
    CRecordWriter video(silent, 25);
    video.WriteAudio(scene.Sound(0, 44100));
    EXPECT_EQ(video.GetAvBalance(), std::nullopt);

    RecordingFormat audioOnly = scene.Format("WMA3", ScratchPath("audio.wma"));
    audioOnly.width = audioOnly.height = audioOnly.bitDepth = 0;
    {
        CRecordWriter audio(audioOnly, 25);
        const Bytes picture = scene.Picture(1);
        audio.WriteVideoFrame(ConstFrame::Packed(picture.data(), {scene.width, scene.height}));
        EXPECT_EQ(audio.FrameCount(), 0);
        audio.WriteAudio(scene.Sound(0, 3 * 44100));
        ASSERT_TRUE(audio.GetAvBalance().has_value());
        EXPECT_EQ(audio.GetAvBalance()->frameAdjust, 75);
    }
    const Decoded decoded = Decode(audioOnly.path);
    EXPECT_EQ(decoded.errors, "");
    EXPECT_TRUE(decoded.brightness.empty());
    EXPECT_NEAR(double(decoded.sound.size()) / 44100, 3, 0.1);
}

TEST(Recorder, ReportsAnAviThatNeverGotAPicture)
{
    const Scene scene;
    const QString path = ScratchPath("nopicture.avi");
    RecorderSlot slot;
    ASSERT_EQ(StartRecording(slot, std::make_unique<CRecordWriter>(scene.Format("XVID", path), 25)), std::nullopt);
    {
        CAutoLock lock(slot.lock);
        slot.writer->WriteAudio(scene.Sound(0, 2 * 44100));
    }
    const std::optional<QString> failure = StopRecording(slot);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(path));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(Recorder, PadsASilentMicrophone)
{
    const Scene scene;
    RecorderSlot slot;
    ASSERT_EQ(StartRecording(slot, std::make_unique<CRecordWriter>(scene.Format("FLV ", ScratchPath("pad.flv")), 25)),
              std::nullopt);
    for (int i = 0; i < 50; ++i) {
        const Bytes picture = scene.Picture(i);
        WriteRecordingFrame(slot, ConstFrame::Packed(picture.data(), {scene.width, scene.height}));
    }
    PadRecordingSilence(slot);
    {
        CAutoLock lock(slot.lock);
        const AvBalance balance = *dynamic_cast<CRecordWriter&>(*slot.writer).GetAvBalance();
        EXPECT_EQ(balance.frameAdjust, 0);
        EXPECT_EQ(balance.missingAudioFrames, 0);
    }
    EXPECT_EQ(StopRecording(slot), std::nullopt);
}

TEST(Recording, AnEncoderThatIsHeldUpHoldsUpNeitherTheSoundNorTheStatus)
{
    // The file is a pipe that nobody reads yet: the encoder waits in the first frame's write, and the frames behind it
    // fill the queue, so that the next one waits for room.
    const Scene scene;
    const QString path = ScratchPath("held up.avi");
    QFile::remove(path);
    RecorderSlot slot;
    ASSERT_EQ(StartRecording(slot, std::make_unique<CRecordWriter>(scene.Format("DIB ", path), 25)), std::nullopt);
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(mkfifo(name.constData(), 0600), 0);
    auto& recorder = dynamic_cast<CRecordWriter&>(*slot.writer);
    std::thread pictures([&] {
        for (int i = 0; i < CRecordWriter::kQueuedFrames + 2; ++i) {
            const Bytes picture = scene.Picture(i);
            WriteRecordingFrame(slot, ConstFrame::Packed(picture.data(), {scene.width, scene.height}));
        }
    });
    for (int wait = 0; wait < 500 && recorder.FrameCount() < CRecordWriter::kQueuedFrames; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(recorder.FrameCount(), CRecordWriter::kQueuedFrames);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    auto sound = std::async(std::launch::async, [&] { WriteRecordingAudio(slot, scene.Sound(0, 1764)); });
    auto status = std::async(std::launch::async, [&] { return recorder.AwaitsPicture(); });
    EXPECT_EQ(sound.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(status.wait_for(std::chrono::seconds(5)), std::future_status::ready);

    // Someone reads the pipe at last, and the recording goes on to its end.
    std::atomic<bool> done = false;
    std::thread reader([&] {
        const int pipe = open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        char buffer[65536];
        pollfd readable{.fd = pipe, .events = POLLIN};
        while (!done)
            if (poll(&readable, 1, 20) > 0 && read(pipe, buffer, sizeof buffer) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        close(pipe);
    });
    pictures.join();
    sound.wait();
    EXPECT_EQ(recorder.FrameCount(), CRecordWriter::kQueuedFrames + 2);
    StopRecording(slot);
    done = true;
    reader.join();
    QFile::remove(path);
}

/// How far a recorder's pictures have come: the slots of the time line filled or passed, and the pictures dropped.
struct PictureCounts {
    int64_t slots = 0;
    int64_t dropped = 0;

    PictureCounts operator-(const PictureCounts& earlier) const
    {
        return {slots - earlier.slots, dropped - earlier.dropped};
    }
};

/// Once the encoder thread has caught up.
PictureCounts CountsOf(CRecordWriter& recorder)
{
    recorder.Sync();
    return {recorder.VideoFrameIndex(), recorder.DroppedFrames()};
}

TEST(Recorder, PaddingThatPutsInNoSilenceLosesNoPicture)
{
    // The sound a frame ahead of the pictures, as a microphone that keeps delivering leaves it: padding puts nothing
    // in, and the pictures after it are kept as before. Both come on the scene's own clock, each piece of sound at its
    // end, so that a slow run's pauses between the calls are no gap in either.
    const Scene scene;
    RecorderSlot slot;
    ASSERT_EQ(StartRecording(slot, std::make_unique<CRecordWriter>(scene.Format("FLV ", ScratchPath("nopad.flv")), 25)),
              std::nullopt);
    const SoundTimeline::Clock::time_point began = SoundTimeline::Clock::now();
    const auto at = [&](int64_t frame) { return began + std::chrono::milliseconds(frame * 40); };
    const auto play = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            WriteRecordingAudio(slot, scene.Sound(int64_t(i + 2) * 1764, 1764), at(i + 3));
            const Bytes picture = scene.Picture(i);
            WriteRecordingFrame(slot, ConstFrame::Packed(picture.data(), {scene.width, scene.height}), at(i + 2));
        }
    };
    WriteRecordingAudio(slot, scene.Sound(0, 2 * 1764), at(2));
    play(0, 30);
    PadRecordingSilence(slot);
    play(30, 60);
    {
        CAutoLock lock(slot.lock);
        auto& recorder = dynamic_cast<CRecordWriter&>(*slot.writer);
        EXPECT_EQ(CountsOf(recorder).dropped, 0);
    }
    EXPECT_EQ(StopRecording(slot), std::nullopt);
}

TEST(Recording, ResumesPictureAndSoundAtOneMoment)
{
    // The preview ticks on through the pause, in its own phase; the sound comes in blocks of 1,024 sample frames a
    // millisecond after their last one, so that the first block after the resume holds sound of the pause. On a busy
    // machine that first block comes late as well, and the next ones follow it at once until they are in time again:
    // only they tell how much of it was taken before the resume. The pictures after the resume take the slots that
    // follow the ones before it, but for one that the pause's length leaves between them, and none is dropped.
    const Scene scene;
#if defined(__SANITIZE_THREAD__)
    // Sixty recordings take minutes under the thread checker, which looks at how they are made, not at the phases.
    constexpr int kPhaseStepMs = 24;
#else
    constexpr int kPhaseStepMs = 8;
#endif
    for (int phaseMs = 1; phaseMs < 40; phaseMs += kPhaseStepMs)
        for (const double resumeAt : {5.013, 5.023, 5.033, 5.043})
            for (const double firstLate : {0.0, 0.021, 0.035}) {
                SCOPED_TRACE(testing::Message() << "phase " << phaseMs << " ms, resumed at " << resumeAt
                                                << " s, the first sound after it " << firstLate * 1000 << " ms late");
                RecorderSlot slot;
                ASSERT_EQ(StartRecording(slot, std::make_unique<CRecordWriter>(
                                                   scene.Format("FLV ", ScratchPath("resume.flv")), 25)),
                          std::nullopt);
                auto& recorder = dynamic_cast<CRecordWriter&>(*slot.writer);
                const SoundTimeline::Clock::time_point began = SoundTimeline::Clock::now();
                const auto at = [&](double seconds) {
                    return began + std::chrono::duration_cast<SoundTimeline::Clock::duration>(
                                       std::chrono::duration<double>(seconds));
                };
                constexpr double kPauseAt = 2.0;
                constexpr double kEnd = 8.0;
                constexpr int64_t kBlock = 1024;
                int64_t frame = 0;
                int64_t block = 0;
                bool resumed = false;
                PictureCounts atPause;
                int64_t picturesAfterResume = 0;
                double lastSoundCame = 0;
                for (;;) {
                    const double tick = phaseMs / 1000.0 + double(frame) / scene.frameRate;
                    const double pictureCame = tick + 0.006;
                    const double taken = double((block + 1) * kBlock) / Scene::kSampleRate;
                    const bool firstAfterResume =
                        taken + 0.001 >= resumeAt && taken - double(kBlock) / Scene::kSampleRate + 0.001 < resumeAt;
                    const double soundCame =
                        std::max(lastSoundCame, taken + 0.001 + (firstAfterResume ? firstLate : 0));
                    const double next = std::min(pictureCame, soundCame);
                    if (next > kEnd)
                        break;
                    if (slot.state.IsRecording() && !resumed && next >= kPauseAt) {
                        TogglePauseRecording(slot, at(kPauseAt));
                        atPause = CountsOf(recorder);
                    }
                    if (!slot.state.IsRecording() && next >= resumeAt) {
                        TogglePauseRecording(slot, at(resumeAt));
                        resumed = true;
                    }
                    if (pictureCame <= soundCame) {
                        const Bytes picture = scene.Picture(frame);
                        // A picture drawn for a moment of the pause shows the pause, also when it comes after the
                        // resume.
                        picturesAfterResume += slot.state.IsRecording() && tick >= resumeAt ? 1 : 0;
                        WriteRecordingFrame(slot, ConstFrame::Packed(picture.data(), {scene.width, scene.height}),
                                            at(tick));
                        ++frame;
                    } else {
                        WriteRecordingAudio(slot, scene.Sound(block * kBlock, kBlock), at(soundCame));
                        lastSoundCame = soundCame;
                        ++block;
                    }
                }
                const PictureCounts since = CountsOf(recorder) - atPause;
                EXPECT_EQ(since.dropped, 0);
                // At most one empty slot, and no picture that shares a slot or is lost uncounted.
                const int64_t empty = since.slots - (picturesAfterResume - since.dropped);
                EXPECT_GE(empty, 0) << "pictures without a slot";
                EXPECT_LE(empty, 1) << "empty slots";
                EXPECT_EQ(StopRecording(slot), std::nullopt);
            }
}

TEST(Recording, PausesOnlyWhatRecords)
{
    RecorderSlot slot;
    TogglePauseRecording(slot);
    EXPECT_TRUE(slot.state.IsIdle());
    EXPECT_EQ(StopRecording(slot), std::nullopt);
}

} // namespace
