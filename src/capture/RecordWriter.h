#pragma once

#include "capture/RecordingWriter.h"
#include "content/RecordSink.h"
#include "platform/base/Sync.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

/// The recorder: turns a stream of frames and one of PCM into one file, through the writer that its kind chooses.
/// Any thread may call it. The producers' calls only copy what they hand in and queue it; one encoding thread of the
/// recorder's own writes it to the file in the order the calls came, so that no producer waits for an encoder.
/// Destroying it finishes the file.
///
/// | kind | file |
/// |---|---|
/// | "FLV " | Flash video: H.264 and AAC |
/// | "MP4 " | none: it encodes as for Flash video and keeps nothing |
/// | "WMV1", "WMV2", "WMV3", "WMA3" | Windows Media |
/// | any other | AVI with that video handler, and MP3 |
class CRecordWriter final : public IRecordSink {
public:
    static constexpr int kSnapshotQuality = 95;

    /// `cameraFrameRate` sets when the photo beside the file is taken: at the frame that counts five seconds of it.
    CRecordWriter(const RecordingFormat& format, float cameraFrameRate);
    CRecordWriter(const CRecordWriter&) = delete;
    ~CRecordWriter() override;

    /// Why the file could not be started, or why the recording stopped; empty while it goes well.
    std::optional<QString> Failure() const;
    /// Called once, on the recorder's encoding thread or in `Finish`, when a failure stops the recording. The handler
    /// should only hand the text on; one on the encoding thread that finishes or destroys the recorder all the same
    /// ends that thread's work with it, and its owner's finish or destruction then waits until that finish is done.
    void SetFailureHandler(std::function<void(const QString&)> handler);

    /// A 32-bit bottom-up frame of the recording's size; ignored without video. Waits only while the encoder is
    /// `kQueuedFrames` frames behind.
    void WriteVideoFrame(ConstFrame frame) override;
    /// The same, for the picture of the moment `at`, as the preview's tick that it was drawn for: it is placed by that,
    /// however late it came.
    void WriteVideoFrame(ConstFrame frame, SoundTimeline::Clock::time_point at);
    /// Interleaved PCM of the recording's format; ignored without sound.
    void WriteAudio(ByteSpan pcm) override;
    /// The same, for sound that came at `at` and may have waited since.
    void WriteAudio(ByteSpan pcm, SoundTimeline::Clock::time_point at);
    bool HasFailed() const override;

    /// Nothing without sound. Also sets the writer's frame adjustment to what it answers. Waits for what is queued.
    std::optional<AvBalance> GetAvBalance();
    /// Queues silence that brings the sound up to the video, for a microphone that delivers nothing while quiet. Where
    /// silence goes in, or the recording is `pausing` (no sound comes until it resumes), the sound's time line is drawn
    /// again from what comes next; else nothing changes, and pictures keep coming as they did.
    void PadSilence(bool pausing = false);
    /// The paused recording goes on from `at`: sound taken before then, which the device still delivers, is not
    /// recorded, so that the sound and the pictures both begin again at that moment.
    void Resume(SoundTimeline::Clock::time_point at = SoundTimeline::Clock::now());
    /// Waits until everything handed in so far is written.
    void Sync();
    /// Finishes the file now, as destroying would; later writes do nothing. The failure, if any.
    std::optional<QString> Finish();

    const RecordingFormat& Format() const { return m_format; }
    /// The photo's path: the recording's, with the extension .jpg.
    QString SnapshotPath() const;
    /// Frames offered so far, kept or not.
    int64_t FrameCount() const;
    /// The place of the next frame in the recording's time line, which the clock rule moves, as of the last frame
    /// encoded.
    int64_t VideoFrameIndex() const;
    /// Frames that the clock rule dropped to keep the picture with the sound, as of the last frame encoded.
    int64_t DroppedFrames() const;

    /// How long after a pause pictures are dropped at most while the sound has not come again: a picture that comes
    /// before the sound resumed cannot be placed until that sound is there, which a busy machine delivers late. Bounded
    /// for a microphone that delivers nothing.
    static constexpr int kUnplacedSeconds = 1;
    /// Pictures after a pause that wait for the sound to tell where they belong, rather than being dropped; older
    /// ones beyond these are dropped.
    static constexpr size_t kHeldFrames = 2;
    /// Frames that may wait for the encoder before a producer does.
    static constexpr int kQueuedFrames = 8;
    /// For a producer that calls under a lock of its own, which others need: it waits for room without that lock.
    /// `HoldForRoom` is called under the lock, while the recorder surely lives, and `AwaitRoom` after releasing it;
    /// `Finish` waits until such a producer has left. False when the recording is closing.
    void HoldForRoom();
    bool AwaitRoom();

    /// Whether nothing is recorded, not even the sound, until a picture comes, as of the last job written.
    bool AwaitsPicture() const;

private:
    /// A failure not reported yet, as a call to make once the lock is released.
    using FailureReport = std::function<void()>;

