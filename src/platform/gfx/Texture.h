#pragma once

#include "platform/gfx/Pixels.h"

#include <memory>
#include <mutex>
#include <vector>

namespace gfx {

/// The objects whose owners have gone, until the device's thread deletes them.
struct Discards {
    std::mutex mutex;
    std::vector<unsigned> textures;
    std::vector<unsigned> framebuffers;
};

/// A picture on the device, still YUV if it came as that. It is filled by one `Context` only, but may be destroyed on
/// any thread and may outlive its device.
class Texture {
public:
    Texture() = default;
    Texture(const Texture&) = delete;
    ~Texture();

    QSize Size() const { return m_size; }
    /// Whether its first row is the picture's bottom one.
    bool IsBottomUp() const { return m_bottomUp; }

private:
    friend class Context;

    std::shared_ptr<Discards> m_discards;
    PixelLayout m_layout = PixelLayout::Bgrx;
    QSize m_size;
    /// Whether its planes of a texel a pixel are now sampled at the nearest texel.
    mutable bool m_nearest = false;
    bool m_bottomUp = false;
    std::array<unsigned, 2> m_planes{};
    unsigned m_framebuffer = 0; ///< Only of a target.
};

} // namespace gfx
