/*
 * Draws the selected effect onto a frame and lays an optional logo over it. The setters only store
 * state; Apply, under the same lock, checks that both frames have pixels and one size and then
 * runs the effect. Source and destination may be the same memory, so effects that would read
 * pixels they have already overwritten work from a copy made by Readable or ScaledTile. The wall's
 * maps and the streak's history depend on the frame size; they are built on first use and again
 * when the size changes.
 */
#include "content/frames/FrameEffects.h"

#include "content/ProductContext.h"
#include "content/frames/Drawing.h"
#include "content/frames/Scaling.h"
#include "platform/base/Random.h"

#include <QListWidget>

#include <cmath>

namespace {

constexpr float kTurn = 6.2831855f;
// BlendLogo adds a logo byte's distance from this value, so a byte of 128 leaves the frame as it
// is.
constexpr uint8_t kNeutralLogo = 128;
// Pixels that the wall's centre moves per frame.
constexpr int kWallStep = 4;
constexpr int kTileGap = 4;

using Pixel = std::array<uint8_t, 4>;

Pixel* PixelAt(Frame frame, int x, int y)
{
    return reinterpret_cast<Pixel*>(frame.Row(y)) + x;
}

const Pixel* PixelAt(ConstFrame frame, int x, int y)
{
    return reinterpret_cast<const Pixel*>(frame.Row(y)) + x;
}

int Wrap(int value, int range)
{
    // The remainder takes the sign of the value, so -1 in a range of 16 gives -1 and is lifted to
    // 15.
    const int rest = value % range;
    return rest < 0 ? rest + range : rest;
}

int PingPong(int position, int range)
{
    // A tile as large as the frame leaves no room to move; this also avoids a division by zero.
    if (range <= 0)
        return 0;
    // Runs up and back down. With a range of 10, positions 9 and 10 both give 9, 11 gives 8, and
    // 19 and 20 both give 0. The position must not be negative.
    return position / range % 2 == 0 ? position % range : range - position % range - 1;
}

/// Copies the tile into the frame with its bottom-left corner at (x, y), clipped to the frame.
void PutTile(Frame destination, ConstFrame tile, int x, int y)
{
    for (int row = 0; row < tile.height; ++row) {
        const int to = y + row;
        if (to < 0 || to >= destination.height)
            continue;
        // At x = -5 the first five tile columns are skipped, and the copy starts in destination
        // column 0.
        const int left = std::max(0, -x);
        const int right = std::min(tile.width, destination.width - x);
        if (right > left)
            std::copy_n(tile.Row(row) + left * kFramePixelBytes, (right - left) * kFramePixelBytes,
                        destination.Row(to) + (x + left) * kFramePixelBytes);
    }
}

/// The tile positions of each split layout, from the left and from the bottom row.
std::vector<QPoint> SplitPositions(int layout, QSize frame, QSize tile)
{
    const int w = tile.width();
    const int h = tile.height();
    std::vector<QPoint> positions;
    if (layout == 0) {
        // The middle one of three rows stays free, so the picture shows through there.
        for (const int r : {0, 2})
            for (int c = 0; c < 3; ++c)
                positions.emplace_back(c * (w + kTileGap), r * (h + kTileGap));
    } else if (layout == 1 || layout == 2) {
        // Centres four tiles and three gaps. A width of 640 has tiles of 128, which leaves (640 -
        // 512 - 12) / 2 = 58 on the left.
        const int x0 = (frame.width() - 4 * w - 3 * kTileGap) / 2;
        const int y0 = (frame.height() - 4 * h - 3 * kTileGap) / 2;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                // Both layouts keep 10 of the 16 places. Layout 1 drops the four corners and the
                // two inner places on one diagonal; layout 2 leaves a staircase of 4, 3, 2 and 1
                // tiles from the bottom row up.
                const bool skipped =
                    layout == 1 ? (r + c) % 3 == 0 : (r * c == 3 || r * c == 4 || r * c == 6 || r * c == 9);
                if (!skipped)
                    positions.emplace_back(x0 + c * (w + kTileGap), y0 + r * (h + kTileGap));
            }
        }
    } else {
        // The remaining layouts share a centred block of two by two: layout 3 fills one diagonal,
        // layout 4 adds the bottom left, and the last fills all four places.
        const int x0 = (frame.width() - 2 * w - kTileGap) / 2;
        const int y0 = (frame.height() - 2 * h - kTileGap) / 2;
        const QPoint right(x0 + w + kTileGap, y0);
        const QPoint up(x0, y0 + h + kTileGap);
        if (layout == 3)
            positions = {right, up};
        else if (layout == 4)
            positions = {{x0, y0}, right, up};
        else
            positions = {{x0, y0}, right, up, {x0 + w + kTileGap, y0 + h + kTileGap}};
    }
    return positions;
}

