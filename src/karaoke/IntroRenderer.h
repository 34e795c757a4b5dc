#pragma once

// The animated card that opens a song on the preview: its title and singer, drawn in one of nine ways.

#include "content/frames/Frame.h"
#include "karaoke/SpriteCanvas.h"
#include "platform/base/Color.h"
#include "platform/base/Random.h"

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QSize>
#include <QString>

#include <array>
#include <mutex>
#include <vector>

/// What the karaoke pane's settings give to an intro.
struct IntroSettings {
    QFont lyricFont;
    COLORREF lyricColour = 0;
    /// Entered in the karaoke pane; empty when nobody signed in to sing.
    QString singerName;
    /// Shown before the singer name.
    QString singerLabel = QStringLiteral("Singer");
    /// Whether the system draws its glyphs with the slimmer padding of newer releases.
    bool slimPadding = true;
};

class CMusicBoxEffectRenderer {
public:
    static constexpr int kEffectCount = 9;
    static constexpr int kIntroSeconds = 10;

    /// Seeded from the program's generator unless a seed is given.
    CMusicBoxEffectRenderer();
    explicit CMusicBoxEffectRenderer(uint32_t seed);

    /// Prepares the intro of a new song for frames of `size`, choosing its effect and variant at random.
    void Feed(const QString& title, const QString& singer, QSize size, const IntroSettings& settings);
    /// Draws the intro `t` seconds into the song. Nothing before the first `Feed`.
    void Draw(Frame frame, double t);

    /// Fixes the choice that `Feed` made, and lays the texts out again for it.
    void Choose(int effect, int variant, int backdrop);

    int Effect() const { return m_effect; }
    int Variant() const { return m_variant; }
    /// The lyric animation that `Feed` chose for the karaoke pane, 0 to 4.
    int LyricAnimation() const { return m_lyricAnimation; }
    QString Title() const { return m_title; }
    QString Singer() const { return m_singer; }
    double SpaceAdvance() const { return m_spaceAdvance; }
    double Pad() const { return m_pad; }
    /// The hue that the next frame's colour takes, in degrees.
    static int CycleHue(uint64_t counter);

    /// Where the flare comes from; a missing file leaves the intro without one.
    static QString FlareFile();

    /// A character's outline, or the whole text's. Its path carries, after the outline, a grid of points over the
    /// outline's box that every transformation moves with it; drawing reads from them where the outline went.
    struct Glyph {
        QPainterPath path;
        QPainterPath outline;
        QRectF bounds;
        QString text;
        int meshStart = 0;
        int meshColumns = 0, meshRows = 0;
        QRectF meshBox;
        bool Blank() const { return outline.isEmpty(); }
        bool Marker() const { return text == QStringLiteral("※"); }
    };

private:
    struct Layout {
        double x = 0, y = 0;
        double originX = 0, originY = 0;
        double runSum = 0;
        double scale = 1.2;
        double widest = 0, tallest = 0;
    };

    int Rand();
    void Prepare();
    std::vector<Glyph> BuildGlyphs(const QString& text, bool singer) const;
    std::vector<QPointF> RandomPath();
    void LoadFlare();

    double BoxWidth(const Glyph& glyph) const;
    double BoxHeight(const Glyph& glyph) const;
    void MeasureRow(const std::vector<Glyph>& glyphs, double fitted, bool column);
    void MeasureWhole(const std::vector<Glyph>& glyphs, double fitted);
    void ScalePath(QPainterPath& path) const;
    void PlaceInRow(QPainterPath& path, const Glyph& glyph);
    void PlacePadded(QPainterPath& path, const Glyph& glyph);
    void PlaceInColumn(QPainterPath& path, const Glyph& glyph);
    void MoveAlongPath(const std::vector<QPointF>& path, double f, QPainterPath& points);

