#pragma once

#include "platform/audio/WaveSound.h"

#include <QTimer>

/// The short click that the record pane's commands make. It plays through the default sound output. Once the device is
/// open, `Play` returns when the click has been heard, so that what the command does next comes after it; while the
/// device opens, it returns at once and the click follows. The device stays open for a few seconds after a click, so
/// that the commands that follow one another soon find it open. UI thread.
class RecordPaneClick {
public:
    /// Makes the sound, once.
    RecordPaneClick();

    void Play() const;

private:
    WaveSound m_tick;
    mutable WaveSoundPlayer m_player;
    mutable QTimer m_closing;
};