QSize SplitTileSize(int layout, QSize frame)
{
    // The 8 is two gaps of kTileGap. A width of 640 gives 632 / 3 = 210, and three tiles with
    // their gaps take 638. A tiny frame can give an empty size, which MultiSplit rejects.
    if (layout == 0)
        return {(frame.width() - 8) / 3, (frame.height() - 8) / 3};
    if (layout <= 2)
        return {frame.width() / 5, frame.height() / 5};
    return {3 * frame.width() / 8, 3 * frame.height() / 8};
}

/// Blue, green and red of each quarter, as factors: 0 drops the channel, 1 keeps it, 2 ramps it up over the quarter
/// and 3 ramps it down.
using QuarterMasks = std::array<std::array<uint8_t, 3>, 4>;
// Indexed by table, quarter and channel. In the first quarter of the first table, {0, 2, 3} drops
// blue while green rises and red falls, so it runs from red to green.
constexpr std::array<QuarterMasks, 5> kQuarterMasks{{
    {{{0, 2, 3}, {2, 3, 2}, {3, 2, 3}, {0, 3, 2}}},
    {{{3, 2, 0}, {2, 3, 2}, {3, 2, 3}, {2, 3, 0}}},
    {{{0, 2, 3}, {2, 3, 0}, {3, 0, 2}, {0, 2, 3}}},
    {{{3, 2, 0}, {0, 3, 2}, {2, 0, 3}, {3, 2, 0}}},
    {{{0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 1}}},
}};

} // namespace

// The colour streak

CColourStreak::CColourStreak(QSize size, float frameRate)
    : m_size(size), m_history(std::clamp(int(8 * frameRate / 15), 4, 16))
{
    // The windows are 1, 2 and 3 times this for blue, green and red, so red trails longest. At 15
    // frames a second the history is 8 and the windows are 2, 4 and 6. At low rates the history
    // can be as short as 4, and the minimum keeps a window from counting a sample twice.
    const int blue = std::clamp(int(2 * frameRate / 15), 2, 4);
    m_windows = {std::min(blue, m_history), std::min(2 * blue, m_history), std::min(3 * blue, m_history)};
    // The history starts black, so the picture brightens over the first frames.
    m_samples.assign(size_t(size.width()) * size_t(size.height()) * 3 * size_t(m_history), 0);
}

void CColourStreak::Apply(Frame destination, ConstFrame source)
{
    const int n = m_history;
    uint8_t* samples = m_samples.data();
    for (int y = 0; y < m_size.height(); ++y) {
        const Pixel* in = PixelAt(source, 0, y);
        Pixel* out = PixelAt(destination, 0, y);
        for (int x = 0; x < m_size.width(); ++x, samples += 3 * n) {
            const Pixel pixel = in[x];
            for (int channel = 0; channel < 3; ++channel) {
                // Each channel of a pixel owns n consecutive bytes, its samples over time. The
                // pointer advances by 3n per pixel, so the pixels must be visited in the same
                // order on every frame.
                uint8_t* ring = samples + channel * n;
                ring[m_position] = pixel[size_t(channel)];
                int sum = 0;
                // Averages backwards from the newest sample; Wrap carries the index past the start
                // of the ring.
                for (int k = 0; k < m_windows[size_t(channel)]; ++k)
                    sum += ring[Wrap(m_position - k, n)];
                out[x][size_t(channel)] = uint8_t(sum / m_windows[size_t(channel)]);
            }
            out[x][3] = pixel[3];
        }
    }
    // All the rings share this position, so it moves only once the whole frame is done.
    m_position = (m_position + 1) % n;
}

