#pragma once

#include "subtitles/raster/Rasterizer.h"
#include "subtitles/render/Font.h"
#include "subtitles/render/Units.h"

/// What outlives the words of one provider: an animated subtitle is built anew for each frame, mostly of equal shapes.
struct WordCache {
    FontCache fonts;
    RecentCache<CoverageOverlay> overlays{8 << 20};
};

enum class KaraokeKind {
    Plain,   ///< Changes colour at its start.
    Fill,    ///< The colour sweeps over it.
    Outline, ///< Like `Plain`, and has no border before its start.
};

/// When a syllable is sung, in milliseconds from the start of its subtitle.
struct Karaoke {
    KaraokeKind kind = KaraokeKind::Plain;
    int64_t start = 0;
    int64_t end = 0;
};

/// A run of content in one style. The style is scaled: font size and spacing are path units, outline and shadow
/// eighths.
class CWord : public Rasterizer {
public:
    /// Appends the following word when both can be drawn as one.
    virtual bool TryMerge(const CWord&) { return false; }
    /// Has the overlay ready for drawing at `position`, turned about `origin`, unless it lies outside `visible`. All
    /// are in eighths. The word stays turned about the point that `origin` is for it at the first call. `work` is what
    /// rendering may still take, as for `RenderOverlay`; an overlay that would take more is not made.
    void PaintAt(QPoint position, QPoint origin, const QRect& visible, int64_t& work);

    const STSStyle& Style() const { return m_style; }
    const Karaoke& Timing() const { return m_karaoke; }
    bool IsLineBreak() const { return m_text.isEmpty(); }
    bool IsWhiteSpace() const { return m_whiteSpace; }
    Eighths Width() const { return m_width; }
    Eighths Ascent() const { return m_ascent; }
    Eighths Descent() const { return m_descent; }
    /// The background of a word with that border style, once it has been painted.
    const CWord* OpaqueBox() const { return m_opaqueBox.get(); }

protected:
    CWord(const STSStyle& style, QString text, Karaoke karaoke, WordCache& cache);

    /// The outline before it is scaled and turned.
    virtual std::vector<PathPoint> BuildPath() const = 0;
    /// Tells that outline from all others.
    virtual CacheKey PathKey() const = 0;

    const STSStyle m_style;
    QString m_text;
    const Karaoke m_karaoke;
    WordCache& m_cache;
    bool m_whiteSpace;
    Eighths m_width = 0;
    Eighths m_ascent = 0;
    Eighths m_descent = 0;

private:
    void UpdateOverlay(QPoint position, const QRect& visible, int64_t& work);
    void TransformPath(std::span<PathPoint> path) const;
    void MakeOpaqueBox();
    QSize BorderRadii() const;

    std::optional<QPoint> m_pivot; ///< The origin of rotation, from the word's own, in eighths.
    std::optional<QPoint> m_phase; ///< The fraction of a pixel that the overlay is for.
    bool m_converted = false;
    std::optional<QRect> m_reach; ///< Of the outline, from the word's position, once it is known.
    std::unique_ptr<CWord> m_opaqueBox;
};

/// A word, a space, or (without text) a line break.
class CText final : public CWord {
public:
    CText(const STSStyle& style, QString text, Karaoke karaoke, WordCache& cache);

    /// Only before either is painted.
    bool TryMerge(const CWord& next) override;

private:
    std::vector<PathPoint> BuildPath() const override;
    CacheKey PathKey() const override;
};
