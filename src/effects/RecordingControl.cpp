#include "effects/RecordingControl.h"

#include "capture/AudioMeter.h"
#include "capture/CaptureGraphs.h"
#include "capture/RecordTexts.h"
#include "capture/Recording.h"
#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "effects/RecordTexts.h"
#include "platform/base/Paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

#include <chrono>
#include <ctime>

namespace {

/// What a Flash video's metadata names as its maker.
const QString kCreatorName = QStringLiteral("MetaDataCreator");

constexpr int kAudioKbps = 128;
/// The video bit rate is this many kbit/s for each step of the quality choice.
constexpr int kVideoKbpsStep = 320;
/// The recorder takes the preview's pictures as 32-bit RGB.
constexpr int kPictureBitDepth = 32;
/// How often the status line follows the recording.
constexpr int kStatusIntervalMs = 200;
/// Reading the file's size costs a look at the disk: the status line reads it anew every this many seconds.
constexpr int64_t kSizeReadSeconds = 10;
constexpr double kBytesPerKilobyte = 1024;
constexpr double kBytesPerMegabyte = 1024 * kBytesPerKilobyte;
constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kMinutesPerHour = 60;
constexpr int64_t kSecondsPerHour = kMinutesPerHour * kSecondsPerMinute;

uint32_t KindOf(const QString& code)
{
    return RecordKind(code.toLatin1().toStdString());
}

qint64 MillisecondsSinceBoot()
{
    using namespace std::chrono;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return duration_cast<milliseconds>(seconds(now.tv_sec) + nanoseconds(now.tv_nsec)).count();
}

} // namespace

RecordingControl::RecordingControl(IRecordingView& view, RecordingTarget target) : m_view(view), m_target(target)
{
    m_statusTimer.setInterval(kStatusIntervalMs);
    connect(&m_statusTimer, &QTimer::timeout, this, &RecordingControl::OnStatusTimer);
    m_soundWait.setSingleShot(true);
    m_soundWait.setInterval(kSoundWaitMs);
    connect(&m_soundWait, &QTimer::timeout, this, [this] {
        if (std::unique_ptr<RecordingFormat> format = EndSoundWait())
            StartWithoutSound(*format, true);
    });
}

RecordingControl::~RecordingControl()
{
    EndSoundWait();
    StopSoundCapture();
}

QString RecordingControl::RecordingName(const QString& prefix, const QDateTime& now, qint64 millisecondsSinceBoot,
                                        const QString& extension)
{
    const QString stamp = now.toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString name = QStringLiteral("%1_%2.%3").arg(stamp).arg(millisecondsSinceBoot).arg(extension);
    return prefix.isEmpty() ? name : prefix + '.' + name;
}

std::pair<QString, QString> RecordingControl::MeterCaptions(bool stereoMix, bool micMute, bool micMixLeftRight)
{
    const QString left = Tr(kLeftText);
    const QString right = Tr(kRightText);
    if (!stereoMix || !kHasSystemMix)
        return {left, right};
    const QString mix = Tr(kSystemMixText);
    const QString mic = Tr(kMicrophoneText);
    if (micMute)
        return {left + '(' + mix + ')', right + '(' + mix + ')'};
    if (micMixLeftRight)
        return {left + '(' + mic + ')', right + '(' + mix + ')'};
    return {left + '(' + mix + '+' + mic + ')', right + '(' + mix + '+' + mic + ')'};
}

bool RecordingControl::IsRecordingInto(const QString& path) const
{
    return HasRecording() && !m_path.isEmpty() && IsSameFile(path, m_path);
}

RecorderSlot& RecordingControl::Slot() const
{
    return m_target == RecordingTarget::Screen ? Product().Recording.screen : Product().Recording.preview;
}

bool RecordingControl::HasRecording() const
{
    return !Slot().state.IsIdle() || Slot().writer;
}