// The display wall

struct CPreviewFrameEffects::DisplayWall {
    explicit DisplayWall(QSize size) : size(size), centre(size.width() / 2, size.height() / 2), home(centre)
    {
        const int width = size.width();
        const int height = size.height();
        xMap.resize(size_t(width) * size_t(height));
        yMap.resize(xMap.size());
        for (int j = 0; j < height; ++j) {
            for (int k = 0; k < width; ++k) {
                // c is the column's distance from the middle as a share of the width, from -0.5 to
                // just under 0.5. The next line bends it, most at the edges: -0.5 becomes -0.45.
                double c = double(k - width / 2) / width;
                c *= 1 - 0.4 * c * c;
                const size_t i = size_t(j) * size_t(width) + size_t(k);
                // Both maps hold offsets from the centre, not positions. Columns draw together by
                // up to 15 percent towards the top row, since j counts from the bottom.
                xMap[i] = int(width * c * (1 - 0.15 * j / height));
                // Row offsets shrink towards the sides: at the bent edge, c = -0.45, the factor is
                // 1 - 0.8 x 0.2025 = 0.838.
                yMap[i] = int(width * (1 - 0.8 * c * c) * (j - height / 2) / width);
            }
        }
    }

    void Move(int direction, int scale)
    {
        static constexpr std::array<QPoint, 5> kDirections{{{0, 0}, {1, 0}, {0, 1}, {0, -1}, {-1, 0}}};
        // At scale 1 the wall stands still, and any earlier travel is forgotten.
        if (scale == 1) {
            centre = home;
            return;
        }
        // Directions 1 to 4 are right, up, down and left, and 0 stays put. Other values are
        // clamped so that they cannot index past the table.
        const QPoint step = kDirections[size_t(std::clamp(direction, 0, 4))] * kWallStep;
        centre = {Wrap(centre.x() + step.x(), size.width()), Wrap(centre.y() + step.y(), size.height())};
    }

    QSize size;
    QPoint centre;
    QPoint home;
    std::vector<int> xMap;
    std::vector<int> yMap;
};

// The effects

CPreviewFrameEffects::CPreviewFrameEffects(float frameRate, SecondsClock clock, std::optional<uint64_t> seed)
    : m_frameRate(std::max(frameRate, 1.0f)),
      m_clock(std::move(clock)),
      m_random(seed ? *seed : uint64_t(RandomInt30()))
{}

// Defined here because destroying the pointer to DisplayWall needs the complete type.
CPreviewFrameEffects::~CPreviewFrameEffects() = default;

void CPreviewFrameEffects::SelectEffect(int index)
{
    // An index outside the list leaves the current effect running.
    if (index < 0 || index >= kFrameEffectCount)
        return;
    const std::scoped_lock lock(m_lock);
    m_effect = FrameEffect(index);
    m_enabled = true;
}

void CPreviewFrameEffects::DisableEffect()
{
    const std::scoped_lock lock(m_lock);
    // m_effect keeps its value; Selected and Apply both look at this flag first.
    m_enabled = false;
}

std::optional<FrameEffect> CPreviewFrameEffects::Selected() const
{
    const std::scoped_lock lock(m_lock);
    return m_enabled ? m_effect : std::nullopt;
}

FrameEffectParameters CPreviewFrameEffects::Parameters() const
{
    const std::scoped_lock lock(m_lock);
    return m_parameters;
}

void CPreviewFrameEffects::SetParameters(const FrameEffectParameters& parameters)
{
    const std::scoped_lock lock(m_lock);
    m_parameters = parameters;
}

