#pragma once

#include "subtitles/raster/ScanConverter.h"
#include "subtitles/render/RecentCache.h"
#include "util/SubtitleStyle.h"

/// What fonts have given, as plain data that any thread may use next.
struct FontCache {
    /// Lengths are in cell heights.
    struct Face {
        QString family;
        double cellPixels = 1; ///< The cell height of the font that outlines are taken from.
        double ascent = 0;
        double underlineTop = 0;
        double strikeOutTop = 0;
        double lineWidth = 0;
    };

    /// In cell heights, from the top left corner of the cell.
    struct Outline {
        std::vector<std::pair<PathPointType, QPointF>> points;
        double advance = 0;
    };

    RecentCache<Face> faces{1 << 16};
    RecentCache<Outline> outlines{4 << 20};
};

/// The font of a style whose size is the cell height in path units. Fonts need a `QGuiApplication`.
class CMyFont {
public:
    /// Borrows both.
    CMyFont(const STSStyle& style, FontCache& cache);

    /// In eighths.
    int Ascent() const;
    int Descent() const;
    /// In path units, with the style's letter spacing.
    double Extent(QStringView text) const;
    /// In path units, from the top left corner of the first cell.
    std::vector<PathPoint> Path(QStringView text) const;

    /// Adds all that decides which outlines a style's font has, apart from their size.
    static CacheKey KeyOf(const STSStyle& style);

private:
    /// Calls `use` with each run that is shaped as one and its left edge, and returns the whole width.
    template <class Use>
    double ForEachRun(QStringView text, Use use) const;

    const STSStyle& m_style;
    FontCache& m_cache;
    const CacheKey m_key;
    const int m_height;
    std::shared_ptr<const FontCache::Face> m_face;
};
