/*
 * Prepares and runs an animated introduction: it picks an effect, turns the texts into glyph
 * outlines and draws one frame per call. Feed stores the texts and settings and makes the random
 * choices, Choose overrides those choices, and both end in Prepare, which rebuilds what depends on
 * them. Draw repeats Prepare when the frame size changes, then runs the chosen effect between the
 * canvas's Begin and Finish. The measuring and placing methods keep the shared layout in m_at; a
 * measure has to come before scaling, and scaling before placing. The public entry points that
 * change or read this state hold m_lock.
 */
#include "karaoke/IntroRenderer.h"

#include "content/frames/Drawing.h"
#include "karaoke/IntroShapes.h"
#include "platform/base/Paths.h"
#include "util/ColorSpaces.h"

#include <QFile>
#include <QFontMetricsF>

#include <cmath>

namespace {

const QString kTrimmed = QStringLiteral(" ?!*&@-\u2605\u25C6/.;\\");
const QString kStar = QStringLiteral("\u2605");
const QString kMarker = QStringLiteral("\u203B");

// Strips from both ends any character in the given set and leaves the inside alone; a text made up
// only of such characters becomes empty.
QString Trimmed(QString text, const QString& characters)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && characters.contains(text[begin]))
        ++begin;
    while (end > begin && characters.contains(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

/// The characters of a text, surrogate pairs kept together.
QStringList Characters(const QString& text)
{
    QStringList characters;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate at the very end of the text has no partner and counts as one character.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        characters << text.mid(i, length);
        i += length - 1;
    }
    return characters;
}

} // namespace

double FontPixels(const QFont& font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    // Points are converted at 96 to the inch, so 12 points give 16 pixels. A font with neither
    // size set counts as 12 pixels.
    return font.pointSizeF() > 0 ? font.pointSizeF() * 96 / 72 : 12;
}

QColor ColourOf(COLORREF colour, int alpha)
{
    // A COLORREF holds red in its lowest byte, then green, then blue.
    return QColor(int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16 & 0xFF), alpha);
}

CMusicBoxEffectRenderer::CMusicBoxEffectRenderer() : CMusicBoxEffectRenderer(uint32_t(RandomInt30())) {}

CMusicBoxEffectRenderer::CMusicBoxEffectRenderer(uint32_t seed) : m_random(seed) {}

int CMusicBoxEffectRenderer::Rand()
{
    return m_random.Next();
}

int CMusicBoxEffectRenderer::CycleHue(uint64_t counter)
{
    const int within = int(counter % 360);
    // Runs up and then back down, so the hue never jumps: 359 is followed by 359 again, and count
    // 719 gives 0, as does 720.
    return (counter / 360) % 2 == 0 ? within : 359 - within;
}

QString CMusicBoxEffectRenderer::FlareFile()
{
    return FindDataFile(QStringLiteral("skins/default/musicbox/flarestar.png"));
}

void CMusicBoxEffectRenderer::Feed(const QString& title, const QString& singer, QSize size,
                                   const IntroSettings& settings)
{
    const std::scoped_lock lock(m_lock);
    m_settings = settings;
    m_size = size;
    // Both distances are in unscaled glyph units. A 32-pixel font gives a space of 16 and a pad of
    // 8, or 4 with slim padding.
    m_spaceAdvance = std::max(9.0, FontPixels(settings.lyricFont) / 2);
    m_pad = m_spaceAdvance / 2;
    if (settings.slimPadding)
        m_pad /= 2;
    m_backdrop = Rand() % 4;

    QString fedTitle = Trimmed(title, kTrimmed).replace(QStringLiteral("&&"), QStringLiteral("&"));
    QString fedSinger = Trimmed(singer, kTrimmed).replace(QStringLiteral("&&"), QStringLiteral("&"));
    // A singer name in the settings replaces the fed singer altogether. Without one the stars are
    // added even to an empty singer, so they count towards the length tested below.
    fedSinger = settings.singerName.isEmpty() ? kStar + fedSinger + kStar
                                              : settings.singerLabel + QStringLiteral("\u2192") + settings.singerName;
    m_fedTitle = fedTitle;
    m_fedSinger = fedSinger;
    m_lyricAnimation = Rand() % 5;

    // Short texts get the effects numbered 0 to 6; longer ones get 7 or 8, which draw the text as
    // a whole. A title of 8 and a singer of 2 plus its two stars make 12, which is still short.
    if (Characters(fedTitle).size() + Characters(fedSinger).size() <= 12)
        m_effect = Rand() % 7;
    else
        m_effect = 7 + Rand() % 2;
    switch (m_effect) {
    case 1:
        m_variant = Rand() % 5;
        break;
    case 2:
    case 3:
    case 6:
        m_variant = Rand() % 3;
        break;
    case 5:
    case 7:
    case 8:
        m_variant = Rand() % 2;
        break;
    default:
        m_variant = 0;
    }
    m_fed = true;
    Prepare();
}

