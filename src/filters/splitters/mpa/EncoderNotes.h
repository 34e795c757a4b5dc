#pragma once

// The notes that encoders leave in a first frame of silence ahead of MP3 sound: the frame count and, from LAME and
// the encoders that write its tag, how many samples of the decoded sound are the encoder's delay and padding.

#include "filters/splitters/mpeg/AudioHeaders.h"

namespace mpeg {

struct EncoderNotes {
    /// Of the sound, this frame left out; 0 when not stated.
    uint32_t frames = 0;
    /// Samples that the encoder put before and after the sound.
    std::optional<uint32_t> delay;
    uint32_t padding = 0;
    /// The encoder kept one bit rate throughout.
    bool constantRate = false;

    /// What a decoder gives before the first sample of the sound: the encoder's delay and the decoder's own.
    std::optional<uint32_t> LeadingSamples() const;
};

/// `frame` is a whole frame, header included. Empty when it is a frame of sound, not of notes.
std::optional<EncoderNotes> ReadEncoderNotes(ByteSpan frame, const MpegAudioHeader& header);

} // namespace mpeg
