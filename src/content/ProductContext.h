#pragma once

#include "content/KtvSongState.h"
#include "content/RecordSink.h"
#include "content/VCamConfig.h"
#include "content/frames/FrameEffects.h"
#include "platform/base/Profile.h"
#include "platform/base/Sync.h"
#include "settings/Persistence.h"

#include <QFont>

#include <functional>
#include <mutex>

class VirtualCameraWriter;

/// Names of the settings in `kSettingsSection` that several features read or write.
namespace ProductSettings {
/// The audio stream chosen for songs, by its index among the film's streams.
inline const QString kAudioLanguage = QStringLiteral("MusicAudioLanguage");
/// The options page's values.
inline const QString kAspectMode = QStringLiteral("RatioID2");
inline const QString kWorkFolder = QStringLiteral("WorkFolder");
inline const QString kIdleImage = QStringLiteral("InitImage");
inline const QString kCloseToTray = QStringLiteral("Close To Tray");
} // namespace ProductSettings

enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

/// What the next frame of the preview is to be saved as.
enum class PreviewRequest { None, Photo, ListThumbnail };

/// The commands that every tool bar recording the preview has: the record pane's, the preview's, the music box's.
enum class RecordCommand { Record, Pause, Stop };

/// Counts the starts and pauses of a recording: 0 is idle, odd is recording, and even is paused.
class RecordingState {
public:
    bool IsIdle() const { return m_count == 0; }
    bool IsRecording() const { return m_count % 2 == 1; }
    bool IsPaused() const { return m_count != 0 && !IsRecording(); }
    /// Record while nothing is taken, Stop while something is, Pause while recording or paused.
    bool IsEnabled(RecordCommand command) const
    {
        switch (command) {
        case RecordCommand::Record:
            return !IsTaken();
        case RecordCommand::Pause:
            return !IsIdle();
        case RecordCommand::Stop:
            return IsTaken();
        }
        return false;
    }
    /// Whether the command's button shows pressed: Record while taken, Pause while paused.
    bool IsChecked(RecordCommand command) const
    {
        return command == RecordCommand::Record ? IsTaken() : command == RecordCommand::Pause && IsPaused();
    }
    /// Starts, pauses or resumes.
    void Toggle() { ++m_count; }
    void Reset() { m_count = 0; }

    /// While idle: a start waits for its sound device's first sound. Nothing is recorded yet, but the slot is taken:
    /// Record has nothing more to do, and Stop gives the start up.
    bool IsStarting() const { return m_starting; }
    void SetStarting(bool starting) { m_starting = starting; }
    /// Recording, paused or starting.
    bool IsTaken() const { return !IsIdle() || IsStarting(); }

private:
    std::atomic<int> m_count = 0;
    std::atomic<bool> m_starting = false;
};

/// The skin that the product starts with.
inline const QString kDefaultSkinFile = QStringLiteral("skins\\default\\default.ini");

/// The state that the product's features share. The application makes the one instance, before any thread that uses
/// it, and ends it after them. What is neither constant nor atomic nor `Guarded` belongs to the lock of its group.
class CProductContext {
public:
    /// `skinFile` is a loose name below the program's folders. Needs no application object, but without one the fonts
    /// are not the desktop's.
    explicit CProductContext(QString skinFile = kDefaultSkinFile, Profile profile = Profile::InKeyStore());
    CProductContext(const CProductContext&) = delete;
    ~CProductContext();

    const QString SkinFile;
    Profile Settings;
    const VCamConfig CameraConfig;
    /// What packages are scrambled with.
    const QString ContentPassString;

    /// See `BusyScope`. The main window does not close while this is above 0.
    std::atomic<int> BusyCount = 0;
    /// Runs `call` once `BusyCount` is 0: at once when it is, else on the thread that ends the last `BusyScope`, once.
    /// Replaces a call that still waits; an empty one only forgets it. The call runs under a lock of its own, so it
    /// should only post, and once this returns a forgotten call no longer runs.
    void CallWhenIdle(std::function<void()> call);
    /// Tells the workers to stop at their next check.
    std::atomic<bool> Closing = false;