void CMusicBoxEffectRenderer::Choose(int effect, int variant, int backdrop)
{
    const std::scoped_lock lock(m_lock);
    m_effect = std::clamp(effect, 0, kEffectCount - 1);
    m_variant = variant;
    // Keeps the value within 0 to 3, the range Feed draws from.
    m_backdrop = backdrop & 3;
    Prepare();
}

// Takes no lock itself; its callers already hold m_lock. It starts again from the fed texts each
// time, so repeated calls do not pile up stars or markers. The effect, variant and size must be
// set beforehand, since the texts, slant and curves depend on them.
void CMusicBoxEffectRenderer::Prepare()
{
    m_title = m_fedTitle;
    m_singer = m_fedSinger;
    if (m_title.isEmpty()) {
        // Nothing to introduce: no glyphs, and every effect draws nothing.
    } else if (m_effect == 7 || m_effect == 8) {
        // The singer's own stars are stripped first, so "AB" and "★CD★" join as "AB★CD★".
        m_title = m_title + kStar + Trimmed(m_singer, kStar) + kStar;
    } else if (!(m_effect == 6 && m_variant == 2)) {
        if (m_effect == 4)
            m_title = kMarker + m_title + kMarker;
        // Adds a pair at a time, so 2 characters become 6 and 3 become 5. The longer row gets a
        // smaller scale, which keeps a very short title from filling the frame.
        while (Characters(m_title).size() < 5)
            m_title = kMarker + m_title + kMarker;
    }
    m_w = m_size.width();
    m_h = m_size.height();
    m_at = Layout{};
    m_titlePath = RandomPath();
    m_singerPath = RandomPath();
    m_titleGlyphs = BuildGlyphs(m_title, false);
    m_singerGlyphs = BuildGlyphs(m_singer, true);
    m_lyric = ColourOf(m_settings.lyricColour, 255);
    m_sprites.Clear();
    MakeBackdropShapes();
    LoadFlare();
}

// Returns one glyph per character and then one more for the whole text, which the effects reach
// through back(). An empty text gives an empty list, so a caller must check before using back().
std::vector<CMusicBoxEffectRenderer::Glyph> CMusicBoxEffectRenderer::BuildGlyphs(const QString& text, bool singer) const
{
    std::vector<Glyph> glyphs;
    if (text.isEmpty())
        return glyphs;
    QFont font = m_settings.lyricFont;
    const double pixels = FontPixels(font);
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    const bool slanted =
        singer ? (m_effect == 6 || (m_effect == 5 && m_variant == 0)) : (m_effect == 5 && m_variant == 1);
    if (slanted)
        font.setItalic(true);
    // Each glyph stands alone at the start of its layout box: a sixth of the em in from the left, its cell's top on
    // the box's top.
    const QPointF origin(pixels / 6, QFontMetricsF(font).ascent());
    QStringList characters = Characters(text);
    characters << text;
    for (const QString& character : characters) {
        Glyph glyph;
        glyph.text = character;
        // White space gets no outline, but keeps its entry so that indices still match the
        // characters.
        if (!character.trimmed().isEmpty())
            glyph.outline.addText(origin, font, character);
        glyph.bounds = glyph.outline.boundingRect();
        // The flag is true only for the whole-text entry: glyphs.size() is the index of the one
        // being built.
        AttachMesh(glyph, glyphs.size() == size_t(characters.size() - 1));
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

std::vector<QPointF> CMusicBoxEffectRenderer::RandomPath()
{
    const auto unit = [this] { return Rand() / 32767.0; };
    const auto corner = [&](double x0, double y0) {
        // y is drawn in a statement of its own because the order in which a call's arguments are
        // evaluated is unspecified, and the two random numbers could otherwise swap.
        const double y = y0 + unit() * m_h / 2;
        return QPointF(x0 + unit() * m_w / 2, y);
    };
    const QPointF p0 = corner(0, 0), p1 = corner(m_w / 2, 0), p2 = corner(m_w / 2, m_h / 2), p3 = corner(0, m_h / 2);
    // Shifting everything by p3 makes the curve end at (0, 0). Its points serve as offsets, so
    // text moved along it finishes exactly where it was placed.
    QPainterPath curve(p0 - p3);
    curve.cubicTo(p1 - p3, p2 - p3, QPointF(0, 0));
    return FlattenPath(curve, 0.25);
}

void CMusicBoxEffectRenderer::LoadFlare()
{
    if (m_flareLoaded)
        return;
    // Set before the attempt, so a missing or unreadable file is not tried again on later calls.
    m_flareLoaded = true;
    const QString file = FlareFile();
    if (!QFile::exists(file) || QFile(file).size() == 0)
        return;
    QImage image(file);
    if (image.isNull())
        return;
    // Going through RGB888 drops any transparency, and mirrored() without arguments flips top to
    // bottom.
    image = image.convertToFormat(QImage::Format_RGB888).convertToFormat(QImage::Format_RGB32).mirrored();
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<uint8_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < 3; ++c)
                row[x * 4 + c] = row[x * 4 + c] > 31 ? uint8_t(row[x * 4 + c] - 32) : 0;
            row[x * 4 + 3] = 255;
        }
    }
    m_flare = image;
}