    static void AttachMesh(Glyph& glyph, bool wholeText);
    void MakeBackdropShapes();
    /// Lays the layers of `glyph` into the frame where `at` (column, row of its grid) puts its grid's points.
    template <class GridPoint>
    void DrawLayers(const Glyph& glyph, GridPoint at, int style, const SpriteLayers& layers,
                    std::span<const LayerPaint> paints);
    /// The part of the grid between two of its columns.
    template <class GridPoint>
    void DrawTile(const Glyph& glyph, GridPoint at, int tile, int first, int last, int style,
                  const SpriteLayers& layers, std::span<const LayerPaint> paints);
    /// The same for the glyph being drawn, moved and bent as `path` is.
    void DrawPath(const QPainterPath& path, int style, const SpriteLayers& layers, std::span<const LayerPaint> paints);

    void DrawOutlined(const QPainterPath& path);
    void DrawWhite(QPainterPath& path, double alpha);
    void DrawChrome(const QPainterPath& path, double alpha);
    /// The chrome's shades down the outline's points, moved down by `shift`, with alpha `a`.
    SpriteGradient ChromeGradient(const QPainterPath& path, double shift, int a) const;
    void DrawGlow(const QPainterPath& path, double alpha, int steps);
    void DrawWhiteThenChrome(QPainterPath path, double alpha);
    void DrawBackdrop(int index, int count, double alpha, QRectF rect);
    /// The white style's pen and the layers that it and the chrome style draw.
    SpriteLayers WhiteLayers(int& style) const;

    /// Lays out entries 0 to n - 1 of `glyphs` as a row (or a column) fitted to `fitted`, with `start` setting the
    /// cursor after the measure. Each glyph that is drawn is copied, given to `before` unscaled, scaled, placed and
    /// given to `draw`.
    template <class Start, class Before, class DrawGlyph>
    void Row(const std::vector<Glyph>& glyphs, double fitted, Start start, Before before, DrawGlyph draw,
             bool column = false);
    /// The title row fitted to 3W/4 from (W/8, H/4).
    template <class Before, class DrawGlyph>
    void TitleRow(Before before, DrawGlyph draw);
    /// The singer row fitted to W/2 from (W/4, below the title row); `y` replaces the row's first line when given.
    template <class Before, class DrawGlyph>
    void SingerRow(Before before, DrawGlyph draw, double y = -1);

    /// The fade envelope over the intro; 0 without a title.
    double TitleFade(double t, double fade) const;
    /// p, the part of the intro gone by, at most 1; 0 without a title.
    double TitleProgress(double t) const;

    void Effect0(double t);
    void Effect1(double t);
    void Effect2(double t);
    void Effect3(double t);
    void Effect4(double t);
    void Effect5(double t);
    void Effect6(double t);
    // Its steps: the whole title, or each glyph of it, spinning in; then the singer's row gliding in.
    void SpinWholeTitle(double t);
    void SpinTitleGlyphs(double t);
    void GlowSingerRow(double t);
    void Effect7(double t);
    void Effect8(double t);

    std::mutex m_lock;
    RandomGenerator m_random;
    bool m_fed = false;
    QSize m_size;
    IntroSettings m_settings;
    QString m_title, m_singer;
    /// As fed, before the effect's own composition.
    QString m_fedTitle, m_fedSinger;
    int m_effect = 0, m_variant = 0, m_backdrop = 0, m_lyricAnimation = 0;
    std::vector<Glyph> m_titleGlyphs, m_singerGlyphs;
    /// The four backdrop shapes in a unit square.
    std::array<Glyph, 4> m_backdropShapes;
    /// The glyph that the drawing styles lay into the frame.
    const Glyph* m_drawing = nullptr;
    SpriteCache m_sprites;
    SpriteCanvas m_canvas;
    Layout m_at;
    double m_w = 0, m_h = 0;
    double m_spaceAdvance = 9, m_pad = 9;
    uint64_t m_hueCounter = 0;
    QColor m_cycle;
    QColor m_lyric;
    std::vector<QPointF> m_titlePath, m_singerPath;
    QImage m_flare;
    bool m_flareLoaded = false;
    /// Where effect 0 lays the flare this frame, from the top; none when negative.
    QPoint m_flareAt{-1, -1};
};