    /// For the UI thread.
    struct Interface {
        QFont font;
        QFont underlinedFont;
        int rightBarWidth = 0;
        int topBarHeight = 0;
        bool pauseWhenSeekMovie = true;
    } Ui;

    EffectSelection Effects;
    /// What dresses each frame of the preview.
    CPreviewFrameEffects FrameEffects{CameraConfig.frameRate};

    struct PreviewState {
        /// Shown instead of the skin's background, when the file exists.
        Guarded<QString> idleImage;
        std::atomic<COLORREF> backgroundColour = 0;
        std::atomic<PreviewRequest> request = PreviewRequest::None;
        /// Whether slides move, and get a transition at random.
        std::atomic<bool> imageMoving = true;
        /// Background removal of the picture in picture: 0 is off, 4 to 1 count the seconds down, -1 is on.
        std::atomic<int> backgroundRemoval = 0;
        /// Set while the film comes from a folder "x-ray".
        std::atomic<bool> xRay = false;
        /// A 32-bit frame of the camera's size, for the frame effects on the preview's streaming thread.
        Bytes scratchFrame;
    } Preview;

    struct CameraState {
        /// Frames reach the virtual camera only while this is set.
        std::atomic<bool> outputOn = true;
        std::atomic<bool> blackWhenClosed = true;
        /// Set when media closed with `blackWhenClosed`: the camera shows black until the preview runs again.
        std::atomic<bool> blackened = false;
        std::atomic<bool> blackAtExit = true;
        std::atomic<bool> horizontalFix = false;
        std::atomic<Corner> logoPosition = Corner::TopLeft;
    } Camera;

    struct KaraokeState {
        /// Taken after a source's pin lock, and before the locks of what draws the lyrics.
        CCritSec lock;
        const std::shared_ptr<CKtvSongState> song = std::make_shared<CKtvSongState>();
        QString singerName;
        QFont lyricFont;
        COLORREF lyricColour = 0;
        int introSeconds = 10;
        int lyricAnimation = 0; ///< 0 to 4.

        std::atomic<bool> showLyrics = false;
        std::atomic<int> channelMode = 0; ///< 0 to 3, as the audio plug-in takes it.
        std::atomic<int> musicAudioLanguage = 0;
    } Karaoke;

    /// The lock is held around every use of the slot's recorder, and is taken before the recorder's own.
    struct RecorderSlot {
        CCritSec lock;
        RecordingState state;
        std::unique_ptr<IRecordSink> writer;
    };

    struct RecordingSettings {
        /// Of the preview's frames; its lock is the frame lock.
        RecorderSlot preview;
        RecorderSlot screen;
        /// Takes recordings and photos.
        Guarded<QString> folder;
        Guarded<QString> namePrefix;
    } Recording;

    /// Held while the area of the screen capture opens, changes or closes.
    CCritSec CapturePaneLock;
    /// Held while a player of interactive movies is made, fed with input or destroyed.
    CCritSec FlashLock;

    /// Stores the colour adjustment as well.
    void SetColourAdjust(COLORREF colour);

    VirtualCameraWriter& VirtualCamera() const { return *m_virtualCamera; }

private:
    friend class BusyScope;

    void OpenVirtualCameraSection();
    void EndBusy();

    std::unique_ptr<VirtualCameraWriter> m_virtualCamera;
    /// Guards `m_idleCall`. The count drops to 0 under it, so that no end falls between a look at the count and the
    /// wait; only posting happens under it.
    std::mutex m_idleMutex;
    std::function<void()> m_idleCall;
};

/// The context, which must exist.
CProductContext& Product();

/// Holds off the closing of the main window while it lives.
class BusyScope {
public:
    BusyScope() { ++Product().BusyCount; }
    BusyScope(const BusyScope&) = delete;
    ~BusyScope() { Product().EndBusy(); }
};

/// A record with the camera's size and rate and the user's choice of effects.
SourceRecord MakeSourceRecord(SourceKind kind, const QString& file = {});
