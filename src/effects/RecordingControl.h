#pragma once

#include "content/ProductContext.h"
#include "content/RecordingGuard.h"

#include <QSize>

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>

enum class SystemMixNews;
class AudioGrabberIPTransformFilterMeter;
class CRecordWriter;
class QDateTime;
struct RecordingFormat;

/// What the next recording is to be, as the user has set it.
struct RecordingChoice {
    /// The recorder's four-character code and the file's extension.
    QString code;
    QString extension;
    bool video = true;
    bool audio = false;
    /// The bit-rate class, 0 to `RecordingControl::kHighestQuality`.
    int quality = 0;
    bool systemMix = false;
    bool micMute = false;
    bool micMixLeftRight = false;
    QString device;
};

/// Where a recording's control shows what it does, and where it reads the user's settings.
class IRecordingView {
public:
    virtual ~IRecordingView() = default;

    /// The settings of the recording that starts now. "Record Video" is checked when nothing is to be recorded.
    virtual RecordingChoice Choice() = 0;
    /// The sound device chosen now.
    virtual QString SoundDevice() const = 0;
    /// The meter that the sound inputs feed, or null.
    virtual AudioGrabberIPTransformFilterMeter* Meter() const = 0;
    virtual void ShowFile(const QString& path) = 0;
    virtual void ShowStatus(const QString& text) = 0;
    virtual void ShowFailure(const QString& text) = 0;
    /// The recording's state changed: idle, waiting for its sound, recording or paused.
    virtual void ShowState() = 0;
    /// A recording ends; a command that the view holds for it goes with it.
    virtual void RecordingEnds() = 0;
    /// A finished recording joins the list of recordings.
    virtual void AddRecording(const QString& path) = 0;
    /// The size of the pictures to record; the camera's when the view has none of its own.
    virtual std::optional<QSize> PictureSize() const { return std::nullopt; }
};

/// Which recording a control drives: the preview's, with the record pane's sound inputs, or the screen capture's,
/// with its own.
enum class RecordingTarget { Preview, Screen };

/// The control of the preview's recording that a record pane drives: its start, the wait for the first sound, its
/// beginning, pause and stop, the failures of the recorder and the sound device, and the status line that follows it.
class RecordingControl : public QObject {
    Q_OBJECT

public:
    /// How long a recording that can record nothing before its first picture waits for one.
    static constexpr int kPictureWaitMs = 5000;
    /// How long a start waits for its sound device's first sound. A slow input (a headset that wakes up) takes a
    /// second or two; one that has given nothing after this gives nothing.
    static constexpr int kSoundWaitMs = 5000;
    /// The highest bit-rate class.
    static constexpr int kHighestQuality = 2;
    /// The system mix exists on every desktop here: its settings are always offered.
    static constexpr bool kHasSystemMix = true;

    explicit RecordingControl(IRecordingView& view, RecordingTarget target = RecordingTarget::Preview);
    ~RecordingControl() override;

    /// Starts at once without sound. With sound it shows the start under way and returns; the recording begins with
    /// the device's first sound, or, when none has come within `kSoundWaitMs`, without it (the picture alone, with a
    /// message) or not at all (sound alone). Meanwhile a second start, of this control or another, does nothing.
    void Start();
    void TogglePause();
    /// Finishes a running recording; with `addToList` its file joins the list. A start that waits for its sound is
    /// given up, without a message. Says whether it showed a failure of the recorder.
    bool Stop(bool addToList);
    /// Reads the size and updates the status line, as the timer does.
    void OnStatusTimer();

    QString CurrentPath() const { return m_path; }
    /// Whether `path` is the file of the recording that runs or is paused, however either is written.
    bool IsRecordingInto(const QString& path) const;

    /// The name of the next recording, without its folder.
    static QString RecordingName(const QString& prefix, const QDateTime& now, qint64 millisecondsSinceBoot,
                                 const QString& extension);
    /// The captions of the meter's rows, left then right, for these settings.
    static std::pair<QString, QString> MeterCaptions(bool stereoMix, bool micMute, bool micMixLeftRight);

private:
    /// Shows again what is being recorded: a second start does nothing more.
    void ShowRunningRecording(bool paused);
    /// The kind, path, bit rates, frame rate and maker, without picture or sound.
    static RecordingFormat VideoFormatOf(const RecordingChoice& choice, const QString& path);
    void SetPictureSize(RecordingFormat& format) const;
    /// Starts the sound inputs and their meter. Says whether they opened; the sound's format is then set.
    bool StartSoundCapture(const RecordingChoice& choice, RecordingFormat& format);
    /// Stops the sound inputs, when this control started them.
    void StopSoundCapture();
    /// Stops the target's sound inputs, whoever started them.
    void StopInputs() const;
    /// Until the sound inputs give their first sound, or the wait for it is over.
    void WaitForSound(const RecordingFormat& format);
    void OnSoundCame();
    /// The inputs opened but gave no sound (`silent`), or did not open or went before their first sound: the picture is
    /// recorded alone, or nothing.
    void StartWithoutSound(RecordingFormat format, bool silent);
    /// Ends the wait for the sound; the start that waited, if any.
    std::unique_ptr<RecordingFormat> EndSoundWait();
    /// Makes the recorder and starts recording.
    void BeginRecording(const RecordingFormat& format);
    std::unique_ptr<CRecordWriter> MakeWriter(const RecordingFormat& format);
    void ShowRecordingStarted(const QString& path);
    void OnRecorderFailed(uint64_t recording, const QString& text);
    void OnSoundDeviceLost(const QString& device);
    void OnSystemMixNews(SystemMixNews news);
    /// Whether a recording runs or is paused, or its recorder is still there.
    bool HasRecording() const;
    CProductContext::RecorderSlot& Slot() const;

    IRecordingView& m_view;
    const RecordingTarget m_target;
    QString m_path;
    QTimer m_statusTimer;
    /// Bounds the wait of `m_soundStart`.
    QTimer m_soundWait;
    /// The start that waits for its sound.
    std::unique_ptr<RecordingFormat> m_soundStart;
    RecordingGuard m_guard;
    int64_t m_lastSeconds = -1;
    double m_fileSize = 0;
    bool m_sizeRead = false;
    bool m_audioGraphRunning = false;
    /// Counts the recorders made, so that each failure report names its own.
    uint64_t m_recordingNumber = 0;
    /// Of the status timer, while a recording that needs a picture to begin has waited for one.
    int m_ticksWithoutPicture = 0;
};
