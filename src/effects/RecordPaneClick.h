#pragma once

#include "platform/audio/WaveSound.h"

#include <QTimer>

#include <functional>

/// The short click that the record pane's commands make. It plays through the default sound output, and `Play` returns
/// when the click has been heard, so that what the command does next comes after it. A device that is not open within
/// a few seconds drops the click rather than play it late, and while the sound library is held up a closed device
/// drops it at once. `OpenAhead` opens the device before the first click needs it. The device stays open for a few
/// seconds after a click, so that the commands that follow one another soon find it open, and for as long as `keepOpen`
/// says so: a recording that is running or paused must not hear the click of the next command. UI thread.
class RecordPaneClick {
public:
    /// Makes the sound, once.
    explicit RecordPaneClick(std::function<bool()> keepOpen = {});

    void Play() const;
    /// Opens the device beside the caller, unless it is open, and keeps it as after a click.
    void OpenAhead() const;
    bool IsOpen() const { return m_player.IsOpen(); }

private:
    WaveSound m_tick;
    mutable WaveSoundPlayer m_player;
    mutable QTimer m_closing;
};