    /// One call of a producer, with its own copy of what it handed in.
    struct Job {
        enum class Kind { Frame, Audio, Silence, Resume } kind = Kind::Audio;
        Bytes data;
        /// When it was handed in.
        SoundTimeline::Clock::time_point at = SoundTimeline::Clock::now();
        int width = 0;
        int height = 0;
        int pitch = 0;
        bool photo = false;
        /// Of silence: the recording pauses after it.
        bool pausing = false;
    };

    void Queue(Job job);
    /// A buffer that a job of the kind had, or none.
    Bytes SpareBuffer(Job::Kind kind);
    /// Keeps the buffer of a job that was written for a later one of its kind, under `m_queueLock`.
    void KeepSpare(Job& job);
    void EncodeJobs();
    /// Takes what a picture held for later needs from `job`.
    FailureReport Write(Job& job);
    void WriteFrame(const Job& job);
    /// The photo beside the file, when `job` is the frame it is taken at.
    void TakePhoto(const Job& job);
    /// The pictures held for the sound's line, in the order they came: placed, when the line holds now.
    void WriteHeldFrames();
    void WriteHeldFrame(Job& job);
    /// Writes sound that came at `at`. `placedAt` is when its last sample was taken, where that is known better than
    /// by when it came.
    void WriteSound(ByteSpan sound, SoundTimeline::Clock::time_point at, SoundTimeline::Clock::time_point placedAt);
    /// After a resume, keeps a piece of sound until the pieces' own line tells when each was taken: the first comes
    /// late on a busy machine, and the ones after it at once, so that when it came tells little. True once it does.
    bool HoldResumedSound(Job& job);
    /// Writes the sound kept since the resume, without what of it was taken before the resume.
    void WriteResumedSound();
    /// Gives up waiting for the first picture: the sound kept meanwhile goes as it came.
    void WriteSoundBeforeAnyPicture();
    /// Whether any went in.
    bool WriteSilence();
    /// The sample frames of sound written and staged, and of `moreBytes` beyond them.
    int64_t SoundFrames(size_t moreBytes = 0) const;
    /// After a pause, the silence that keeps the pictures where they stood against the sound, or the sound left out of
    /// its head for it: what is left of `sound`, which came at `at`.
    ByteSpan KeepResumePhase(ByteSpan sound, SoundTimeline::Clock::time_point at);
    /// Tells the sound's time line that sound handed in at `at` was written.
    void AfterSound(SoundTimeline::Clock::time_point at);
    void Publish();
    FailureReport TakeFailureReport();

    const RecordingFormat m_format;
    const int64_t m_snapshotFrame;

    // Lock order: `m_lock`, then `m_queueLock`.
    /// Guards the writer; the encoding thread holds it while it writes.
    mutable CCritSec m_lock;
    std::unique_ptr<IRecordingWriter> m_writer;
    bool m_reported = false;
    /// Where the sound stands on the steady clock, so that each picture is placed by when it came.
    SoundTimeline m_timeline;
    int64_t m_soundFrames = 0;
    /// Until the first picture is written, the sound is kept as after a resume, to begin where that picture shows.
    bool m_beforeFirstPicture = false;
    /// When the recording resumed, or showed its first picture, until the first sound taken after it is written.
    std::optional<SoundTimeline::Clock::time_point> m_resumedAt;
    /// The sound that came since then, and the line of its pieces, over the sample frames they hold.
    std::vector<Job> m_resumedSound;
    SoundTimeline m_resumedLine;
    int64_t m_resumedFrames = 0;
    /// When it last resumed: a picture of an earlier moment, handed in after it, shows the pause.
    std::optional<SoundTimeline::Clock::time_point> m_lastResume;
    /// Sample frames still to leave out of the sound after a resume, for the pictures' phase.
    int64_t m_resumeCut = 0;
    std::vector<Job> m_heldFrames;
    std::function<void(const QString&)> m_failureHandler;

    /// Guards the queue and the spare buffers.
    mutable std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<Job> m_jobs;
    /// Of pictures, as many as can be in use at once, and of sound, which are small: so that a recording allocates
    /// nothing per frame once it runs, and sound never keeps a picture's room.
    std::vector<Bytes> m_spareFrames;
    std::vector<Bytes> m_spareSound;
    int m_queuedFrames = 0;
    bool m_encoding = false;
    bool m_closing = false;
    int64_t m_frameCounter = 0;
    int m_roomWaiters = 0;
    /// Finishes running on the encoding thread, from its failure handler, which no join waits for.
    int m_encoderFinishes = 0;

    /// What the encoding thread last saw, for readers that must not wait for it.
    std::atomic<bool> m_failed = false;
    std::atomic<bool> m_awaitsPicture = false;
    std::atomic<int64_t> m_videoFrameIndex = 0;
    std::atomic<int64_t> m_droppedFrames = 0;
    std::thread m_encoder;
    /// Set before any job is queued, and kept when the thread is let go.
    std::thread::id m_encoderId;
};

/// Makes the writer of the format's kind.
std::unique_ptr<IRecordingWriter> MakeRecordingWriter(const RecordingFormat& format);
