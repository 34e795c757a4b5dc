#include "filters/product/sources/SlideTransitions.h"

#include "content/frames/Drawing.h"
#include "content/frames/Scaling.h"
#include "platform/base/Paths.h"

#include <QImage>

#include <cmath>
#include <numbers>

namespace {

/// Blue with R 62, G 139, B 255.
constexpr uint32_t kBackground = 0x003E8BFF;
constexpr uint8_t kBackgroundBlue = 255;
constexpr uint8_t kBackgroundGreen = 139;
constexpr uint8_t kBackgroundRed = 62;
constexpr int kBilinear = 1;
constexpr int kCarousel = 11;
constexpr int kPushAcross = 14;
constexpr int kPushUp = 15;
constexpr int kFlyIn = 27;
constexpr int kLightBandLowering = 32;
constexpr float kOneThird = 1.0f / 3;
constexpr float kFiveSixths = 0.8333333f;
constexpr float kSevenTwelfths = 0.5833333f;

float Radians(double degrees)
{
    return float(degrees * std::numbers::pi / 180);
}

/// Edge L (corners 0 and 2) and edge R (corners 1 and 3), each by its x and half-height.
QuadCorners Vertical(float left, float leftHalf, float right, float rightHalf)
{
    return {{left, right, left, right}, {-leftHalf, -rightHalf, leftHalf, rightHalf}};
}

/// Edge B (corners 0 and 1) and edge T (corners 2 and 3), each by its y and half-width.
QuadCorners Horizontal(float bottom, float bottomHalf, float top, float topHalf)
{
    return {{-bottomHalf, bottomHalf, -topHalf, topHalf}, {bottom, bottom, top, top}};
}

TransitionStep Whole(SlidePicture picture, QuadCorners corners)
{
    return {.picture = picture, .corners = corners};
}

TransitionStep Strip(SlidePicture picture, QuadCorners corners, float from, float to)
{
    return {.picture = picture, .corners = corners, .columns = std::pair(from, to)};
}

constexpr auto P = SlidePicture::Previous;
constexpr auto N = SlidePicture::Incoming;

std::vector<TransitionStep> FlipAcross(float x)
{
    const float c50 = std::cos(Radians(50));
    const float g = x < 0.5f ? (1 - 2 * x) * Radians(50) : (2 * x - 1) * Radians(50);
    const float l = std::cos(g) / c50;
    const float k = 2 * (std::cos(g) - c50) / c50;
    const float half = std::max(std::sin(Radians(1)), std::sin(g)) / std::sin(Radians(50));
    if (x < 0.5f)
        return {Whole(P, Horizontal(-half, l + k, half, l - k))};
    return {Whole(N, Horizontal(-half, l - k, half, l + k))};
}

std::vector<TransitionStep> FlipAround(float x)
{
    const float s50 = std::sin(Radians(50));
    const float d = (1 - 2 * x) * 40;
    const float r = x < 0.5f ? Radians(90 - d) : Radians(90 + d);
    const float w = std::max(std::sin(Radians(1)), std::cos(r)) / std::cos(Radians(50));
    const float s = std::sin(r) / s50;
    const float k = 2 * (std::sin(r) - s50) / s50;
    if (x < 0.5f)
        return {Whole(P, Vertical(-w, s + k, w, s - k))};
    return {Whole(N, Vertical(-w, s - k, w, s + k))};
}

std::vector<TransitionStep> Blinds(float x)
{
    std::vector<TransitionStep> steps;
    for (int h = 0; h < 2; ++h) {
        const float from = float(h) / 2;
        const float to = from + 0.5f;
        const float edge = float(h);
        steps.push_back(Strip(P, Vertical(edge - 1 + x, 1, edge, 1 - x / 3), from, to));
        steps.push_back(Strip(N, Vertical(edge - 1, 1 - (1 - x) / 3, edge - 1 + x, 1), from, to));
    }
    return steps;
}

std::vector<TransitionStep> HalfSizeReveal(float x)
{
    QuadCorners parked = Vertical(0, 0.5f, 1, 0.5f);
    if (x > 0.75f) {
        const float q = 4 * (x - 0.75f);
        parked = Vertical(-q, 0.5f + q / 2, 1, 0.5f + q / 2);
    }
    return {Whole(N, parked), Whole(P, Vertical(2 * x - 1, 1, 1 + x, 1))};
}

std::vector<TransitionStep> Doors(float x)
{
    const float c = std::max(x, 0.1f);
    return {Whole(N, Vertical(-c, c, c, c)), Strip(P, Vertical(-1 - x / 2, 1, -x, 1 - x / 3), 0, 0.5f),
            Strip(P, Vertical(x, 1 - x / 3, 1 + x / 2, 1), 0.5f, 1)};
}

/// The two pictures pass each other: the one behind first until halfway, then the other.
std::vector<TransitionStep> Passing(float x, QuadCorners previous, QuadCorners incoming)
{
    if (x < 0.5f)
        return {Whole(N, incoming), Whole(P, previous)};
    return {Whole(P, previous), Whole(N, incoming)};
}

std::vector<TransitionStep> Recede(float x)
{
    QuadCorners previous;
    if (x < 0.5f) {
        previous = Vertical(2 * x - 1, 1 - x / 3, 1 + x, 1);
    } else {
        const float d = 2 * x - 1;
        previous = Vertical(-d / 4, kFiveSixths - kSevenTwelfths * d, 1.5f - 1.25f * d, 1 - 0.75f * d);
    }
    const float e = 1 - x;
    QuadCorners incoming;
    if (e >= 0.5f) {
        const float d = 2 * e - 1;
        incoming = Vertical(1.25f * d - 1.5f, 1 - 0.75f * d, d / 4, kFiveSixths - kSevenTwelfths * d);
    } else {
        incoming = Vertical(-1 - e, 1, 1 - 2 * e, 1 - e / 3);
    }
    return Passing(x, previous, incoming);
}

std::vector<TransitionStep> SlantedPanels(float x)
{
    QuadCorners previous;
    QuadCorners incoming;
    if (x < 0.5f) {
        const float d = 2 * x;
        previous = Vertical(1.025f * d - 1, 1 - 0.65f * d, 1 - 0.05f * d, 1 - 0.55f * d);
        incoming = Vertical(-0.95f, 0.45f, -0.025f, 0.35f);
    } else {
        const float d = 2 * x - 1;
        previous = Vertical(0.025f, 0.35f, 0.95f, 0.45f);
        incoming = Vertical(-0.95f - 0.05f * d, 0.45f + 0.55f * d, 1.025f * d - 0.025f, 0.35f + 0.65f * d);
    }
    return Passing(x, previous, incoming);
}

std::vector<TransitionStep> PageTurn(float x)
{
    QuadCorners previous;
    if (x < 0.5f) {
        previous = Vertical(-1, 1, 1 - 2 * x, 1 - x / 3);
    } else {
        const float d = 2 * x - 1;
        previous = Vertical(-1 - d / 4, 1 + d / 6, -d, kFiveSixths + d / 6);
    }
    const float e = 1 - x;
    QuadCorners incoming;
    if (e >= 0.5f) {
        const float d = 2 * e - 1;
        incoming = Vertical(d, kFiveSixths + d / 6, 1 + d / 4, 1 + d / 6);
    } else {
        incoming = Vertical(2 * e - 1, 1 - e / 3, 1, 1);
    }
    return Passing(x, previous, incoming);
}

std::vector<TransitionStep> DropAndStand(float x)
{
    QuadCorners incoming;
    if (x < 0.5f) {
        const float d = 2 * x;
        incoming = Horizontal(kOneThird - 4 * d / 3, 0.75f + d / 4, 1 - d, 0.5f + d / 4);
    } else {
        const float d = 2 * x - 1;
        incoming = Horizontal(-1, 1, d, 0.75f + d / 4);
    }
    return {Whole(P, QuadCorners::Whole()), Whole(N, incoming)};
}

std::vector<TransitionStep> FlyIn(float x, const QuadCorners& start)
{
    const float s = x >= 1 ? 1 : std::sin(x * std::numbers::pi_v<float> / 2);
    const QuadCorners identity = QuadCorners::Whole();
    QuadCorners corners;
    for (size_t i = 0; i < 4; ++i) {
        corners.x[i] = start.x[i] + s * (identity.x[i] - start.x[i]);
        corners.y[i] = start.y[i] + s * (identity.y[i] - start.y[i]);
    }
    return {Whole(P, identity), Whole(N, corners)};
}

/// Five panels on a ring turn by one place, then the centre one grows to fill the frame.
std::vector<TransitionStep> Carousel(float x)
{
    const float c50 = std::cos(Radians(50));
    const float s50 = std::sin(Radians(50));
    const float w = 2 * c50;
    const float s = 2 * s50;
    const float s1 = std::sin(Radians(1));
    constexpr float kStep = 0.2908881953158904f;
    const bool growing = x >= 0.75f;
    const float a = growing ? 1 : x / 0.75f;
    const float q = growing ? 4 * (x - 0.75f) : 0;

    std::vector<TransitionStep> steps;
    TransitionStep centre;
    for (int i = 0; i < 5; ++i) {
        TransitionStep step{.picture = SlidePicture::Ring, .ringSlot = i};
        if (i <= 2) {
            const float theta = std::numbers::pi_v<float> - (float(i) + a) * kStep;
            const float g = std::cos(theta);
            const float d = std::max(std::sin(theta), s1);
            const float f = 2 * d * w / s;
            const float span =
                i < 2 ? std::min(f, std::cos(theta - kStep) - g) : std::min(w, std::cos(Radians(130)) - g + w * a);
            const float shrink = i < 2 ? 1 : 1 - a;
            const float e = span * (2 * d / 8) / f * shrink;
            step.corners = Vertical(g, d, g + span, d - e);
            step.depth = f;
            step.mode = 1;
        } else {
            const float theta = Radians(50) - (float(i - 3) + a) * kStep;
            const float g = std::cos(theta);
            const float c = std::max(std::sin(theta), s1);
            const float e2 = 2 * c * w / s;
            const float span = i == 3 ? std::min(w, w * (1 - a) + g - c50) : std::min(e2, g - std::cos(theta + kStep));
            const float shrink = i == 3 ? a : 1;
            const float e = span * (2 * c / 8) / e2 * shrink;
            step.corners = Vertical(g - span, c - e, g, c);
            step.depth = e2;
            step.mode = 0;
        }
        if (i == 2)
            centre = step;
        else
            steps.push_back(step);
    }
    if (growing) {
        const QuadCorners identity = QuadCorners::Whole();
        for (size_t k = 0; k < 4; ++k) {
            centre.corners.x[k] += q * (identity.x[k] - centre.corners.x[k]);
            centre.corners.y[k] += q * (identity.y[k] - centre.corners.y[k]);
        }
        centre.depth = 0;
    }
    if (centre.depth <= 0)
        centre.mode = -1;
    steps.push_back(centre);
    return steps;
}

} // namespace