void CMusicBoxEffectRenderer::Draw(Frame frame, double t)
{
    const std::scoped_lock lock(m_lock);
    if (!m_fed || !frame.pixels || frame.width <= 0 || frame.height <= 0)
        return;
    // A new size rebuilds the glyphs and also draws new random curves.
    if (frame.Size() != m_size) {
        m_size = frame.Size();
        Prepare();
    }
    m_cycle = ColourOf(HSVToRGB(float(CycleHue(m_hueCounter++)), 1, 1), 255);
    // (-1, -1) means no flare in this frame, unless the effect sets a position.
    m_flareAt = {-1, -1};
    // Cleared after Prepare, which replaces the glyph lists this pointer may still refer to.
    m_drawing = nullptr;
    m_sprites.Trim();
    m_canvas.Begin(frame);
    using EffectRoutine = void (CMusicBoxEffectRenderer::*)(double);
    static constexpr EffectRoutine kEffects[kEffectCount]{
        &CMusicBoxEffectRenderer::Effect0, &CMusicBoxEffectRenderer::Effect1, &CMusicBoxEffectRenderer::Effect2,
        &CMusicBoxEffectRenderer::Effect3, &CMusicBoxEffectRenderer::Effect4, &CMusicBoxEffectRenderer::Effect5,
        &CMusicBoxEffectRenderer::Effect6, &CMusicBoxEffectRenderer::Effect7, &CMusicBoxEffectRenderer::Effect8};
    (this->*kEffects[m_effect >= 0 && m_effect < kEffectCount ? m_effect : 0])(t);
    m_canvas.Finish(m_sprites);
    // Blended straight into the frame after Finish, so that it lies over the text.
    if (m_flareAt != QPoint(-1, -1) && !m_flare.isNull()) {
        const ConstFrame flare{m_flare.constBits(), m_flare.width(), m_flare.height(), int(m_flare.bytesPerLine())};
        BlendFrameRect(frame, m_flareAt, flare, QRect(QPoint(0, 0), m_flare.size()));
    }
}

// Measuring and placing.

double CMusicBoxEffectRenderer::BoxWidth(const Glyph& glyph) const
{
    // Repeats the left margin on the right: an outline starting at 5 and 20 wide has a box of 30.
    return 2 * glyph.bounds.x() + glyph.bounds.width();
}

double CMusicBoxEffectRenderer::BoxHeight(const Glyph& glyph) const
{
    return 2 * glyph.bounds.y() + glyph.bounds.height();
}

// Leaves out the whole-text entry. All sums are unscaled and include one pad per glyph; blanks add
// to the run but not to the widest or tallest.
void CMusicBoxEffectRenderer::MeasureRow(const std::vector<Glyph>& glyphs, double fitted, bool column)
{
    m_at.widest = m_at.tallest = m_at.runSum = 0;
    for (size_t i = 0; i + 1 < glyphs.size(); ++i) {
        const Glyph& glyph = glyphs[i];
        if (glyph.Blank()) {
            m_at.runSum += m_spaceAdvance;
            continue;
        }
        m_at.widest = std::max(m_at.widest, m_pad + BoxWidth(glyph));
        m_at.tallest = std::max(m_at.tallest, m_pad + BoxHeight(glyph));
        m_at.runSum += m_pad + (column ? BoxHeight(glyph) : BoxWidth(glyph));
    }
    // A run of 300 fitted to 960 gives a scale of 3.2. An empty run leaves the caller's scale in
    // place and avoids dividing by zero.
    if (m_at.runSum > 0)
        m_at.scale = fitted / m_at.runSum;
}