void CPreviewFrameEffects::FillEffectList(QListWidget& list) const
{
    const std::scoped_lock lock(m_lock);
    list.clear();
    list.setIconSize(kFrameEffectPictureSize);
    for (int i = 0; i < kFrameEffectCount; ++i) {
        QPixmap picture(QStringLiteral(":/effects/%1.png").arg(kFrameEffectPictureIds[size_t(i)]));
        if (!picture.isNull() && picture.size() != kFrameEffectPictureSize)
            picture = picture.scaled(kFrameEffectPictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // An effect without a picture still gets its row, with an empty icon, so row numbers stay
        // equal to effect indices.
        auto* item =
            new QListWidgetItem(picture.isNull() ? QIcon() : QIcon(picture), Tr(kFrameEffectNames[size_t(i)]), &list);
        item->setData(Qt::UserRole, kFirstFrameEffectNameId + i);
    }
}

void CPreviewFrameEffects::SetLogoImage(const QImage* image)
{
    const std::scoped_lock lock(m_lock);
    m_logo.clear();
    m_logoSize = {};
    // A null image removes the logo: its pixels are already cleared, and Apply skips an empty one.
    if (!image || image->isNull())
        return;
    const QImage picture = image->convertToFormat(QImage::Format_RGB888);
    m_logoSize = picture.size();
    // Everything starts neutral, and the loops below leave out the outermost pixels. The logo
    // therefore has an invisible border one pixel wide, and an image only two pixels high or wide
    // does not show at all.
    m_logo.assign(size_t(m_logoSize.width()) * size_t(m_logoSize.height()) * 4, kNeutralLogo);
    const int height = m_logoSize.height();
    for (int y = 1; y < height - 1; ++y) {
        // The logo's rows are kept bottom first, as the frames have them.
        const uint8_t* in = picture.constScanLine(height - 1 - y);
        uint8_t* out = &m_logo[size_t(y) * size_t(m_logoSize.width()) * 4];
        for (int x = 1; x < m_logoSize.width() - 1; ++x) {
            // The image has red first and the frames have blue first, so the outer two bytes
            // change places.
            out[x * 4] = in[x * 3 + 2];
            out[x * 4 + 1] = in[x * 3 + 1];
            out[x * 4 + 2] = in[x * 3];
            out[x * 4 + 3] = 0;
        }
    }
}

void CPreviewFrameEffects::SetLogoShown(bool shown)
{
    const std::scoped_lock lock(m_lock);
    m_logoShown = shown;
}

void CPreviewFrameEffects::SetLogoStrength(int strength)
{
    const std::scoped_lock lock(m_lock);
    m_logoStrength = strength;
}

void CPreviewFrameEffects::Apply(Frame destination, ConstFrame source, int64_t frameIndex)
{
    const std::scoped_lock lock(m_lock);
    if (!destination.pixels || !source.pixels || destination.Size() != source.Size() || destination.width <= 0 ||
        destination.height <= 0)
        return;
    if (m_enabled && m_effect) {
        switch (*m_effect) {
        case FrameEffect::UnderWater:
            UnderWater(destination, source);
            break;
        case FrameEffect::LakeRipples:
            LakeRipples(destination, source, frameIndex);
            break;
        case FrameEffect::DisplayWall:
            ShowDisplayWall(destination, source);
            break;
        case FrameEffect::BallBonus:
            BallBonus(destination, source);
            break;
        case FrameEffect::MultiSplit:
            MultiSplit(destination, source);
            break;
        case FrameEffect::FourColour:
            FourColour(destination, source);
            break;
        case FrameEffect::FireDance:
            // Kept once made, so its fires and motion history survive a switch to another effect
            // and back.
            if (!m_fireDance)
                m_fireDance = std::make_unique<CFireDance>(m_frameRate, m_clock, uint64_t(m_random.Next30()));
            m_fireDance->Apply(destination, source, frameIndex,
                               {m_parameters.burningTime.value, m_parameters.burningColour.Clamped()});
            break;
        case FrameEffect::ColourStreak:
            if (!m_streak || m_streak->Size() != destination.Size())
                m_streak = std::make_unique<CColourStreak>(destination.Size(), m_frameRate);
            m_streak->Apply(destination, Readable(destination, source));
            break;
        }
    }
    // The logo comes last so that no effect distorts it, and it is drawn even when no effect is
    // enabled.
    if (m_logoShown && !m_logo.empty())
        BlendLogo(destination);
}

ConstFrame CPreviewFrameEffects::Readable(Frame destination, ConstFrame source)
{
    // Separate frames need no copy. Otherwise the result points into m_scratch and holds only
    // until the next call.
    if (destination.pixels != source.pixels)
        return source;
    const size_t bytes = size_t(source.pitch) * size_t(source.height);
    m_scratch.resize(bytes);
    std::copy_n(source.pixels, bytes, m_scratch.data());
    return {m_scratch.data(), source.width, source.height, source.pitch};
}

ConstFrame CPreviewFrameEffects::ScaledTile(ConstFrame source, QSize size, bool framed)
{
    // 32-bit rows need no padding, so this is exactly the packed size. The tile returned points
    // into m_tile, which the next call overwrites.
    m_tile.resize(size_t(size.width()) * size_t(size.height()) * kFramePixelBytes);
    const Frame tile = Frame::Packed(m_tile.data(), size);
    ScaleBilinear(tile, source);
    if (framed)
        DrawBitmapFrameBorder(tile);
    return tile;
}

void CPreviewFrameEffects::UnderWater(Frame destination, ConstFrame source) const
{
    const int n = m_parameters.split.value;
    // The reflection reads as many rows above the water line as it fills below it, so the water
    // may take at most half of the height.
    if (n < 2)
        return;
    const int h = destination.height / n;
    const std::array<int, 3> tint{BlueOf(m_parameters.tint), GreenOf(m_parameters.tint), RedOf(m_parameters.tint)};
    for (int i = 0; i < h; ++i) {
        // Rows are mirrored about the water line: with 480 rows and a split of 3, row 159 takes
        // row 160 and row 0 takes row 319. Rows from h up are not written.
        const Pixel* in = PixelAt(source, 0, h + i);
        Pixel* out = PixelAt(destination, 0, h - 1 - i);
        for (int x = 0; x < destination.width; ++x)
            for (size_t c = 0; c < 3; ++c)
                out[x][c] = uint8_t(((h - i) * in[x][c] + i * tint[c]) / h);
    }
}

void CPreviewFrameEffects::LakeRipples(Frame destination, ConstFrame source, int64_t frameIndex) const
{
    const int n = m_parameters.split.value;
    if (n < 2)
        return;
    const int width = destination.width;
    const int height = destination.height;
    // The waves repeat about once a second. Reducing the index first keeps the phase precise
    // however long the program runs: at 30 frames a second, frame 37 has the phase of frame 7.
    const auto wholeRate = std::max<int64_t>(int64_t(m_frameRate), 1);
    const float phase = float(frameIndex % wholeRate) * kTurn / m_frameRate;
    const float amplitude = float(height) / 48.0f;
    // The water line swings by a 48th of the height: with 480 rows and a split of 3, between 150
    // and 170. The cap at half the height keeps row h + i inside the frame.
    const int h = std::min(int(std::cos(phase) * amplitude) + height / n, height / 2);
    if (h <= 0)
        return;
    const std::array<int, 3> tint{BlueOf(m_parameters.tint), GreenOf(m_parameters.tint), RedOf(m_parameters.tint)};
    const int64_t last = int64_t(width) * height - 1;
    for (int i = 0; i < h; ++i) {
        const float wave = std::sin(phase + float(i) * kTurn / float(h));
        // The shift grows with the distance from the water line, where it is 0, so the reflection
        // joins the picture without a break.
        const int shift = int(amplitude * wave * float(i) / float(h));
        Pixel* out = PixelAt(destination, 0, h - 1 - i);
        for (int x = 0; x < width; ++x) {
            // The shift may run into the next row, as the ripple of a lake would.
            const int64_t index = std::clamp<int64_t>(int64_t(h + i) * width + x + shift, 0, last);
            const Pixel& in = *PixelAt(source, int(index % width), int(index / width));
            for (size_t c = 0; c < 3; ++c)
                out[x][c] = uint8_t(((h - i) * in[c] + i * tint[c]) / h);
        }
    }
}

void CPreviewFrameEffects::ShowDisplayWall(Frame destination, ConstFrame source)
{
    if (!m_wall || m_wall->size != destination.Size())
        m_wall = std::make_unique<DisplayWall>(destination.Size());
    const int scale = m_parameters.scale.value;
    // Moves once per call, so the wall's speed follows the frame rate.
    m_wall->Move(m_parameters.direction.value, scale);
    const ConstFrame in = Readable(destination, source);
    const int width = destination.width;
    for (int y = 0; y < destination.height; ++y) {
        Pixel* out = PixelAt(destination, 0, y);
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            // Larger scales stretch the offsets beyond the frame, and Wrap brings them back in, so
            // the picture repeats. At scale 2 they span nearly two widths.
            const int sx = Wrap(scale * m_wall->xMap[i] + m_wall->centre.x(), width);
            const int sy = Wrap(m_wall->centre.y() + scale * m_wall->yMap[i], destination.height);
            out[x] = *PixelAt(in, sx, sy);
        }
    }
}

