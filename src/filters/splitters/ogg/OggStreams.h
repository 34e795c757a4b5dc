#pragma once

#include "filters/splitters/ogg/OggOutputPin.h"

/// The pin for the stream that begins on the file's page number `pageIndex`, by that page's first packet. Null for an
/// unknown kind of stream or an unusable header.
std::unique_ptr<COggSplitterOutputPin> MakeOggOutputPin(CBaseSplitterFilter& filter, const OggPage& page,
                                                        int pageIndex);
