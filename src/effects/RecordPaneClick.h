#pragma once

#include <cstdint>
#include <vector>

/// The short click that the record pane's commands make. It plays through the default sound output, and `Play`
/// returns once it has been heard, so that what the command does next comes after it.
class RecordPaneClick {
public:
    /// Makes the sound, once.
    RecordPaneClick();

    void Play() const;

private:
    /// Mono 16-bit PCM at `kSampleRate`.
    std::vector<int16_t> m_pcm;
};
