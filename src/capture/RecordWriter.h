#pragma once

#include "capture/RecordingWriter.h"
#include "content/RecordSink.h"
#include "platform/base/Sync.h"

#include <QImage>

#include <functional>
#include <memory>

/// The recorder: turns a stream of frames and one of PCM into one file, through the writer that its kind chooses.
/// Any thread may call it; it serialises the calls. Destroying it finishes the file.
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
    /// Called once, on the thread that met it, when a failure stops the recording. The recorder's lock is released by
    /// then, but a producer may still hold its own (the slot's): the handler should only hand the text on.
    void SetFailureHandler(std::function<void(const QString&)> handler);

    /// A 32-bit bottom-up frame of the recording's size; ignored without video.
    void WriteVideoFrame(ConstFrame frame) override;
    /// A picture of any size and format, scaled to the recording's.
    void WriteBitmapFrame(const QImage& image);
    /// Interleaved PCM of the recording's format; ignored without sound.
    void WriteAudio(ByteSpan pcm) override;
    bool HasFailed() const override;

    /// Nothing without sound. Also sets the writer's frame adjustment to what it answers.
    std::optional<AvBalance> GetAvBalance();
    /// Finishes the file now, as destroying would; later writes do nothing. The failure, if any.
    std::optional<QString> Finish();

    const RecordingFormat& Format() const { return m_format; }
    /// The photo's path: the recording's, with the extension .jpg.
    QString SnapshotPath() const;
    /// Frames offered so far, kept or not.
    int64_t FrameCount() const;
    /// The place of the next frame in the recording's time line, which the clock rule moves.
    int64_t VideoFrameIndex() const;
    /// Whether nothing is recorded, not even the sound, until a picture comes.
    bool AwaitsPicture() const;

private:
    /// A failure not reported yet, as a call to make once the lock is released.
    using FailureReport = std::function<void()>;

    FailureReport AfterFrame(const std::function<void(const QString&)>& save);
    FailureReport TakeFailureReport();

    const RecordingFormat m_format;
    const int64_t m_snapshotFrame;
    mutable CCritSec m_lock;
    std::unique_ptr<IRecordingWriter> m_writer;
    int64_t m_frameCounter = 0;
    bool m_reported = false;
    std::function<void(const QString&)> m_failureHandler;
};

/// Makes the writer of the format's kind.
std::unique_ptr<IRecordingWriter> MakeRecordingWriter(const RecordingFormat& format);
