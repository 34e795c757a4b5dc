/*
 * Turns pictures of several pixel layouts into OpenGL textures, draws them as upright rectangles
 * and copies the result back. The plane tables drive both ends: Allocate and Upload fill one
 * texture for each entry, and Draw picks its shader by the number of entries. MakeTarget and
 * SetTarget choose what later calls clear, draw into and read. GL errors stay pending until Check
 * fetches one, so a call can report the failure of an earlier one. The GL context has to be
 * current on the calling thread throughout.
 */
#include "platform/gfx/Context.h"

#include "platform/gfx/Gl.h"

#include <emmintrin.h>

namespace gfx {
namespace {

/// How one texture is made of a picture's bytes.
struct PlaneFormat {
    // Index into the picture's planes and pitches. Two textures may name the same plane, as those
    // of kYuy2 do.
    int sourcePlane;
    GLint internalFormat;
    GLenum format;
    int bytesPerTexel;
    QSize pixelsPerTexel{1, 1};
    std::array<GLint, 4> swizzle{GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};

    // Rounds up, so that an odd last column or row still gets a texel: 5 by 3 pixels at 2 by 2 a
    // texel give (5 + 1) / 2 = 3 by (3 + 1) / 2 = 2.
    QSize TexelsOf(QSize size) const
    {
        return {(size.width() + pixelsPerTexel.width() - 1) / pixelsPerTexel.width(),
                (size.height() + pixelsPerTexel.height() - 1) / pixelsPerTexel.height()};
    }
};

// The swizzle makes alpha read as one, whatever the fourth byte holds.
constexpr PlaneFormat kBgrx[] = {{0, GL_RGBA8, GL_BGRA, 4, {1, 1}, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}}};
constexpr PlaneFormat kBgra[] = {{0, GL_RGBA8, GL_BGRA, 4}};
constexpr PlaneFormat kBgr[] = {{0, GL_RGB8, GL_BGR, 3}};
constexpr PlaneFormat kNv12[] = {{0, GL_R8, GL_RED, 1}, {1, GL_RG8, GL_RG, 2, {2, 2}}};
constexpr PlaneFormat kNv24[] = {{0, GL_R8, GL_RED, 1}, {1, GL_RG8, GL_RG, 2}};
/// The same bytes twice, so that luma and chroma are each filtered among their own neighbours.
constexpr PlaneFormat kYuy2[] = {{0, GL_RG8, GL_RG, 2},
                                 {0, GL_RGBA8, GL_RGBA, 4, {2, 1}, {GL_GREEN, GL_ALPHA, GL_ZERO, GL_ONE}}};

std::span<const PlaneFormat> PlanesOf(PixelLayout layout)
{
    // Indexed by the enumerator's value, so the order here has to follow PixelLayout. The spans
    // point to tables that live as long as the program, and may be kept.
    constexpr std::span<const PlaneFormat> kByLayout[] = {kBgrx, kBgra, kBgr, kNv12, kNv12, kYuy2, kNv24};
    return kByLayout[size_t(layout)];
}

// Vertices 0 to 3 become the corners (0,0), (1,0), (0,1) and (1,1), the order of a triangle strip.
// Places count from the top left, while GL's y runs upwards, hence the turned sign: y = 0 lands at
// +1.
constexpr char kQuadVertexShader[] = R"(
uniform vec4 destination;
uniform vec4 source;
out vec2 at;

void main()
{
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    vec2 place = mix(destination.xy, destination.zw, corner);
    gl_Position = vec4(2.0 * place.x - 1.0, 1.0 - 2.0 * place.y, 0.0, 1.0);
    at = mix(source.xy, source.zw, corner);
})";

// The matrix is written column by column: the weights of luma come first, then those of the two
// chroma values. Luma 16 with chroma 128 gives black, and luma 235 gives 219 / 255 * 1.164384 = 1,
// full white. The last step raises each channel to at least leastColour, by which Draw forces
// alpha to one.
constexpr char kQuadFragmentShader[] = R"(
uniform sampler2D plane0;
uniform sampler2D plane1;
uniform vec4 tint;
uniform vec4 leastColour;
in vec2 at;
out vec4 colour;

vec4 FromYuv(float y, vec2 uv)
{
    const mat3 toRgb = mat3(1.164384, 1.164384, 1.164384, 0.0, -0.391762, 2.017232, 1.596027, -0.812968, 0.0);
    return vec4(clamp(toRgb * (vec3(y, uv) - vec3(16.0, 128.0, 128.0) / 255.0), 0.0, 1.0), 1.0);
}

