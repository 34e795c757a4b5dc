#pragma once

// The tag by which iTunes states an M4A file's encoder delay and padding.

#include <QString>

#include <cstdint>

/// An M4A file without an edit list, `m4a`, to which iTunes' tag "iTunSMPB" is added: the encoder's delay of 2112
/// samples, its padding, and `samples` of sound. The tag goes at the end of the tag list, and the boxes round it grow
/// by its size; ffmpeg writes the movie after the sound, so no offset moves. Written to a scratch file, whose path it
/// gives.
QString WithItunesDelay(const QString& m4a, int64_t samples);
