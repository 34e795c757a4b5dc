#pragma once

#include "platform/base/Bytes.h"

#include <QRect>

#include <optional>
#include <vector>

/// One object that a presentation composition places on the screen.
struct PresentationObject {
    uint16_t objectId = 0;
    uint8_t windowId = 0;
    bool forced = false;
    /// The part of the object that shows, in the object's own pixels; the whole object when none.
    std::optional<QRect> crop;
};

/// The objects that the last presentation composition segment among `segments` places, in its order, which is the
/// order of the decoder's pictures; none when they hold no such segment. A segment that ends inside an object gives
/// the objects before it.
std::optional<std::vector<PresentationObject>> ReadPresentationObjects(ByteSpan segments);