void CPreviewFrameEffects::BallBonus(Frame destination, ConstFrame source)
{
    const int size = m_parameters.size.value;
    // The size counts in eighths of the frame: 2 makes a tile of 160 x 120 in 640 x 480.
    const QSize tile(size * destination.width / 8, size * destination.height / 8);
    if (tile.isEmpty())
        return;
    const ConstFrame ball = ScaledTile(source, tile, true);
    // A negative position means that the ball has not been placed yet.
    if (m_ballPosition < 0)
        m_ballPosition = m_random.Next();
    // One position drives both axes, but their ranges differ, so they turn back at different
    // times. With ranges of 480 and 360, position 400 gives x = 400 and y = 360 - 40 - 1 = 319.
    const int d = int(m_ballPosition);
    PutTile(destination, ball, PingPong(d, destination.width - tile.width()),
            PingPong(d, destination.height - tile.height()));
    // Fractions add up between frames: a speed of 1 moves the ball one pixel in eight calls.
    m_ballPosition += m_parameters.speed.value * 0.125;
}

void CPreviewFrameEffects::MultiSplit(Frame destination, ConstFrame source)
{
    const int layout = m_parameters.splitLayout.Clamped();
    const QSize size = SplitTileSize(layout, destination.Size());
    if (size.isEmpty())
        return;
    // The source is scaled before any tile is drawn, so the tiles do not show up inside each other
    // when both frames are one.
    const ConstFrame tile = ScaledTile(source, size, true);
    for (const QPoint position : SplitPositions(layout, destination.Size(), size))
        PutTile(destination, tile, position.x(), position.y());
}

