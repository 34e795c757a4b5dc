#pragma once

// Media types that several containers describe in the same way.

#include "platform/graph/MediaType.h"

#include <QString>

/// A 24-bit video type named by a four-character code, in an `MPEG2VIDEOINFO` that carries `sequenceHeader`.
CMediaType MakeSequenceHeaderType(uint32_t code, int width, int height, ByteSpan sequenceHeader);

/// What becomes of a record that ends inside its parameter sets.
enum class CutRecord {
    Refused,
    Salvaged, ///< The sets that are whole are kept.
};

/// "AVC1" from an H.264 decoder configuration record; empty when the record is too short.
std::optional<CMediaType> MakeAvcType(ByteSpan record, int width, int height, CutRecord cut = CutRecord::Refused);

/// Fills in `cbSize`; `extra` is cut to what that can count.
CMediaType MakeWaveType(const GUID& subtype, WAVEFORMATEX wave, ByteSpan extra = {});

/// Language and name are cut to fit.
CMediaType MakeSubtitleType(const GUID& subtype, std::string_view language, const QString& name, ByteSpan header);

/// The Vorbis type whose block carries the headers; empty unless there are three.
std::optional<CMediaType> MakeVorbisType(uint32_t channels, uint32_t sampleRate, uint32_t bitsPerSample,
                                         std::span<const ByteSpan> headers);

/// The subtype of a compression code, or for plain RGB that of the depth. Containers differ on `deepest`, for 32 bits.
GUID SubtypeOfBitmap(const BITMAPINFOHEADER& bitmap, const GUID& deepest);