void main()
{
#if PLANES == 1
    vec4 texel = texture(plane0, at);
#else
    vec4 texel = FromYuv(texture(plane0, at).r, texture(plane1, at).rg);
#endif
    colour = max(texel * tint, leastColour);
})";

std::array<float, 4> Edges(const QRectF& area)
{
    return {float(area.left()), float(area.top()), float(area.right()), float(area.bottom())};
}

std::array<float, 4> Channels(COLORREF colour, uint8_t alpha)
{
    constexpr float kFull = 255;
    return {RedOf(colour) / kFull, GreenOf(colour) / kFull, BlueOf(colour) / kFull, alpha / kFull};
}

} // namespace

// With blending on, the alpha factors are zero and one, so the target keeps its own alpha; with it
// off, the shader's alpha is written. Remaining and Over take the colour as already multiplied by
// its alpha, the other two multiply it here.
void SetBlend(Blend blend)
{
    if (blend == Blend::Opaque) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    if (blend == Blend::Remaining || blend == Blend::Over) {
        glBlendFuncSeparate(GL_ONE, blend == Blend::Remaining ? GL_SRC_ALPHA : GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        return;
    }
    glBlendFuncSeparate(GL_SRC_ALPHA, blend == Blend::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
}

// Interleaves two rows into pairs, which must have room for 2 * count bytes. For a count of 19,
// two groups of 8 go through SSE2 and the last 3 one by one, so nothing is read or written past
// the rows' ends. No alignment is needed.
void PairBytes(uint8_t* pairs, const uint8_t* first, const uint8_t* second, int count)
{
    constexpr int kGroup = 8;
    const auto load = [](const uint8_t* bytes) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)); };
    int i = 0;
    for (; i + kGroup <= count; i += kGroup)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + 2 * i),
                         _mm_unpacklo_epi8(load(first + i), load(second + i)));
    for (; i < count; ++i) {
        pairs[2 * i] = first[i];
        pairs[2 * i + 1] = second[i];
    }
}

Context::Context()
{
    // The quad's corners come from their numbers, but nothing is drawn without a vertex array.
    glGenVertexArrays(1, &m_vertexArray);
    // Stays bound from here on; the draws rely on it and bind none themselves.
    glBindVertexArray(m_vertexArray);
    glDisable(GL_DITHER);
}

Context::~Context()
{
    // Names still waiting in the lists have to go while the context is current, since GL calls do
    // nothing useful without it.
    DeleteDiscarded();
    glDeleteBuffers(1, &m_constants);
    glDeleteVertexArrays(1, &m_vertexArray);
}

HRESULT Context::Allocate(Texture& texture, PixelLayout layout, QSize size)
{
    texture.m_discards = m_discards;
    texture.m_layout = layout;
    // Cleared until the storage is known to exist: after a failure the size doesn't match the
    // picture's, and the next Upload allocates again.
    texture.m_size = {};
    // GL ignores names of zero, so this also serves a texture that had no planes yet.
    glDeleteTextures(texture.m_planes.size(), texture.m_planes.data());
    glGenTextures(texture.m_planes.size(), texture.m_planes.data());
    for (size_t index = 0; const PlaneFormat& plane : PlanesOf(layout)) {
        const QSize texels = plane.TexelsOf(size);
        glBindTexture(GL_TEXTURE_2D, texture.m_planes[index++]);
        for (const GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
            glTexParameteri(GL_TEXTURE_2D, filter, GL_LINEAR);
        for (const GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T})
            glTexParameteri(GL_TEXTURE_2D, axis, GL_CLAMP_TO_EDGE);
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, plane.swizzle.data());
        // Reserves storage only; the texels are undefined until Upload or Clear fills them.
        glTexImage2D(GL_TEXTURE_2D, 0, plane.internalFormat, texels.width(), texels.height(), 0, plane.format,
                     GL_UNSIGNED_BYTE, nullptr);
    }
    RETURN_IF_FAILED(Check());
    texture.m_size = size;
    // Matches the linear filter set above. Draw compares with this flag rather than asking GL.
    texture.m_nearest = false;
    return S_OK;
}

