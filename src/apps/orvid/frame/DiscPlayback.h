#pragma once

// The main window's side of a DVD: the navigator of the open disc, where it plays, its menus and buttons, the
// commands that move on it and choose its streams, the Navigate submenus in disc mode, and the remembered place of
// each disc. It lives on the UI thread; the window hands it the navigator when a disc opens and takes it back as the
// disc closes.

#include "apps/orvid/frame/OpenMediaData.h"
#include "platform/graph/Dvd.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/ui/CommandRouter.h"
#include "settings/CommandTable.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QMenu;

/// What the disc's side asks of the window.
struct DiscHost {
    /// Runs a command through its update handler, as a key would.
    std::function<bool(Command)> send;
    std::function<bool()> isRunning;
    /// A note on the picture's on-screen display, at its top left, for `milliseconds`; on the status line while the
    /// display is off.
    std::function<void(const QString& text, int milliseconds)> showNote;
    /// A notice of what went wrong, on the status line.
    std::function<void(const QString& text)> showNotice;
    /// The title's place and length, in 100 ns units, for the seek bars of the window and the on-screen display, and
    /// for the clocks.
    std::function<void(REFERENCE_TIME position, REFERENCE_TIME duration)> showPosition;
    /// Closes the disc; `message` becomes the closed-state message.
    std::function<void(const QString& message)> closeWithMessage;
    std::function<void()> placeVideo;
    /// The disc has entered another domain: the subtitles of the window's own follow the title alone.
    std::function<void()> followDomain;
    /// Runs a call of the navigator beside the UI thread: one that may wait for a paused graph.
    std::function<void(std::function<void()>)> runAside;
    /// Where the picture shows, in the window's coordinates; empty when it does not.
    std::function<QRect()> pictureArea;
};

/// How long a note on the disc's streams stays on the picture.
inline constexpr int kDiscNoteMs = 5000;

/// The menu items of the disc mode, by their first command.
inline constexpr CommandRange kDiscJumpToItems{Command(2400), Command(2499)};
inline constexpr CommandRange kDiscAudioItems{Command(2500), Command(2599)};
inline constexpr CommandRange kDiscSubtitleItems{Command(2600), Command(2699)};
inline constexpr CommandRange kDiscAngleItems{Command(2700), Command(2799)};

class DiscPlayback {
public:
    explicit DiscPlayback(DiscHost host);

    /// A disc has opened: from now on its navigator is asked. The domain starts as stopped.
    void Attach(ComPtr<IDvdControl2> control, ComPtr<IDvdInfo2> info);
    void Detach();
    bool IsOpen() const { return m_control && m_info; }
    IDvdControl2* Control() const { return m_control.Get(); }
    IDvdInfo2* Info() const { return m_info.Get(); }
    DvdDomain Domain() const { return m_domain; }
    bool InMenu() const { return m_domain == DvdDomain::VideoManagerMenu || m_domain == DvdDomain::VideoTitleSetMenu; }
    bool InTitle() const { return m_domain == DvdDomain::Title; }

    /// Sets the navigator's options and default languages for a disc that has just opened, on the opening thread.
    static void PrepareNavigator(IDvdControl2& control);

    /// Takes the navigator's events; false for an event that is not the disc's.
    bool OnEvent(const GraphEvent& event);

    // Playback.

    void Play();
    /// Stops the graph with `stopGraph` so that the disc starts anew at the next play.
    void Stop(const std::function<void()>& stopGraph);
    /// `level` 0 is normal speed; below 0 plays backwards. False when the navigator refused.
    bool PlayAtRate(int level);
    bool SeekTo(REFERENCE_TIME position);
    /// Restores a saved place; the state is let go either way.
    void Resume(ComPtr<IDvdState> state);

    // Navigation.

    CommandState MenuState(Command command) const;
    void ShowMenu(Command command);
    /// Left, right, up, down, activate, back and leave.
    void MenuKey(Command command);
    void Skip(bool next);
    void BuildJumpToMenu(QMenu& menu, CommandRouter& commands) const;
    void JumpTo(int index);
    /// A click on the picture, in the coordinates of the disc's pictures; false when no button took it.
    bool ActivateAt(QPoint point);
    void SelectAt(QPoint point);
    /// The place of a point of the window in the disc's pictures; empty outside the picture.
    std::optional<QPoint> PointOf(QPoint windowPoint) const;
    /// The pointer moves over the window, on the screen at `globalPoint`: a button under it is highlighted.
    void OnPointerMove(QPoint globalPoint, QPoint windowPoint);

    // Streams.

    void BuildAudioMenu(QMenu& menu, CommandRouter& commands) const;
    void BuildSubtitleMenu(QMenu& menu, CommandRouter& commands) const;
    void BuildAngleMenu(QMenu& menu, CommandRouter& commands) const;
    void SelectAudio(int index);
    void SelectSubtitle(int index);
    void SelectAngle(int index);
    void AudioStep(bool next);
    void SubtitleStep(bool next);
    void SubtitleToggle();
    void AngleStep(bool next);

    // What the status display shows.

    /// "Title 2, Chapter 3", or the menu's name; empty while no disc plays.
    QString PlaceText() const;
    /// The status bar's picture of the current audio stream's channels: 202 none, 203 mono, 204 more.
    std::optional<int> SoundBitmap() const;
    /// The picture's shape, as the disc states it.
    std::optional<QSize> AspectRatio() const;

private:
    void OnDomainChange(DvdDomain domain);
    void ResumeRemembered();
    void OnTime(DvdHmsfTimecode time, uint32_t flags);
    void StartPlayingForCommand();
    void TellReadFailures();
    int CurrentTitleChapters() const;

    DiscHost m_host;
    ComPtr<IDvdControl2> m_control;
    ComPtr<IDvdInfo2> m_info;
    DvdDomain m_domain = DvdDomain::Stop;
    int m_title = 0;
    int m_chapter = 0;
    /// Whether the disc's start has been seen, at which a remembered place is resumed.
    bool m_started = false;
    /// How many of the navigator's read failures have been told.
    int64_t m_failuresTold = 0;
    QPoint m_lastPointer; ///< On the screen, where the pointer last moved over the window.
    /// The point to highlight the button at, which the call beside the window takes; empty while none waits.
    struct Hover {
        std::mutex mutex;
        std::optional<QPoint> point;
    };
    std::shared_ptr<Hover> m_hover = std::make_shared<Hover>();
};