QuadCorners DrawFlyInStart(RandomGenerator& random)
{
    static constexpr std::array<QuadCorners, 5> kPoses = {{
        {{1.5f, 0, -1.5f, 0}, {0, -1.5f, 0, 1.5f}},
        {{0.5f, 0, -0.5f, 0}, {0, -0.5f, 0, 0.5f}},
        {{-1, 0.1f, -0.1f, 1}, {-1, 0, 0, 1}},
        {{-0.25f, 0.25f, -0.25f, 0.25f}, {-1, -0.75f, 1, 0.75f}},
        {{0, 0.5f, -0.5f, 0}, {-0.5f, 0, 0, 0.5f}},
    }};
    const int variant = random.Next() % 6;
    if (variant < int(kPoses.size()))
        return kPoses[size_t(variant)];
    // Each corner somewhere in its own quadrant.
    const QuadCorners identity = QuadCorners::Whole();
    QuadCorners start;
    const auto draw = [&](float& value, float towards) {
        const float r = float(random.Next() % 75) / 100;
        value = towards < 0 ? 2 * (r - 1) : 2 * (1 - r);
    };
    for (const size_t corner : {2, 3, 0, 1}) {
        draw(start.x[corner], identity.x[corner]);
        draw(start.y[corner], identity.y[corner]);
    }
    return start;
}