/// A software renderer takes a third less time to sample one plane of chroma pairs than two planes of single values.
/// The pairs' rows run the way the luma's do.
Pixels Context::WithPairedChroma(const Pixels& planar)
{
    const QSize size = kNv12[1].TexelsOf(planar.size);
    const int pitch = 2 * size.width();
    m_pairedChroma.resize(size_t(pitch) * size.height());
    const bool bottomUp = planar.pitches[0] < 0;
    const ptrdiff_t rowPitch = bottomUp ? -pitch : pitch;
    // The row that is shown first. For bottom-up pairs of 4 bytes a row and 3 rows it starts at
    // byte 8, and a row pitch of -4 leads back to byte 0.
    uint8_t* const top = m_pairedChroma.data() + (bottomUp ? ptrdiff_t(pitch) * (size.height() - 1) : 0);
    for (ptrdiff_t y = 0; y < size.height(); ++y) {
        PairBytes(top + y * rowPitch, planar.planes[1] + y * planar.pitches[1],
                  planar.planes[2] + y * planar.pitches[2], size.width());
    }
    // Luma still points into the caller's picture and chroma into m_pairedChroma, so the result
    // holds only until the next call or the end of the caller's pixels.
    return {PixelLayout::Nv12, planar.size, {planar.planes[0], top}, {planar.pitches[0], int(rowPitch)}};
}

HRESULT Context::Upload(Texture& texture, const Pixels& pixels)
{
    if (pixels.layout == PixelLayout::Planar420)
        return Upload(texture, WithPairedChroma(pixels));
    // Storage is reused while size and layout stay the same, as from one video frame to the next.
    if (texture.m_size != pixels.size || texture.m_layout != pixels.layout)
        RETURN_IF_FAILED(Allocate(texture, pixels.layout, pixels.size));

    // Rows go up in the order of their addresses; a bottom-up picture is turned when it is drawn.
    texture.m_bottomUp = pixels.pitches[0] < 0;
    for (size_t index = 0; const PlaneFormat& plane : PlanesOf(pixels.layout)) {
        const QSize texels = plane.TexelsOf(pixels.size);
        const ptrdiff_t pitch = pixels.pitches[plane.sourcePlane];
        // With a negative pitch the last row has the lowest address: for a pitch of -8 and 3 rows
        // this is 16 bytes before the plane's pointer. With a positive pitch the minimum is 0.
        const uint8_t* lowest =
            pixels.planes[plane.sourcePlane] + std::min<ptrdiff_t>(pitch * (texels.height() - 1), 0);
        glBindTexture(GL_TEXTURE_2D, texture.m_planes[index++]);
        // The row length counts whole texels, and the alignment makes up the rest: 5 texels of 3
        // bytes at a pitch of 16 give 16 / 3 = 5 texels, or 15 bytes, which GL rounds up to 16.
        glPixelStorei(GL_UNPACK_ALIGNMENT, pitch % 4 == 0 ? 4 : 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(std::abs(pitch) / plane.bytesPerTexel));
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texels.width(), texels.height(), plane.format, GL_UNSIGNED_BYTE,
                        lowest);
    }
    ++m_uploads;
    // GL isn't asked here, so a failed transfer shows at the next Check.
    return S_OK;
}

HRESULT Context::MakeTarget(Texture& texture, QSize size)
{
    if (size.isEmpty())
        return E_INVALIDARG;
    RETURN_IF_FAILED(Allocate(texture, PixelLayout::Bgra, size));
    // Draw puts the picture's bottom into GL's row 0, so the texture has to be turned when it is
    // drawn in its turn.
    texture.m_bottomUp = true;
    if (texture.m_framebuffer == 0)
        glGenFramebuffers(1, &texture.m_framebuffer);
    // Has to come before the attachment, which applies to the bound framebuffer. The texture
    // remains the target after the return.
    SetTarget(texture);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.m_planes[0], 0);
    Clear(0);
    return Check();
}

void Context::SetTarget(const Texture& target)
{
    // The size also serves DrawnSize and both forms of ReadBack, and the plane serves Write;
    // binding a framebuffer elsewhere would leave them out of step.
    m_targetSize = target.m_size;
    m_targetPlane = target.m_planes[0];
    glBindFramebuffer(GL_FRAMEBUFFER, target.m_framebuffer);
    glViewport(0, 0, m_targetSize.width(), m_targetSize.height());
}

void Context::Clear(COLORREF colour, uint8_t alpha)
{
    glClearBufferfv(GL_COLOR, 0, Channels(colour, alpha).data());
}

