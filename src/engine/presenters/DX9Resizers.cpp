// The drawing operations of the Direct3D-9 presenters: the resizers, the shader chain's copy, the blended overlays
// and the statistics.

#include "engine/presenters/DX9AllocatorPresenter.h"

#include "platform/base/Paths.h"
#include "platform/shaders/PixelShaderCompiler.h"
#include "util/GuidText.h"

#include <QFile>
#include <QPainter>

namespace DSObjects {
namespace {

constexpr char kResizerSource[] = "/shaders/resizer.hlsl";
// The shader source holds this token where the bicubic parameter belongs; PrepareResizerShaders
// puts the number there before compiling.
constexpr char kParameterToken[] = "_The_Value_Of_A_Is_Set_Here_";
// The order gives the index in m_resizerShaders: 0 for bilinear, 1 for bicubic in one pass, 2 for
// both passes of the two-pass bicubic.
constexpr const char* kResizerEntries[] = {"main_bilinear", "main_bicubic1pass", "main_bicubic2pass"};
constexpr int kLeastIntermediateWidth = 2048;
constexpr int kMaxTextureWidth = 8192;
/// Keeps the taps inside their texels when sampled at the nearest one.
constexpr float kTapShare = 0.98f;

/// The corners of `corners` as vertices: rhw = 1 / z.
gfx::Corners Transformed(const std::array<Vector3, 4>& corners)
{
    // A depth of zero is taken as 0.5, so the division stays finite and rhw becomes 2, the values
    // that the flat quads in this file use.
    gfx::Corners vertices;
    for (size_t i = 0; i < 4; ++i) {
        const float z = corners[i].z != 0 ? corners[i].z : 0.5f;
        vertices[i].x = corners[i].x;
        vertices[i].y = corners[i].y;
        vertices[i].z = z;
        vertices[i].rhw = 1 / z;
    }
    return vertices;
}

/// 0 or 1 for each corner: left or right, top or bottom.
constexpr std::array<std::array<float, 2>, 4> kUnit{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};

/// Half a pixel off the places, half a tap step off the taps, and half a texel off the texel position.
void OffsetQuadHalfPixel(gfx::Corners& vertices, float stepX, float stepY, int taps, int texelPosition)
{
    // With a tap step of 0.01 each tap moves back by 0.005, so that a pair laid out from a point
    // onwards comes to lie evenly about it. The texel position moves by half a texel: the centre
    // of texel 3, at 3.5, reads 3.0, and the fraction tells how far a pixel is from a centre.
    // `texelPosition` must not be below `taps`, or its set would be shifted twice.
    for (gfx::Vertex& vertex : vertices) {
        vertex.x -= 0.5f;
        vertex.y -= 0.5f;
        for (int tap = 0; tap < taps; ++tap) {
            vertex.coordinates[size_t(tap)][0] -= stepX / 2;
            vertex.coordinates[size_t(tap)][1] -= stepY / 2;
        }
        vertex.coordinates[size_t(texelPosition)][0] -= 0.5f;
        vertex.coordinates[size_t(texelPosition)][1] -= 0.5f;
    }
}

} // namespace

// The value of `a` is compiled into the shaders, so a new value means compiling all three again.
// For zero the first shader is enough. The resizers that use a shader return E_FAIL while theirs
// is missing, so this has to come before them.
HRESULT CDX9AllocatorPresenter::PrepareResizerShaders(float a)
{
    if (m_resizerShaders[0] && m_bicubicA == 0 && a == 0)
        return S_OK;
    if (m_resizerShaders[1] && m_resizerShaders[2] && a == m_bicubicA && m_intermediate)
        return S_OK;
    // A failed compilation is not tried again at every frame.
    if (m_resizersTried && a == m_bicubicA)
        return E_FAIL;
    // Set before the work, so that a missing compiler or source file counts as a try too. Only
    // another value of `a` gets past the check above.
    m_resizersTried = true;
    m_bicubicA = a;
    m_intermediate.reset();
    // The old shaders carry the old value. After a failure halfway the remaining entries stay
    // null, which the resizers check for.
    m_resizerShaders = {};
    if (!m_compiler)
        return E_FAIL;

    QFile file(ShippedDataFolder() + kResizerSource);
    if (!file.open(QIODevice::ReadOnly))
        return E_FAIL;
    QByteArray source = file.readAll();
    // The parentheses keep a negative number one operand wherever the token stands: -0.75 becomes
    // "(-0.750000)".
    source.replace(kParameterToken, QString::asprintf("(%f)", double(a)).toLatin1());
    for (size_t i = 0; i < std::size(kResizerEntries); ++i) {
        PixelShaderCode code;
        RETURN_IF_FAILED(m_compiler->CompileShader(std::string_view(source.constData(), size_t(source.size())),
                                                   kResizerEntries[i], "ps_3_0", 0, &code, nullptr, nullptr));
        m_resizerShaders[i] = gfx::MakeCornerProgram(code.fragment);
        if (!m_resizerShaders[i])
            return E_FAIL;
    }
    return S_OK;
}

// Draws onto whatever target the context has, so the caller sets it first. The quad has the
// texture's own size: for a width of 720, x runs from -0.5 to 719.5, which puts each pixel on a
// texel's centre, where the linear filter mixes in no neighbour.
HRESULT CDX9AllocatorPresenter::CopyTextureToTarget(gfx::Context& context, const gfx::Texture& texture,
                                                    const gfx::Program& shader)
{
    const QSize size = texture.Size();
    if (size.isEmpty())
        return E_FAIL;
    const float w = float(size.width());
    const float h = float(size.height());
    gfx::Corners vertices;
    const std::array<std::array<float, 2>, 4> places{
        {{-0.5f, -0.5f}, {w - 0.5f, -0.5f}, {-0.5f, h - 0.5f}, {w - 0.5f, h - 0.5f}}};
    for (size_t i = 0; i < 4; ++i)
        vertices[i] = {places[i][0], places[i][1], 0.5f, 2, {{kUnit[i]}}};
    const gfx::Texture* textures[] = {&texture};
    context.DrawCorners(&shader, textures, vertices, gfx::Filter::Linear, gfx::Blend::Opaque);
    return context.Check();
}

// The corners must come in the order of kUnit: top left, top right, bottom left, bottom right. The
// target is the one already set.
HRESULT CDX9AllocatorPresenter::ResizeTextureSimple(gfx::Context& context, const gfx::Texture& texture,
                                                    const std::array<Vector3, 4>& corners, gfx::Filter filter)
{
    if (texture.Size().isEmpty())
        return E_FAIL;
    gfx::Corners vertices = Transformed(corners);
    for (size_t i = 0; i < 4; ++i) {
        vertices[i].x -= 0.5f;
        vertices[i].y -= 0.5f;
        vertices[i].coordinates[0] = kUnit[i];
    }
    // At its own size, upright, every pixel falls on a texel's centre, where both filters give the texel; the nearest
    // one costs a software renderer a quarter of the reads.
    const QSize size = texture.Size();
    // The place matters as much as the size: 640 texels drawn from x = 100 to 740 qualify, but
    // from 100.5 to 740.5 the pixels fall between texels and need the caller's filter.
    const bool oneToOne = corners[0].z == corners[3].z && corners[0].y == corners[1].y &&
                          corners[0].x == corners[2].x && corners[1].x - corners[0].x == float(size.width()) &&
                          corners[2].y - corners[0].y == float(size.height()) &&
                          corners[0].x == std::floor(corners[0].x) && corners[0].y == std::floor(corners[0].y);
    const gfx::Texture* textures[] = {&texture};
    context.DrawCorners(nullptr, textures, vertices, oneToOne ? gfx::Filter::Point : filter, gfx::Blend::Opaque);
    return context.Check();
}

// The shader gets the same texture four times, read at the nearest texel, and a fifth set of
// coordinates with the position in texels.
HRESULT CDX9AllocatorPresenter::ResizeTextureBilinearShader(gfx::Context& context, const gfx::Texture& texture,
                                                            const std::array<Vector3, 4>& corners)
{
    const QSize size = texture.Size();
    if (size.isEmpty() || !m_resizerShaders[0])
        return E_FAIL;
    const float w = float(size.width());
    const float h = float(size.height());
    const float sx = kTapShare / w;
    const float sy = kTapShare / h;
    gfx::Corners vertices = Transformed(corners);
    for (size_t i = 0; i < 4; ++i) {
        const auto [u, v] = kUnit[i];
        // For a width of 100 the step is 0.0098, so after the offset the two taps of a row lie
        // 0.0049 to either side of the point. Being slightly less than a texel apart, they do not
        // skip one.
        vertices[i].coordinates = {{{u, v}, {u + sx, v}, {u, v + sy}, {u + sx, v + sy}, {u * w, v * h}}};
    }
    OffsetQuadHalfPixel(vertices, sx, sy, 4, 4);
    const gfx::Texture* textures[] = {&texture, &texture, &texture, &texture};
    context.DrawCorners(m_resizerShaders[0].get(), textures, vertices, gfx::Filter::Point, gfx::Blend::Opaque);
    return context.Check();
}

// Only one tap has coordinates here, and the texel steps go in as constants. Nothing depends on
// the quad being upright, which is why the two-pass resizer falls back on this one.
HRESULT CDX9AllocatorPresenter::ResizeTextureBicubicOnePass(gfx::Context& context, const gfx::Texture& texture,
                                                            const std::array<Vector3, 4>& corners)
{
    const QSize size = texture.Size();
    if (size.isEmpty() || !m_resizerShaders[1])
        return E_FAIL;
    const float w = float(size.width());
    const float h = float(size.height());
    gfx::Corners vertices = Transformed(corners);
    for (size_t i = 0; i < 4; ++i) {
        const auto [u, v] = kUnit[i];
        vertices[i].coordinates[0] = {u, v};
        vertices[i].coordinates[1] = {u * w, v * h};
    }
    OffsetQuadHalfPixel(vertices, kTapShare / w, kTapShare / h, 1, 1);
    // The texture's size, the size of a texel, then one step to the right and one step down. For
    // 1280 x 720 the step to the right is 1/1280 and the step down 1/720.
    const std::array<std::array<float, 4>, 4> constants{
        {{w, h, 0, 0}, {1 / w, 1 / h, 0, 0}, {1 / w, 0, 0, 0}, {0, 1 / h, 0, 0}}};
    context.SetConstants(constants);
    const gfx::Texture* textures[] = {&texture};
    context.DrawCorners(m_resizerShaders[1].get(), textures, vertices, gfx::Filter::Point, gfx::Blend::Opaque);
    return context.Check();
}

// Scales the width into m_intermediate at the texture's own height, then the height onto the back
// buffer, so that each pass needs four taps along one direction. When both passes run, the back
// buffer is left as the target; a fallback to one pass draws onto the target that the caller set.
HRESULT CDX9AllocatorPresenter::ResizeTextureBicubicTwoPass(gfx::Context& context, const gfx::Texture& texture,
                                                            const std::array<Vector3, 4>& corners)
{
    const QSize size = texture.Size();
    if (size.isEmpty() || !m_resizerShaders[2])
        return E_FAIL;
    // Splitting the work into across and down holds only for an upright rectangle at one depth; a
    // turned or tilted quad mixes the two directions.
    const bool upright = corners[0].z == corners[1].z && corners[0].z == corners[2].z && corners[0].z == corners[3].z &&
                         corners[0].y == corners[1].y && corners[2].y == corners[3].y && corners[0].x == corners[2].x &&
                         corners[1].x == corners[3].x;
    if (!upright)
        return ResizeTextureBicubicOnePass(context, texture, corners);
    const float w = float(size.width());
    const float h = float(size.height());
    const int dw = int(corners[1].x - corners[0].x);
    if (!m_intermediate && m_bicubicA != 0) {
        // At least as wide as a screen, so that a new window size rarely needs a new one.
        auto intermediate = std::make_unique<gfx::Texture>();
        // A screen 1920 wide gets 2048, one of 3840 gets 3840, and one of 10000 is held to 8192.
        const int width = std::min(std::max(m_screen.size.width(), kLeastIntermediateWidth), kMaxTextureWidth);
        if (Succeeded(context.MakeSurface(*intermediate, QSize(width, size.height()))))
            m_intermediate = std::move(intermediate);
    }
    // A surface that could not be made, or is too small for this picture, is no error: the
    // one-pass shader draws instead. The same goes for a mirrored quad, whose `dw` is negative,
    // and for one narrower than a pixel.
    if (!m_intermediate || m_intermediate->Size().width() < dw || m_intermediate->Size().height() < size.height() ||
        dw <= 0)
        return ResizeTextureBicubicOnePass(context, texture, corners);

    // Across, into the intermediate texture.
    const float tw = float(m_intermediate->Size().width());
    const float th = float(m_intermediate->Size().height());
    const float sx = kTapShare / w;
    gfx::Corners across;
    for (size_t i = 0; i < 4; ++i) {
        const auto [u, v] = kUnit[i];
        // Rows map one to one in this pass; only x is scaled, from the texture's width to `dw`
        // pixels.
        across[i].x = u * float(dw);
        across[i].y = v * h;
        across[i].z = 0.5f;
        across[i].rhw = 2;
        // After the half-step offset the taps lie 1.5 and 0.5 steps before the point and 0.5 and
        // 1.5 steps after it.
        across[i].coordinates = {{{u - sx, v}, {u, v}, {u + sx, v}, {u + 2 * sx, v}, {u * w, 0}}};
    }
    OffsetQuadHalfPixel(across, sx, 0, 4, 4);
    context.SetTarget(*m_intermediate);
    const gfx::Texture* sources[] = {&texture, &texture, &texture, &texture};
    context.DrawCorners(m_resizerShaders[2].get(), sources, across, gfx::Filter::Point, gfx::Blend::Opaque);

    // Down, onto the back buffer.
    const float sy = kTapShare / th;
    // Only part of the intermediate texture was written. With `dw` 1024 in a width of 2048 and 720
    // rows in a height of 1080, the quad reads up to 0.5 across and 0.667 down.
    const float right = float(dw) / tw;
    const float bottom = h / th;
    gfx::Corners down = Transformed(corners);
    for (size_t i = 0; i < 4; ++i) {
        const float u = kUnit[i][0] * right;
        const float v = kUnit[i][1] * bottom;
        // Both passes share one shader, so the position along the scaled direction goes into the
        // first component each time: the column above, the row here.
        down[i].coordinates = {{{u, v - sy}, {u, v}, {u, v + sy}, {u, v + 2 * sy}, {kUnit[i][1] * h, 0}}};
    }
    OffsetQuadHalfPixel(down, 0, sy, 4, 4);
    // The next draw reads the intermediate texture, so it must stop being the target first.
    context.SetTarget(*m_backBuffer);
    const gfx::Texture* across_[] = {m_intermediate.get(), m_intermediate.get(), m_intermediate.get(),
                                     m_intermediate.get()};
    context.DrawCorners(m_resizerShaders[2].get(), across_, down, gfx::Filter::Point, gfx::Blend::Opaque);
    return context.Check();
}

// Blends onto the current target, which the caller sets. QRect's right() and bottom() name the
// last pixel inside, hence the + 1: a rectangle 100 wide at 0 has right() 99 and its corner at
// 100.
HRESULT CDX9AllocatorPresenter::AlphaBlendTexture(gfx::Context& context, const QRect& source, const QRect& destination,
                                                  const gfx::Texture& texture)
{
    const QSize size = texture.Size();
    if (size.isEmpty())
        return E_FAIL;
    const float w = float(size.width());
    const float h = float(size.height());
    const std::array<std::array<float, 2>, 4> places{
        {{float(destination.left()), float(destination.top())},
         {float(destination.right() + 1), float(destination.top())},
         {float(destination.left()), float(destination.bottom() + 1)},
         {float(destination.right() + 1), float(destination.bottom() + 1)}}};
    const std::array<std::array<float, 2>, 4> at{{{float(source.left()) / w, float(source.top()) / h},
                                                  {float(source.right() + 1) / w, float(source.top()) / h},
                                                  {float(source.left()) / w, float(source.bottom() + 1) / h},
                                                  {float(source.right() + 1) / w, float(source.bottom() + 1) / h}}};
    gfx::Corners vertices;
    for (size_t i = 0; i < 4; ++i)
        vertices[i] = {places[i][0] - 0.5f, places[i][1] - 0.5f, 0.5f, 2, {{at[i]}}};
    const gfx::Texture* textures[] = {&texture};
    context.DrawCorners(nullptr, textures, vertices, gfx::Filter::Linear, gfx::Blend::Over);
    return context.Check();
}

QImage CDX9AllocatorPresenter::StatisticsPicture(int width) const
{
    // The text is not clipped: a wider target gets a wider picture, whose lines run on past 1280.
    const int kWidth = std::max(width, 1280);
    constexpr int kHeight = 520;
    constexpr int kHistoryStep = 5;
    constexpr int kScaleMiddle = 250;
    constexpr int kJitterPerPixel = 5000;
    QImage picture(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, false);

    // Lines stand 20 pixels apart, which is 10 ms of jitter at 5000 units of 100 ns to the pixel.
    // Every fourth one is long, and the middle one, for zero, runs on to 675 with a thicker pen.
    for (int y = 10; y <= 490; y += 20) {
        const bool long_ = (y - 10) % 80 == 0;
        int right = long_ ? 625 : 50;
        if (y == kScaleMiddle)
            right += 50;
        painter.setPen(QPen(QColor(0, 0, 255), y == kScaleMiddle ? 2.0 : 1.0));
        painter.drawLine(0, y, right, y);
    }

    if (m_nominalFrameDuration != 0) {
        QPolygon curve;
        for (int i = 0; i < kJitterHistorySize; ++i) {
            // The history is a ring, read from m_jitterIndex on: with the index at 120, entries
            // 120 to 124 come first and then entry 0. The 125 points run from x = 5 to 625, where
            // the long lines end.
            const REFERENCE_TIME value = m_jitter[size_t((m_jitterIndex + i) % kJitterHistorySize)];
            // Positive jitter goes below the middle: 20000, or 2 ms, is drawn at y = 254.
            curve << QPoint(kHistoryStep * i + 5, int(value / kJitterPerPixel) + kScaleMiddle);
        }
        painter.setPen(QPen(QColor(255, 0, 0), 1.0));
        painter.drawPolyline(curve);
    }

    QFont font("Courrier");
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(255, 0, 0));
    int y = 40;
    for (const QString& line : StatisticsText()) {
        painter.drawText(700, y, line);
        y += 30;
    }
    return picture;
}