void RecordingControl::Start()
{
    CProductContext& product = Product();
    RecorderSlot& slot = Slot();
    // The name is for this start alone, whether it records or not.
    const QString prefix = product.Recording.namePrefix.Get();
    product.Recording.namePrefix.Set(QString());
    if (!slot.state.IsIdle()) {
        ShowRunningRecording(slot.state.IsPaused());
        return;
    }
    // One start waits for its sound at a time, whichever pane made it.
    if (slot.state.IsStarting())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 sinceBoot = MillisecondsSinceBoot();
    const RecordingChoice choice = m_view.Choice();
    const QString path = MakeDataFilePath(RecordingName(prefix, now, sinceBoot, choice.extension));
    RecordingFormat format = VideoFormatOf(choice, path);
    if (choice.video)
        SetPictureSize(format);
    if (!choice.audio)
        BeginRecording(format);
    else if (StartSoundCapture(choice, format))
        WaitForSound(format);
    else
        StartWithoutSound(format, false);
}

void RecordingControl::WaitForSound(const RecordingFormat& format)
{
    // The recording begins with the sound, so that its picture and sound start together.
    m_soundStart = std::make_unique<RecordingFormat>(format);
    Slot().state.SetStarting(true);
    m_soundWait.start();
    // "Record File: " names the file once it is recorded: a start that ends without a recorder leaves it as it was.
    m_view.ShowStatus(Tr(kStatusWaitingForSoundText));
    m_view.ShowState();
}

std::unique_ptr<RecordingFormat> RecordingControl::EndSoundWait()
{
    m_soundWait.stop();
    // Every pane shares the flag; it is this control's to clear only while this control waits.
    if (m_soundStart)
        Slot().state.SetStarting(false);
    return std::move(m_soundStart);
}

void RecordingControl::OnSoundCame()
{
    if (const std::unique_ptr<RecordingFormat> format = EndSoundWait())
        BeginRecording(*format);
}

void RecordingControl::StartWithoutSound(RecordingFormat format, bool silent)
{
    const QString device = m_view.SoundDevice();
    StopSoundCapture();
    if (!format.HasVideo()) {
        // Without sound an audio-only recording has nothing to record.
        m_view.ShowFailure(Tr(silent ? kNoSoundCameText : kAudioOnlyWithoutSoundText).arg(device));
        m_view.ShowState();
        return;
    }
    format.sampleRate = 0;
    format.channels = 0;
    format.bitsPerSample = 0;
    BeginRecording(format);
    if (!Slot().state.IsIdle())
        m_view.ShowFailure(Tr(silent ? kSilentSoundDeviceText : kNoSoundDeviceText).arg(device));
}

void RecordingControl::BeginRecording(const RecordingFormat& format)
{
    if (std::optional<QString> failure = ::StartRecording(Slot(), MakeWriter(format))) {
        StopSoundCapture();
        m_view.ShowFailure(*failure);
        m_view.ShowState();
        return;
    }
    ShowRecordingStarted(format.path);
}

void RecordingControl::ShowRunningRecording(bool paused)
{
    m_view.ShowFile(m_path);
    m_view.ShowStatus(Tr(paused ? kStatusPauseText : kStatusRecordText));
}

RecordingFormat RecordingControl::VideoFormatOf(const RecordingChoice& choice, const QString& path)
{
    const VCamConfig& camera = Product().CameraConfig;
    RecordingFormat format;
    format.kind = KindOf(choice.code);
    format.path = path;
    format.audioKbps = kAudioKbps;
    format.videoKbps = (std::clamp(choice.quality, 0, kHighestQuality) + 1) * kVideoKbpsStep;
    format.frameRate = int(camera.frameRate);
    format.creator = Product().Settings.ReadString(kSettingsSection, kCreatorName, format.creator);
    return format;
}

void RecordingControl::SetPictureSize(RecordingFormat& format) const
{
    const VCamConfig& camera = Product().CameraConfig;
    const QSize size = m_view.PictureSize().value_or(QSize(camera.width, camera.height));
    format.width = size.width();
    format.height = size.height();
    format.bitDepth = kPictureBitDepth;
}

