/*
 * Hands a texture's GL names to the shared discard list, as its destructor may run on any thread.
 */
#include "platform/gfx/Texture.h"

namespace gfx {

Texture::~Texture()
{
    if (!m_discards)
        return;
    std::lock_guard lock(m_discards->mutex);
    m_discards->textures.insert(m_discards->textures.end(), m_planes.begin(), m_planes.end());
    m_discards->framebuffers.push_back(m_framebuffer);
}

} // namespace gfx