QRect CoveredPixels(const Quad& quad, QSize target)
{
    // Allows for the rounding of fractions that are multiplied back into pixels.
    constexpr double kTolerance = 1e-3;
    if (quad.source != QRectF(0, 0, 1, 1))
        return {};
    // A destination from 0.25 with a width of 0.5 covers pixels 160 to 479 of a target 640 wide.
    // On one 641 wide it would start at 160.25, and the answer is empty.
    const QRectF area(quad.destination.left() * target.width(), quad.destination.top() * target.height(),
                      quad.destination.width() * target.width(), quad.destination.height() * target.height());
    const QRect pixels(qRound(area.left()), qRound(area.top()), qRound(area.width()), qRound(area.height()));
    const bool onWholePixels =
        std::abs(area.left() - pixels.left()) < kTolerance && std::abs(area.top() - pixels.top()) < kTolerance &&
        std::abs(area.width() - pixels.width()) < kTolerance && std::abs(area.height() - pixels.height()) < kTolerance;
    return onWholePixels && !pixels.isEmpty() ? pixels : QRect();
}

QSize Context::DrawnSize(const Quad& quad) const
{
    const QRect covered = CoveredPixels(quad, m_targetSize);
    return covered.isEmpty() ? QSize() : covered.size();
}

void Context::Draw(const Texture& picture, const Quad& quad, Blend blend)
{
    // Equal sizes mean that each pixel's centre falls on a texel's centre, where the nearest texel
    // and the filtered value agree.
    Draw(picture, quad, blend, DrawnSize(quad) == picture.m_size);
}

void Context::Draw(const Texture& picture, const Quad& quad, Blend blend, bool nearest)
{
    const size_t planes = PlanesOf(picture.m_layout).size();
    std::optional<Program>& program = m_quadPrograms[planes - 1];
    // Built at the first draw with this number of planes, then kept. The shader's text begins with
    // a line break, which ends the define.
    if (!program)
        program.emplace(kQuadVertexShader, "#define PLANES " + std::to_string(planes) + kQuadFragmentShader);

    std::array<float, 4> source = Edges(quad.source);
    if (picture.m_bottomUp)
        source = {source[0], 1 - source[1], source[2], 1 - source[3]};
    program->Use();
    program->Set("destination", Edges(quad.destination));
    program->Set("source", source);
    program->Set("tint", Channels(quad.tint, quad.opacity));
    // An opaque draw writes alpha one even where the picture or the opacity has less; for the
    // other modes the floor is zero and changes nothing.
    program->Set("leastColour", Channels(0, blend == Blend::Opaque ? 255 : 0));
    for (size_t unit = 0; unit < planes; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, picture.m_planes[unit]);
    }
    // Drawn at its own size, a plane of a texel a pixel is taken one sample a pixel, the same as filtered at the
    // texels' centres and the cheapest way for a software renderer.
    if (nearest != picture.m_nearest) {
        // The filter belongs to the texture and outlasts the draw, so it is set only on a change.
        // Chroma of 2 by 2 pixels a texel stays linear even when nearest is asked for.
        for (size_t unit = 0; const PlaneFormat& plane : PlanesOf(picture.m_layout)) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit++));
            const bool texelAPixel = plane.pixelsPerTexel == QSize(1, 1);
            for (const GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
                glTexParameteri(GL_TEXTURE_2D, filter, nearest && texelAPixel ? GL_NEAREST : GL_LINEAR);
        }
        picture.m_nearest = nearest;
    }
    SetBlend(blend);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

HRESULT Context::ReadBack(MutableByteSpan buffer)
{
    // Rows are packed at 4 bytes a pixel: 640 by 480 needs 1,228,800 bytes.
    if (buffer.size() < size_t(m_targetSize.width()) * m_targetSize.height() * sizeof(uint32_t))
        return E_INVALIDARG;
    glReadPixels(0, 0, m_targetSize.width(), m_targetSize.height(), GL_BGRA, GL_UNSIGNED_BYTE, buffer.data());
    return Check();
}

HRESULT Context::Check()
{
    // Once lost, the context answers so for good, whatever GL reports.
    if (m_lost)
        return kDeviceLost;
    // Fetching an error also clears it, so each is reported once, to whichever caller comes first.
    switch (glGetError()) {
    case GL_NO_ERROR:
        return S_OK;
    case GL_CONTEXT_LOST:
        return kDeviceLost;
    case GL_OUT_OF_MEMORY:
        return E_OUTOFMEMORY;
    default:
        return E_FAIL;
    }
}

void Context::DeleteDiscarded()
{
    // The lock covers deletion and clearing together, so that no name added in between is dropped
    // undeleted. The lists must end empty, as GL may give a deleted name to a new texture.
    std::lock_guard lock(m_discards->mutex);
    glDeleteFramebuffers(GLsizei(m_discards->framebuffers.size()), m_discards->framebuffers.data());
    glDeleteTextures(GLsizei(m_discards->textures.size()), m_discards->textures.data());
    m_discards->framebuffers.clear();
    m_discards->textures.clear();
}

} // namespace gfx