bool RecordingControl::StartSoundCapture(const RecordingChoice& choice, RecordingFormat& format)
{
    const bool mix = kHasSystemMix && choice.systemMix;
    const bool mute = kHasSystemMix && choice.micMute;
    const bool leftRight = kHasSystemMix && choice.micMixLeftRight;
    const auto [left, right] = MeterCaptions(mix, mute, leftRight);
    LevelSink meter;
    if (AudioGrabberIPTransformFilterMeter* control = m_view.Meter()) {
        control->SetLabels(right, left);
        meter = control->Sink();
    }
    WAVEFORMATEX wave{};
    InitDefaultWaveFormat(wave);
    const QString& device = choice.device;
    const auto start = m_target == RecordingTarget::Screen ? &StartScreenAudioCapture : &StartRecordAudioCapture;
    const WAVEFORMATEX* captured = start(
        wave, device, mix, mute, leftRight, std::move(meter),
        [control = QPointer<RecordingControl>(this), device] {
            if (control)
                control->OnSoundDeviceLost(device);
        },
        [control = QPointer<RecordingControl>(this)](SystemMixNews news) {
            if (control)
                control->OnSystemMixNews(news);
        },
        [control = QPointer<RecordingControl>(this)] {
            if (control)
                control->OnSoundCame();
        });
    m_audioGraphRunning = captured != nullptr;
    if (!captured || captured->nChannels == 0)
        return false;
    format.sampleRate = int(captured->nSamplesPerSec);
    format.channels = captured->nChannels;
    format.bitsPerSample = captured->wBitsPerSample;
    return true;
}

void RecordingControl::StopSoundCapture()
{
    if (m_audioGraphRunning)
        StopInputs();
    m_audioGraphRunning = false;
}

void RecordingControl::StopInputs() const
{
    if (m_target == RecordingTarget::Screen)
        StopScreenAudioCapture();
    else
        StopRecordAudioCapture();
}

std::unique_ptr<CRecordWriter> RecordingControl::MakeWriter(const RecordingFormat& format)
{
    auto writer = std::make_unique<CRecordWriter>(format, Product().CameraConfig.frameRate);
    // A report is about its own recording: one that comes late, while the next runs, must not stop that one.
    const uint64_t recording = ++m_recordingNumber;
    writer->SetFailureHandler([control = QPointer<RecordingControl>(this), recording](const QString& text) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [control, recording, text] {
                if (control)
                    control->OnRecorderFailed(recording, text);
            },
            Qt::QueuedConnection);
    });
    return writer;
}

void RecordingControl::ShowRecordingStarted(const QString& path)
{
    m_path = path;
    m_lastSeconds = -1;
    m_ticksWithoutPicture = 0;
    m_guard = RecordingGuard();
    m_statusTimer.start();
    m_view.ShowFile(m_path);
    m_view.ShowStatus(Tr(kStatusRecordText));
    m_view.ShowState();
}

void RecordingControl::TogglePause()
{
    RecorderSlot& slot = Slot();
    if (slot.state.IsIdle())
        return;
    TogglePauseRecording(slot);
    m_view.ShowStatus(Tr(slot.state.IsPaused() ? kStatusPauseText : kStatusRecordText));
    m_lastSeconds = -1;
    m_view.ShowState();
}

bool RecordingControl::Stop(bool addToList)
{
    m_view.RecordingEnds();
    RecorderSlot& slot = Slot();
    if (EndSoundWait()) {
        // The start that waited for its sound recorded nothing.
        m_view.ShowStatus(Tr(kStatusStopText));
        m_view.ShowState();
    }
    if (!HasRecording()) {
        StopSoundCapture();
        return false;
    }
    m_statusTimer.stop();
    const bool hadRecorder = slot.writer != nullptr;
    PadRecordingSilence(slot);
    const std::optional<QString> failure = ::StopRecording(slot);
    if (hadRecorder) {
        m_view.ShowStatus(Tr(kStatusStopText));
        if (addToList && QFileInfo(m_path).size() > 0)
            m_view.AddRecording(m_path);
    }
    // The recording's sound inputs go with it, also when another pane started them.
    StopInputs();
    m_audioGraphRunning = false;
    if (failure)
        m_view.ShowFailure(*failure);
    m_view.ShowState();
    return failure.has_value();
}

