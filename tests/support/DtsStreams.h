#pragma once

// DTS streams beyond what ffmpeg's encoder writes.

#include <QString>

/// The core frames of the DTS file `core`, each followed by an extension substream that carries a lossless 5.1 asset,
/// as on a disc: a DTS-HD Master Audio stream whose core is that file's. Written to a scratch file, whose path it
/// gives.
QString HighDefinitionDts(const QString& core);
