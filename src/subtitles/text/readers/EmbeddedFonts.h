#pragma once

#include "subtitles/text/TextFile.h"

/// Installs the fonts that follow a "fontname:" line. Reads up to a blank line, or up to a section header, which is
/// left to be read again.
void LoadEmbeddedFonts(CTextFile& file);

/// Makes a font usable for the life of the process. False only when the text does not decode.
bool InstallEmbeddedFont(QStringView encoded);

/// Each character holds six bits, counted from '!'.
std::optional<Bytes> DecodeEmbeddedFont(QStringView encoded);
