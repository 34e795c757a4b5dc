#pragma once

// Media types that several containers describe in the same way.

#include "platform/graph/MediaType.h"

#include <QString>

/// A 24-bit video type named by a four-character code, in an `MPEG2VIDEOINFO` that carries `sequenceHeader`.
CMediaType MakeSequenceHeaderType(uint32_t code, int width, int height, ByteSpan sequenceHeader);

/// "AVC1" from an H.264 decoder configuration record; empty when the record is cut.
std::optional<CMediaType> MakeAvcType(ByteSpan record, int width, int height);

/// Language and name are cut to fit.
CMediaType MakeSubtitleType(const GUID& subtype, std::string_view language, const QString& name, ByteSpan header);