void RecordingControl::OnRecorderFailed(uint64_t recording, const QString& text)
{
    if (recording != m_recordingNumber)
        return;
    // The recorder keeps its failure, so the stop usually reports it; a failure that arrives after the stop has
    // already been reported by it.
    if (HasRecording() && !Stop(true))
        m_view.ShowFailure(text);
}

void RecordingControl::OnSoundDeviceLost(const QString& device)
{
    // The capture graph has stopped itself.
    m_audioGraphRunning = false;
    // A device that goes before its first sound could not be opened for the recording.
    if (std::unique_ptr<RecordingFormat> format = EndSoundWait()) {
        StartWithoutSound(*format, false);
        return;
    }
    if (!HasRecording())
        return;
    if (!Stop(true))
        m_view.ShowFailure(Tr(kSoundDeviceLostText).arg(device));
}

void RecordingControl::OnSystemMixNews(SystemMixNews news)
{
    // The grabber goes on with the microphone alone, so the recording does too; a start that waits for the sound
    // hears of a missing system mix before the recording begins.
    if (Slot().state.IsTaken())
        m_view.ShowFailure(Tr(news == SystemMixNews::Missing ? kSystemMixMissingText : kSystemMixLostText));
}

void RecordingControl::OnStatusTimer()
{
    CProductContext& product = Product();
    RecorderSlot& slot = Slot();
    int64_t frames = 0;
    int frameRate = 0;
    QSize size;
    bool awaitsPicture = false;
    {
        CAutoLock lock(slot.lock);
        const auto* recorder = dynamic_cast<CRecordWriter*>(slot.writer.get());
        if (!recorder)
            return;
        awaitsPicture = slot.state.IsRecording() && recorder->AwaitsPicture();
        frames = recorder->VideoFrameIndex();
        frameRate = recorder->Format().frameRate;
        size = QSize(recorder->Format().width, recorder->Format().height);
    }
    // Without a picture such a recording throws its sound away too; the user hears of it now, not at the stop. The
    // stop shows the recorder's own report.
    m_ticksWithoutPicture = awaitsPicture ? m_ticksWithoutPicture + 1 : 0;
    if (m_ticksWithoutPicture * m_statusTimer.interval() >= kPictureWaitMs) {
        Stop(false);
        return;
    }
    if (frameRate == 0)
        return;
    const int64_t seconds = frames / frameRate;
    if (seconds == m_lastSeconds)
        return;
    m_lastSeconds = seconds;
    const QString clock =
        QString::asprintf("%2.2d:%2.2d:%2.2d", int(seconds / kSecondsPerHour),
                          int(seconds / kSecondsPerMinute % kMinutesPerHour), int(seconds % kSecondsPerMinute));
    if (slot.state.IsPaused()) {
        m_view.ShowStatus(clock + QString::asprintf(" %dx%dx%4.1f", size.width(), size.height(),
                                                    double(product.CameraConfig.frameRate)));
        return;
    }
    if (!m_sizeRead || seconds % kSizeReadSeconds == 0) {
        m_fileSize = double(QFileInfo(m_path).size());
        m_sizeRead = true;
    }
    if (m_fileSize > kBytesPerMegabyte)
        m_view.ShowStatus(
            clock + QString::asprintf(" %dx%d %.1fMB", size.width(), size.height(), m_fileSize / kBytesPerMegabyte));
    else
        m_view.ShowStatus(
            clock + QString::asprintf(" %dx%d %.1fKB", size.width(), size.height(), m_fileSize / kBytesPerKilobyte));
    if (m_guard.MustStopRecording(m_path)) {
        Stop(false);
        m_view.ShowFailure(Tr(kDiskLimitText).arg(QFileInfo(m_path).fileName()));
    }
}