QStringList CDX9AllocatorPresenter::StatisticsText() const
{
    // Read once from the atomic, so that the test below and the printed time agree. Times are in
    // 100 ns, and dividing by 10 gives microseconds: 400000 prints as 40000.
    const REFERENCE_TIME nominal = m_nominalFrameDuration;
    // Without a curve there is no jitter to tell of.
    int64_t least = 0;
    int64_t most = 0;
    if (nominal != 0) {
        const auto [low, high] = std::ranges::minmax(m_jitter);
        least = low;
        most = high;
    }
    // GetVideoSize is not a const method, so the sizes are asked for through a non-const
    // reference.
    auto& self = const_cast<CDX9AllocatorPresenter&>(*this);
    const QSize native = self.GetVideoSize(false);
    const QSize aspect = self.AspectRatio();
    QStringList lines{
        QString::asprintf("Frame rate   : %.03f  (%lld \u00b5s)", m_averageFrameRate, (long long)(nominal / 10)),
        QString::asprintf("Refresh rate : %d Hz", m_screen.refreshRate),
        QString::asprintf("Buffer used  : %d,  free : %d", int(m_buffersInUse), m_surfaceCount - m_buffersInUse),
        QString::asprintf("Jitter            : Min = %+6d\u00b5s, Max = %+6d\u00b5s", int(least / 10), int(most / 10)),
        QString::asprintf("Video size    : %d x %d  (AR = %d x %d)", native.width(), native.height(), aspect.width(),
                          aspect.height()),
        QString::asprintf("DirectX SDK : %d", 0),
        QString::asprintf("%s          : ", kDxvaModeText) + DescribeDxvaMode(GUID_NULL),
    };
    // MixerOutputName locks m_mixerMutex, which is not recursive, so neither this method nor the
    // drawing that calls it may run with that mutex held.
    if (const QString mixerOutput = MixerOutputName(); !mixerOutput.isEmpty())
        lines << "Mixer output : " + mixerOutput;
    return lines;
}

// The picture is painted in memory and uploaded anew on every call; only the texture object is
// kept.
void CDX9AllocatorPresenter::DrawStatistics(gfx::Context& context)
{
    const QImage picture = StatisticsPicture(m_backBuffer->Size().width());
    if (!m_statisticsTexture)
        m_statisticsTexture = std::make_unique<gfx::Texture>();
    // This only points at the picture's memory, so `picture` has to outlive the upload.
    const gfx::Pixels pixels{
        gfx::PixelLayout::Bgra, picture.size(), {picture.constBits()}, {int(picture.bytesPerLine())}};
    // A failed upload leaves the overlay out of this paint and does not fail the paint itself.
    if (Failed(context.Upload(*m_statisticsTexture, pixels)))
        return;
    context.SetTarget(*m_backBuffer);
    AlphaBlendTexture(context, QRect(QPoint(), picture.size()), QRect(QPoint(), picture.size()), *m_statisticsTexture);
}

} // namespace DSObjects