// Measures the last entry without padding. It leaves m_at.runSum as it was, so that value does not
// describe the whole text.
void CMusicBoxEffectRenderer::MeasureWhole(const std::vector<Glyph>& glyphs, double fitted)
{
    if (glyphs.empty())
        return;
    const Glyph& whole = glyphs.back();
    m_at.widest = whole.Blank() ? m_spaceAdvance : BoxWidth(whole);
    m_at.tallest = whole.Blank() ? 0 : BoxHeight(whole);
    m_at.scale = fitted / (whole.Blank() ? m_spaceAdvance : BoxWidth(whole));
}

void CMusicBoxEffectRenderer::ScalePath(QPainterPath& path) const
{
    // Scales about (0, 0), so it has to come before placing; afterwards it would move the glyph as
    // well.
    if (m_at.scale != 1)
        ScaleAbout(path, {0, 0}, m_at.scale, m_at.scale);
}

void CMusicBoxEffectRenderer::PlaceInRow(QPainterPath& path, const Glyph& glyph)
{
    m_at.originX = m_at.x;
    m_at.originY = m_at.y;
    path.translate(m_at.x, m_at.y);
    m_at.x += BoxWidth(glyph) * m_at.scale;
}

void CMusicBoxEffectRenderer::PlacePadded(QPainterPath& path, const Glyph& glyph)
{
    // Half a pad goes on each side. With a pad of 8, a scale of 2 and a box of 30, a pen at 100
    // sets the origin to 108 and ends at 176, which is (30 + 8) * 2 farther on.
    const double half = m_pad / 2 * m_at.scale;
    m_at.x += half;
    m_at.originX = m_at.x;
    m_at.originY = m_at.y;
    path.translate(m_at.x, m_at.y + half);
    m_at.x += BoxWidth(glyph) * m_at.scale + half;
}

void CMusicBoxEffectRenderer::PlaceInColumn(QPainterPath& path, const Glyph& glyph)
{
    const double half = m_pad / 2 * m_at.scale;
    m_at.y += half;
    m_at.originX = m_at.x;
    m_at.originY = m_at.y;
    // Centres the glyph in the column: with a widest of 50, a pad of 8 and a box of 30, it shifts
    // by (50 - 38) / 2 = 6 units beyond the half pad. originX stays at the column's edge, so it is
    // the same for each glyph.
    path.translate(m_at.x + half + (m_at.widest - (m_pad + BoxWidth(glyph))) / 2 * m_at.scale, m_at.y);
    m_at.y += BoxHeight(glyph) * m_at.scale + half;
}

void CMusicBoxEffectRenderer::MoveAlongPath(const std::vector<QPointF>& path, double f, QPainterPath& points)
{
    if (path.empty())
        return;
    // The fraction becomes a position between points: with 5 points, f = 0.6 gives 2.4, four
    // tenths of the way from point 2 to point 3. At f = 1 there is no next point and the last one
    // is used.
    const double a = (double(path.size()) - 1) * std::clamp(f, 0.0, 1.0);
    const size_t i = size_t(a);
    const QPointF at = i + 1 < path.size() ? path[i] + (path[i + 1] - path[i]) * (a - double(i)) : path.back();
    points.translate(at);
    m_at.originX += at.x();
    m_at.originY += at.y();
}

std::vector<QPointF> FlattenPath(const QPainterPath& path, double flatness)
{
    std::vector<QPointF> points;
    const double length = path.length();
    // Segments short enough that a cubic of this size strays no farther than the flatness from them.
    const int steps = std::max(2, int(std::ceil(length / std::sqrt(8 * flatness * std::max(1.0, length / 16)))));
    for (int i = 0; i <= steps; ++i)
        points.push_back(path.pointAtPercent(double(i) / steps));
    // Replaces the computed last point with the exact end, so no rounding error is left in the
    // resting place.
    points.back() = path.currentPosition();
    return points;
}

// Rises from 0 to 1 at the peak and falls back to 0 at x = 1: with a peak of 0.9, both 0.45 and
// 0.95 give 0.5. The tests on the peak keep a value of 0 or 1 from dividing by zero.
double Tent(double x, double peak)
{
    if (x <= peak && peak > 0)
        return x / peak;
    if (x > peak && 1 - peak > 0)
        return 1 - (x - peak) / (1 - peak);
    return x;
}
