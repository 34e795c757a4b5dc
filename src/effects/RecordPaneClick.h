#pragma once

#include "platform/audio/WaveSound.h"

#include <QTimer>

#include <functional>

/// The short click that the record pane's commands make. It plays through the default sound output, and `Play` calls
/// what the command does next once the click has been heard, from the event loop, so that the command comes after the
/// click while the window goes on answering meanwhile. A device that is not open within a few seconds drops the click
/// rather than play it late, and while the sound library is held up a closed device drops it once a session would
/// have given up waiting for the library; the command then follows at once. `OpenAhead` opens the device before the
/// first click needs it. The device stays open for a few seconds after a click, so that the commands that follow one
/// another soon find it open, and for as long as `keepOpen` says so: a recording that is running or paused must not
/// hear the click of the next command. UI thread.
class RecordPaneClick {
public:
    /// Makes the sound, once.
    explicit RecordPaneClick(std::function<bool()> keepOpen = {});

    /// Plays the click and returns at once; `then` follows once the click has been heard or dropped. A click played
    /// before that one has ended cuts it, and what would have followed it does not.
    void Play(std::function<void()> then = {});
    /// Plays the click and returns once it has been heard or dropped, for a caller that must have done its command
    /// before it returns.
    void PlayAndWait();
    /// Whether a click is playing, with what follows it still to come.
    bool IsPlaying() const { return m_watching.isActive() || m_following.isActive(); }
    /// Lets what follows the click that plays go without it.
    void Drop();
    /// Opens the device beside the caller, unless it is open, and keeps it as after a click.
    void OpenAhead();
    bool IsOpen() { return m_player.IsOpen(); }

private:
    void Watch();
    void Follow();

    WaveSound m_tick;
    WaveSoundPlayer m_player;
    QTimer m_closing;
    /// Looks at the click until it is known when it has been heard.
    QTimer m_watching;
    /// Then waits until that time.
    QTimer m_following;
    std::function<void()> m_then;
};
