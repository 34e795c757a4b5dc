#pragma once

#include <QColor>
#include <QIcon>

#include <functional>

class QPainter;

/// A 32-pixel icon that `draw` paints, smoothed, on a clear ground. The toolkit greys it for the disabled state.
/// It is painted when first shown or measured, so `draw` keeps what it captures.
QIcon DrawnIcon(std::function<void(QPainter&)> draw);

/// The glyphs of the panels' tool buttons, drawn in one light line on the bars' dark ground, with the accent where a
/// glyph has one.
enum class PanelGlyph {
    AddFiles,
    Remove,
    Empty,
    Repeat,
    Channel,
    Play,
    MarkPosition,
    UpdateThumbnail,
    Photo,
    Record,
    Pause,
    Stop,
    Download,
};
/// Drawn in the dark panels' light line colour, or in `line` on a light background.
QIcon PanelIcon(PanelGlyph glyph, const QColor& line = {});
