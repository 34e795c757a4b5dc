#pragma once

#include "platform/audio/WaveSound.h"

/// The short click that the record pane's commands make. It plays through the default sound output, and `Play`
/// returns once it has been heard, so that what the command does next comes after it. UI thread.
class RecordPaneClick {
public:
    /// Makes the sound, once.
    RecordPaneClick();

    void Play() const;

private:
    WaveSound m_tick;
    mutable WaveSoundPlayer m_player;
};