std::vector<TransitionStep> PlanTransition(int id, float x, const QuadCorners& flyInStart)
{
    x = std::clamp(x, 0.0f, 1.0f);
    switch (id) {
    case kCarousel:
        return Carousel(x);
    case 12:
        return FlipAcross(x);
    case 13:
        return FlipAround(x);
    case 16:
        return {Whole(P, Vertical(-1 - x / 2, 1, 1 - 2 * x, 1)), Whole(N, Vertical(1 - 2 * x, 1, 1.5f - x / 2, 1))};
    case 17:
        return {Whole(P, Horizontal(-1 - x / 2, 1, 1 - 2 * x, 1)), Whole(N, Horizontal(1 - 2 * x, 1, 1.5f - x / 2, 1))};
    case 18:
        return {Whole(P, Vertical(-1, 1 - x / 3, 1 - 2 * x, 1)), Whole(N, Vertical(1 - 2 * x, 1, 1, 1 - (1 - x) / 3))};
    case 19:
        return Blinds(x);
    case 20:
        return {Whole(N, Horizontal(1 - 2 * x, 1 - (1 - x) / 2, 1.25f - x / 4, 1)),
                Whole(P, Horizontal(2 * x - 1, 1 + x / 2, 1 + x / 4, 1))};
    case 21:
        return HalfSizeReveal(x);
    case 22:
        return Doors(x);
    case 23:
        return Recede(x);
    case 24:
        return SlantedPanels(x);
    case 25:
        return PageTurn(x);
    case 26:
        return DropAndStand(x);
    case kFlyIn:
        return FlyIn(x, flyInStart);
    default:
        return {};
    }
}

