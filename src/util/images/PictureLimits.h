#pragma once

#include "platform/base/Bytes.h"

#include <QSize>

/// The largest picture that Melodra decodes: 4096 x 4096 in 32 bits. A picture file's header says how large its
/// picture is before a pixel is read, and the toolkit's decoders reserve that much at once, so a file of a few bytes
/// could otherwise claim gigabytes.
inline constexpr int kLargestPictureMegabytes = 64;

/// Holds every decoder of the toolkit to the largest picture. Called once at start, before other threads run.
void LimitPictureMemory();

/// Whether a picture of `size` stays within the largest picture; an invalid size, which no header gave, does.
bool IsWithinPictureLimit(QSize size);

/// Whether a PNG, MNG or JNG file has a chunk whose length claims more bytes than follow it. The toolkit's decoders
/// reserve a chunk's whole claimed length before they read it, so a few bytes could otherwise claim a gigabyte. False
/// for a file of any other kind.
bool HasChunkLongerThanItsFile(ByteSpan file);
