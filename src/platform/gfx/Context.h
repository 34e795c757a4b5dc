#pragma once

#include "platform/base/Bytes.h"
#include "platform/base/Color.h"
#include "platform/base/Result.h"
#include "platform/gfx/Program.h"
#include "platform/gfx/Texture.h"

#include <QRectF>

namespace gfx {

/// Everything on the device is gone; it must be made anew.
inline constexpr HRESULT kDeviceLost = HRESULT(0x88760868);

/// None of them makes the target less opaque.
enum class Blend {
    Opaque,
    Alpha,
    Additive, ///< The colour times its alpha is added.
};

/// An upright rectangle with a picture on it. Both areas are fractions of a whole, from its top left corner.
struct Quad {
    QRectF destination{0, 0, 1, 1};
    QRectF source{0, 0, 1, 1};
    /// These multiply the picture's colour and alpha.
    COLORREF tint = MakeColorRef(255, 255, 255);
    uint8_t opacity = 255;
};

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

    void SetTarget(const Texture& target);
    void Clear(COLORREF colour);
    /// The size in pixels of the target that the whole of a picture drawn on `quad` covers, when its edges lie between
    /// pixels; otherwise empty. A picture of that size is drawn fastest.
    QSize DrawnSize(const Quad& quad) const;
    /// Scales bilinearly.
    void Draw(const Texture& picture, const Quad& quad, Blend blend);
    /// Waits for the drawing, and copies the target: 32-bit rows, bottom-up. E_INVALIDARG when the buffer is too small.
    HRESULT ReadBack(MutableByteSpan buffer);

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
};

} // namespace gfx