LightBand LoadLightBand(int width)
{
    QImage band(FindDataFile(QStringLiteral("Sys/LightBand.png")));
    if (band.isNull() || band.width() <= 0 || width <= 0)
        return {};
    band = band.scaledToWidth(width, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32).mirrored();
    if (band.isNull())
        return {};
    LightBand result{Bytes(size_t(band.width()) * size_t(band.height()) * 4), band.size()};
    for (int y = 0; y < band.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(band.constScanLine(y));
        uint8_t* out = result.pixels.data() + size_t(y) * size_t(band.width()) * 4;
        for (int x = 0; x < band.width(); ++x, out += 4) {
            out[0] = uint8_t(std::max(qBlue(row[x]) - kLightBandLowering, 0));
            out[1] = uint8_t(std::max(qGreen(row[x]) - kLightBandLowering, 0));
            out[2] = uint8_t(std::max(qRed(row[x]) - kLightBandLowering, 0));
            out[3] = 255;
        }
    }
    return result;
}

SlideTransitionDrawer::SlideTransitionDrawer(QSize size, float speed) : m_size(size), m_speed(std::max(speed, 1.0f)) {}

void SlideTransitionDrawer::Begin(int id, ConstFrame previous, RandomGenerator& random)
{
    m_id = id;
    m_done = false;
    if (id == kCarousel) {
        std::rotate(m_ring.rbegin(), m_ring.rbegin() + 1, m_ring.rend());
        m_ring[0].clear();
    }
    if (id == kFlyIn)
        m_flyInStart = DrawFlyInStart(random);
    m_previous.clear();
    if (!IsDrawnTransition(id) || !previous.pixels || previous.Size() != m_size)
        return;
    if (id == 24) {
        MakeReflection(m_previous, previous);
        return;
    }
    m_previous.resize(size_t(m_size.width()) * size_t(m_size.height()) * 4);
    const ConstPlane rows = previous.Rows();
    for (int y = 0; y < m_size.height(); ++y)
        std::copy_n(rows.Row(y), m_size.width() * 4, m_previous.data() + size_t(y) * size_t(m_size.width()) * 4);
}

std::optional<ConstFrame> SlideTransitionDrawer::Draw(float progress, ConstFrame current)
{
    if (!IsDrawnTransition(m_id) || current.Size() != m_size)
        return std::nullopt;
    if (m_bitmap.empty())
        m_bitmap.assign(size_t(m_size.width()) * size_t(m_size.height()) * 4, 0);
    const ConstFrame bitmap = Frame::Packed(m_bitmap.data(), m_size);
    // Every transition ends on the incoming picture itself, even those whose last drawing stands it on a floor.
    if (m_done)
        return std::nullopt;

    if (m_id == kPushAcross || m_id == kPushUp) {
        const float b = std::sin(progress * std::numbers::pi_v<float> / 2) * m_speed;
        m_done = b >= 1;
        if (m_done)
            return std::nullopt;
        PushRows(current, std::clamp(b, 0.0f, 1.0f), m_id == kPushUp);
        return bitmap;
    }

    const float x = progress * m_speed;
    m_done = x >= 1;
    if (m_done)
        return std::nullopt;
    if (m_id == kCarousel)
        RefreshRing(current);
    else if (m_id == 24)
        MakeReflection(m_incoming, current);
    else
        m_incoming.assign(current.pixels, current.pixels + size_t(current.pitch) * size_t(m_size.height()));
    if (!m_canvas.IsSetUp()) {
        const int stride = m_size.width() * 4;
        m_canvas.Setup(kBilinear, kBackground, m_bitmap.data(), stride, m_size.width(), m_size.height(), stride,
                       m_size.width(), m_size.height());
    }
    m_canvas.Clear();
    DrawSteps(PlanTransition(m_id, x, m_flyInStart));
    if (m_id == kCarousel && x <= 1)
        DrawLightBand(std::clamp(x, 0.0f, 1.0f));
    return bitmap;
}

