#pragma once

#include "subtitles/render/Line.h"
#include "subtitles/render/Polygon.h"
#include "subtitles/render/WrapWidth.h"

// The times of effects are milliseconds from the start of the subtitle, and their places eighths.

struct EffectMove {
    QPoint from;
    QPoint to;
    int start = 0; ///< When neither time is above 0, the move takes the whole duration.
    int end = 0;
};

struct EffectFade {
    /// As both the first and the last time: the second is the length of the fade in, the third that of the fade out.
    static constexpr int kFromTheEnds = -1;

    std::array<int, 3> transparency{}; ///< Before, between and after the two fades.
    std::array<int, 4> times{};
};

struct EffectBanner {
    int delay = 1; ///< Milliseconds for each pixel.
    bool leftToRight = false;
    int fadeWidth = 0; ///< Pixels.
};

struct EffectScroll {
    int top = 0;
    int bottom = 0;
    int delay = 1; ///< Milliseconds for each pixel.
    bool downwards = false;
    int fadeHeight = 0; ///< Pixels.
};

/// One entry, laid out.
struct CSubtitle {
    /// Gives a banner or scroll effect its soft edges.
    void BuildFadeMask(QSize pixels, WordCache& cache);
    /// Breaks the words into lines and places them within `area`, which is in eighths.
    void BuildLines(WordList words, const Box& area);

    Alignment alignment;
    WrapStyle wrapStyle = WrapStyle::Balanced;
    bool animated = false; ///< It holds for one moment only.
    bool relativeToVideo = false;
    QSizeF scale{1, 1}; ///< Output pixels for each script pixel.

    std::optional<EffectMove> move;
    std::optional<QPoint> origin;
    std::optional<EffectFade> fade;
    std::optional<EffectBanner> banner;
    std::optional<EffectScroll> scroll;

    std::unique_ptr<CClipper> clipper;
    Box clip; ///< In pixels.
    bool inverseClip = false;

    std::vector<CLine> lines;
    Box rect;
    int topBorder = 0;
    int bottomBorder = 0;
};

/// Keeps the subtitles of a layer that are shown together from overlapping.
class CScreenLayoutAllocator {
public:
    void Clear() { m_placed.clear(); }
    /// Forgets all but those of the entries that were placed in this segment or one next to it.
    void KeepSegment(int segment, std::span<const int> entries);
    /// The place that the entry has, or else the nearest free one toward the middle of the screen.
    Box PlaceRect(const CSubtitle& subtitle, int segment, int entry, int layer);

private:
    struct PlacedRect {
        Box rect;
        int segment;
        int entry;
        int layer;
    };

    Box FindFreePlace(Box rect, int layer, bool downwards) const;

    std::vector<PlacedRect> m_placed;
};
