#pragma once

#include "platform/base/Bytes.h"

#include <QRect>

#include <optional>
#include <vector>

/// One object that a presentation composition places on the screen.
struct PresentationObject {
    uint16_t objectId = 0;
    uint8_t windowId = 0;
    /// The part of the object that shows, in the object's own pixels; the whole object when none.
    std::optional<QRect> crop;
};

/// A window that a window definition segment defines: the only area where the objects placed in it show.
struct PresentationWindow {
    uint8_t windowId = 0;
    QRect area; ///< In the composition's frame.
};

/// What the decoder leaves to us of some segments of a display set.
struct DisplaySetSegments {
    /// The objects that the last presentation composition segment places, in its order, which is the order of the
    /// decoder's pictures; none when there is no such segment. A segment that ends inside an object gives the objects
    /// before it.
    std::optional<std::vector<PresentationObject>> objects;
    /// The last presentation composition segment starts an epoch or is an acquisition point: the decoder forgets
    /// the objects and palettes of the sets before it.
    bool refresh = false;
    /// The windows of the window definition segments, in their order; a damaged one ends them.
    std::vector<PresentationWindow> windows;
    /// An end segment is among them: the decoder gives the display set's pictures.
    bool ended = false;
};

/// Reads segment headers up to the first that passes the end of `segments`.
DisplaySetSegments ReadDisplaySetSegments(ByteSpan segments);