const uint8_t* SlideTransitionDrawer::PictureOf(const TransitionStep& step) const
{
    switch (step.picture) {
    case SlidePicture::Previous:
        return m_previous.empty() ? nullptr : m_previous.data();
    case SlidePicture::Incoming:
        return m_incoming.data();
    case SlidePicture::Ring:
        // The centre panel is the one that fills the frame at the end: it holds the incoming picture.
        if (step.ringSlot == 2)
            return m_ring[0].data();
        return m_ring[size_t(step.ringSlot)].empty() ? nullptr : m_ring[size_t(step.ringSlot)].data();
    }
    return nullptr;
}

void SlideTransitionDrawer::DrawSteps(const std::vector<TransitionStep>& steps)
{
    const float width = float(m_size.width());
    for (const TransitionStep& step : steps) {
        const uint8_t* picture = PictureOf(step);
        if (!picture)
            continue;
        if (step.columns) {
            const int first = int(step.columns->first * width);
            const int last = int(step.columns->second * width);
            m_canvas.CopyStrip(first, last - first, step.corners.x.data(), step.corners.y.data(), picture);
        } else {
            m_canvas.WipeStep(step.mode, step.depth, step.corners.x.data(), step.corners.y.data(), picture);
        }
    }
}

void SlideTransitionDrawer::PushRows(ConstFrame incoming, float b, bool upwards)
{
    const int width = m_size.width();
    const int height = m_size.height();
    const size_t rowBytes = size_t(width) * 4;
    const ConstPlane newRows = incoming.Rows();
    if (upwards) {
        const int entered = int(b * float(height));
        for (int y = 0; y < height; ++y) {
            uint8_t* out = m_bitmap.data() + size_t(y) * rowBytes;
            if (y < entered)
                std::copy_n(newRows.Row(height - entered + y), rowBytes, out);
            else if (!m_previous.empty())
                std::copy_n(m_previous.data() + size_t(y - entered) * rowBytes, rowBytes, out);
        }
        return;
    }
    const int entered = int(b * float(width));
    for (int y = 0; y < height; ++y) {
        uint8_t* out = m_bitmap.data() + size_t(y) * rowBytes;
        std::copy_n(newRows.Row(y) + size_t(width - entered) * 4, size_t(entered) * 4, out);
        if (!m_previous.empty())
            std::copy_n(m_previous.data() + size_t(y) * rowBytes, size_t(width - entered) * 4, out + entered * 4);
    }
}

void SlideTransitionDrawer::RefreshRing(ConstFrame current)
{
    MakeReflection(m_ring[0], current);
    for (Bytes& slot : m_ring)
        if (slot.empty())
            slot = m_ring[0];
}

void SlideTransitionDrawer::MakeReflection(Bytes& target, ConstFrame picture) const
{
    const int width = m_size.width();
    const int height = m_size.height();
    const int q = height / 4;
    target.assign(size_t(width) * size_t(height) * 4, 0);
    const Frame frame = Frame::Packed(target.data(), m_size);
    if (height - q > 0)
        ScaleBilinear({frame.Row(q), width, height - q, frame.pitch}, picture);
    for (int i = 0; q > 0 && i < q; ++i) {
        const int b = q - i;
        const uint8_t* source = frame.Row(q + i);
        uint8_t* out = frame.Row(q - 1 - i);
        for (int x = 0; x < width; ++x, source += 4, out += 4) {
            out[0] = uint8_t((b * source[0] / 2 + kBackgroundBlue * i) / q);
            out[1] = uint8_t((b * source[1] / 2 + kBackgroundGreen * i) / q);
            out[2] = uint8_t((b * source[2] / 2 + kBackgroundRed * i) / q);
        }
    }
}

void SlideTransitionDrawer::DrawLightBand(float x)
{
    if (!m_lightBand) {
        LightBand band = LoadLightBand(m_size.width());
        m_lightBandSize = band.size;
        m_lightBand = std::move(band.pixels);
    }
    if (m_lightBand->empty())
        return;
    const ConstFrame band = Frame::Packed(m_lightBand->data(), m_lightBandSize);
    const QPoint position(int((2 * x - 1) * float(m_size.width())), m_size.height() - m_lightBandSize.height());
    BlendFrameRect(Bitmap(), position, band, QRect(QPoint(), m_lightBandSize));
}
