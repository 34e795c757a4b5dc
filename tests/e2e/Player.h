#pragma once

// The real program, as a user meets it: under a private X server with a window manager, playing into a private null
// sink. For end-to-end tests of any part of the player.

#include "support/NullSink.h"
#include "support/XServer.h"

#include <QByteArrayView>
#include <QImage>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class PlayerProcess {
public:
    /// Starts `Melodra` with these arguments. The X server, the window manager and the sound server are this object's;
    /// the screen has `depth` bits a pixel.
    explicit PlayerProcess(const QStringList& arguments = {}, int depth = 24);
    ~PlayerProcess();

    /// Waits until the main window is shown; throws when it is not.
    void WaitForWindow(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    /// The inside of the main window, on the screen, in screen co-ordinates.
    QRect WindowRect() const;
    QString WindowTitle() const;
    /// The window manager's state atoms of the main window, such as "_NET_WM_STATE_ABOVE".
    QString WindowState() const;
    QImage Screenshot() const;
    /// What the main window shows now.
    QImage WindowPicture() const;
    /// Waits until `test` holds for what the window shows.
    bool WaitForPicture(const std::function<bool(const QImage&)>& test,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

    /// Ends the program's sound server.
    void StopSoundServer() { m_sound.StopServer(); }
    pid_t SoundServerId() const { return m_sound.ServerId(); }

    /// What the program has said of its state: "Ready", "Closed", or why an open failed.
    QStringList Said() const;
    bool WaitUntilSaid(const QString& text, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

    /// Interleaved 16-bit stereo at `NullSink::kRate`, since the sink started.
    std::vector<int16_t> Heard() const { return m_sound.Heard(); }
    /// The root mean square of the left channel over the last `milliseconds` heard.
    double LoudnessOfLast(int milliseconds) const;

    /// Records a small square of the screen and the sink together, with ffmpeg's own clock, for that long; then gives
    /// how much later than the first loud sound the square first turned bright after being dark. Empty when either
    /// never happened.
    std::optional<double> PictureAfterSoundMilliseconds(QPoint at, std::chrono::seconds length) const;

    /// A part of the screen and the sink, recorded together with ffmpeg's own clock.
    struct PictureAndSound {
        static constexpr int kSampleRate = 48000;
        QSize size;
        /// Seconds, on the recording's clock.
        std::vector<double> frameTimes;
        /// Grey, a byte a pixel, frame after frame.
        QByteArray frames;
        /// Mono.
        std::vector<int16_t> sound;
        struct SoundPacket {
            size_t firstSample;
            double time; ///< Seconds, on the recording's clock.
        };
        /// In the order of the sound.
        std::vector<SoundPacket> soundPackets;

        /// The time of a sample, by the packet that holds it.
        double SoundTime(size_t sample) const;

        /// The times at which the sound turns loud after a silence of at least `quietSeconds`.
        std::vector<double> LoudStarts(double quietSeconds) const;
        /// The times of the frames in which `lit` turns true, each after a frame in which it was false.
        std::vector<double> LitStarts(const std::function<bool(QByteArrayView frame)>& lit) const;
    };
    /// Records `area`, in screen co-ordinates, and the sink for that long.
    PictureAndSound RecordPictureAndSound(QRect area, std::chrono::seconds length) const;

    /// Types keys with xdotool, as `xdotool key` names them, into the main window.
    void Keys(const QStringList& keys) const;
    /// Opens a menu by its key and picks an item by its key (alt+f, then s) until a window whose title matches
    /// `window` shows: a menu that opens late, on a busy machine, loses the item's key. The window's id, or empty after
    /// three tries.
    QString ChooseFromMenu(const QString& menuKey, const QString& itemKey, const QString& window) const;
    /// Presses the left button at `from`, drags it to `to` and releases it there; in window co-ordinates.
    void Drag(QPoint from, QPoint to) const;
    void Click(QPoint at) const { Drag(at, at); }
    /// Asks the window to close, as its close button does, and waits for the program's end.
    ProcessResult Close(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    pid_t Id() const { return m_program->Id(); }
    /// The program's visible windows, as xdotool finds them; with a title, those whose title it matches.
    QStringList VisibleWindows(const QString& title = {}) const;
    QString VisibleWindow(const QString& title) const { return VisibleWindows(title).value(0); }

private:
    XServer m_display;
    NullSink m_sound;
    std::optional<ChildProcess> m_windowManager;
    std::optional<ChildProcess> m_program;
    /// The window may be made anew, when its kind changes; so it is looked for again each time.
    QString CurrentWindow() const;

    mutable QString m_window;
};

/// Records `area` of the screen, in screen co-ordinates, and the null sink for that long, whatever program shows and
/// plays there.
PlayerProcess::PictureAndSound RecordScreenAndSink(QRect area, std::chrono::seconds length);

/// Whether a colour lies within `tolerance` of another in each channel.
bool IsNear(QRgb colour, QRgb expected, int tolerance = 40);
/// The share of pixels in the rectangle that are near the colour.
double ShareNear(const QImage& picture, const QRect& area, QRgb expected, int tolerance = 40);
/// For `WaitForPicture`: whether a film of one colour shows, filling at least a fifth of the window with pixels
/// within `tolerance` of it.
std::function<bool(const QImage&)> ShowsColour(QRgb colour, int tolerance = 40);

/// What headless Chromium prints of `address`, in a fresh profile named `profile`, with the machine's network left
/// alone; `more` adds its switches, such as --dump-dom or --screenshot.
QByteArray HeadlessChromium(const QString& profile, const QStringList& more, const QString& address);

/// Starts from an empty data folder whose Melodra.ini holds these lines of its [Settings] section.
void StartWithSettings(const QString& lines);
/// Sends a command to the web remote on that port, as its page does.
void SendWebCommand(int port, int command);

/// Drops a file onto the middle of the player's window from a window of its own, as from a file manager; false when
/// no window took it.
bool DropOntoPlayer(const PlayerProcess& player, const QString& file);

/// Chooses the interface language in the View menu's "Language" entry, whose choices stand in the order English,
/// Simplified Chinese, Traditional Chinese: `choice` counts from 0.
void ChooseLanguage(const PlayerProcess& player, int choice);

/// Empties this process's data folder, as a program started in a process of its own finds it. The tests of one run
/// share the folder, so a test that reads back what the program stored starts with this.
void ForgetStoredState();
