#pragma once

#include "platform/base/Bytes.h"
#include "platform/base/Color.h"
#include "platform/base/Result.h"
#include "platform/gfx/Program.h"
#include "platform/gfx/Texture.h"

#include <QRectF>

#include <span>

namespace gfx {

/// Everything on the device is gone; it must be made anew.
inline constexpr HRESULT kDeviceLost = HRESULT(0x88760868);

/// None of them makes the target less opaque.
enum class Blend {
    Opaque,
    Alpha,
    Additive, ///< The colour times its alpha is added.
    /// Subpictures: the colour is premultiplied, and the alpha is what remains of the target.
    Remaining,
    /// Premultiplied colour over the target: the target keeps one minus the alpha.
    Over,
};

/// How a texture is sampled between its texels.
enum class Filter { Point, Linear };

/// A corner given in pixels of the target, from its top left corner, with pixel centres on whole numbers, and its
/// depth; `rhw` is one over the distance from the eye, which makes a turned picture's texture follow its perspective.
/// Texture coordinates run from 0 at the top left to 1 at the bottom right of each texture.
struct Vertex {
    float x = 0;
    float y = 0;
    float z = 0.5f;
    float rhw = 1;
    std::array<std::array<float, 2>, 5> coordinates{};
};

/// Top left, top right, bottom left, bottom right.
using Corners = std::array<Vertex, 4>;

/// An upright rectangle with a picture on it. Both areas are fractions of a whole, from its top left corner.
struct Quad {
    QRectF destination{0, 0, 1, 1};
    QRectF source{0, 0, 1, 1};
    /// These multiply the picture's colour and alpha.
    COLORREF tint = MakeColorRef(255, 255, 255);
    uint8_t opacity = 255;
};

/// The pixels of a target of `target`'s size that the whole of a picture drawn on `quad` covers, when its edges lie
/// between pixels; otherwise empty.
QRect CoveredPixels(const Quad& quad, QSize target);

/// A program for `DrawCorners` around a fragment shader, which may come with its own version line: each of its
/// inputs gets the texture coordinates of the last number in its name (`TEXCOORD3`, `t3`), or else of its place.
std::unique_ptr<Program> MakeCornerProgram(const std::string& fragmentShader);

/// What a job on the device's thread draws with. Failures are collected, and reported by `Check` and `ReadBack`.
class Context {
public:
    Context();
    Context(const Context&) = delete;
    ~Context();

    /// The texture takes the picture's size and layout. The pixels are not needed afterwards.
    HRESULT Upload(Texture& texture, const Pixels& pixels);
    /// Makes it an opaque black picture that can be drawn into.
    HRESULT MakeTarget(Texture& texture, QSize size);
    /// A target whose rows lie top-down, as pictures uploaded top-down do, for `DrawCorners`; its `ReadBack` comes
    /// top row first.
    HRESULT MakeSurface(Texture& texture, QSize size);

    void SetTarget(const Texture& target);
    /// An alpha below 255 leaves a target that is drawn over others partly clear.
    void Clear(COLORREF colour, uint8_t alpha = 255);
    /// The size in pixels of the target that the whole of a picture drawn on `quad` covers, when its edges lie between
    /// pixels; otherwise empty. A picture of that size is drawn fastest.
    QSize DrawnSize(const Quad& quad) const;
    /// Scales bilinearly.
    void Draw(const Texture& picture, const Quad& quad, Blend blend);
    /// Samples the planes of a texel a pixel at the nearest texel, or not, as told: for a caller that knows that the
    /// pixels fall on the texels' centres, such as a picture turned upside down at its own size.
    void Draw(const Texture& picture, const Quad& quad, Blend blend, bool nearest);
    /// Waits for the drawing, and copies the target: 32-bit rows, bottom-up. E_INVALIDARG when the buffer is too small.
    HRESULT ReadBack(MutableByteSpan buffer);

    /// Draws the textures (sampler `s0` to `s4` of the program) on the four corners, with the program or, without
    /// one, the first texture as it is. `Opaque` writes alpha too. Each texture keeps the filter given here.
    void DrawCorners(const Program* program, std::span<const Texture* const> textures, const Corners& corners,
                     Filter filter, Blend blend);
    /// The pixel shader's constants, `c0` onwards: 16 bytes each, in the program's uniform block of binding 0.
    void SetConstants(std::span<const std::array<float, 4>> constants);
    /// The target's pixels within `area`, top row first, at `pitch` bytes a row. A `Bgra` picture, written as is.
    HRESULT ReadBack(const QRect& area, uint8_t* pixels, int pitch);
    /// Writes 32-bit rows into the target, top row first, as `ReadBack` reads them.
    HRESULT Write(const QRect& area, const uint8_t* pixels, int pitch);
    /// The target now drawn into.
    QSize TargetSize() const { return m_targetSize; }
    /// As the device's next draw will find it; for tests of a lost device.
    void Lose() { m_lost = true; }

    /// The first failure since the last call.
    HRESULT Check();
    /// How many pictures have gone up.
    int64_t UploadCount() const { return m_uploads; }
    void DeleteDiscarded();

private:
    HRESULT Allocate(Texture& texture, PixelLayout layout, QSize size);
    Pixels WithPairedChroma(const Pixels& planar);

    const std::shared_ptr<Discards> m_discards = std::make_shared<Discards>();
    /// By the number of planes, less one.
    std::array<std::optional<Program>, 2> m_quadPrograms;
    unsigned m_vertexArray = 0;
    QSize m_targetSize;
    Bytes m_pairedChroma;
    int64_t m_uploads = 0;
    std::unique_ptr<Program> m_cornerProgram;
    unsigned m_targetPlane = 0;
    unsigned m_constants = 0;
    bool m_lost = false;
};

} // namespace gfx