void CPreviewFrameEffects::FourColour(Frame destination, ConstFrame source)
{
    const int variant = m_parameters.colourVariant.Clamped();
    const int width = destination.width;
    const int height = destination.height;
    if (variant == 9) {
        // An odd width or height leaves the last column or row as it was.
        const QSize half(width / 2, height / 2);
        if (half.isEmpty())
            return;
        const ConstFrame tile = ScaledTile(source, half, false);
        // Bottom left red, bottom right green, top left blue and green, top right blue and red.
        constexpr std::array<std::array<bool, 3>, 4> kKept{
            {{false, false, true}, {false, true, false}, {true, true, false}, {true, false, true}}};
        for (int quarter = 0; quarter < 4; ++quarter) {
            const int x0 = quarter % 2 * half.width();
            const int y0 = quarter / 2 * half.height();
            for (int y = 0; y < half.height(); ++y) {
                const Pixel* in = PixelAt(tile, 0, y);
                Pixel* out = PixelAt(destination, x0, y0 + y);
                for (int x = 0; x < half.width(); ++x)
                    for (size_t c = 0; c < 3; ++c)
                        out[x][c] = kKept[size_t(quarter)][c] ? in[x][c] : 0;
            }
        }
        return;
    }
    // At least 1, because frames under 4 pixels across would otherwise divide by zero below.
    const int quarterWidth = std::max(width / 4, 1);
    const int quarterHeight = std::max(height / 4, 1);
    for (int y = 0; y < height; ++y) {
        const Pixel* in = PixelAt(source, 0, y);
        Pixel* out = PixelAt(destination, 0, y);
        for (int x = 0; x < width; ++x) {
            // Each result depends on its own pixel alone, and that is copied first, so this works
            // in place.
            const Pixel pixel = in[x];
            const int b = pixel[0];
            const int g = pixel[1];
            const int r = pixel[2];
            std::array<int, 3> result{b, g, r};
            // Variants 0 to 2 each keep one channel and ramp the other two up, from 0 at the left
            // or bottom edge to nearly full at the opposite one.
            if (variant == 0) {
                result = {b * x / width, g * y / height, r};
            } else if (variant == 1) {
                result = {b * x / width, g, r * y / height};
            } else if (variant == 2) {
                result = {b, g * x / width, r * y / height};
            } else {
                // The cap takes in the columns left over by the division: at a width of 642 a
                // quarter is 160, and column 640 would land in a fifth one.
                const int quarter = variant == 8 ? std::min(y / quarterHeight, 3) : std::min(x / quarterWidth, 3);
                const int t = x % quarterWidth;
                const int u = quarterWidth - t;
                // Variants 3 to 7 use tables 0 to 4 across the columns. Variant 8 uses table 4
                // again but picks the quarter by row; that table has no ramps, so t and u play no
                // part there.
                const auto& masks = kQuarterMasks[size_t(variant == 8 ? 4 : variant - 3)][size_t(quarter)];
                for (size_t c = 0; c < 3; ++c) {
                    const int value = pixel[c];
                    const uint8_t mask = masks[c];
                    result[c] = mask == 0   ? 0
                                : mask == 1 ? value
                                : mask == 2 ? value * t / quarterWidth
                                            : value * u / quarterWidth;
                }
            }
            for (size_t c = 0; c < 3; ++c)
                out[x][c] = uint8_t(result[c]);
        }
    }
}

