#pragma once

#include "platform/graph/MediaType.h"

/// The extension, without its dot, of the file that a stream of this type is written to alone; "raw" when none fits.
QString DemuxExtension(const CMediaType& type);