void CPreviewFrameEffects::BlendLogo(Frame frame) const
{
    // The strength is a divisor below, so 0 must not get through, and a larger value makes the
    // logo fainter.
    if (m_logoStrength <= 0)
        return;
    const Corner corner = Product().Camera.logoPosition;
    const bool right = corner == Corner::TopRight || corner == Corner::BottomRight;
    const bool top = corner == Corner::TopLeft || corner == Corner::TopRight;
    const int x0 = right ? frame.width - m_logoSize.width() : 0;
    // Rows count from the bottom, so a logo at the top is the one that needs an offset.
    const int y0 = top ? frame.height - m_logoSize.height() : 0;
    // A logo higher than the frame has a negative y0; starting at -y0 skips the rows that fall
    // outside. The columns work the same way.
    for (int y = std::max(0, -y0); y < m_logoSize.height() && y0 + y < frame.height; ++y) {
        const uint8_t* logo = &m_logo[size_t(y) * size_t(m_logoSize.width()) * 4];
        for (int x = std::max(0, -x0); x < m_logoSize.width() && x0 + x < frame.width; ++x) {
            Pixel& pixel = *PixelAt(frame, x0 + x, y0 + y);
            for (size_t c = 0; c < 3; ++c) {
                // With a strength of 2, a logo byte of 200 adds (200 - 128) / 2 = 36 and one of 28
                // takes away 50; the clamp stops the sum from wrapping round.
                const int v = logo[size_t(x) * 4 + c];
                if (v != kNeutralLogo)
                    pixel[c] = uint8_t(std::clamp(pixel[c] + (v - kNeutralLogo) / m_logoStrength, 0, 255));
            }
        }
    }
}
