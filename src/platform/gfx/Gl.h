#pragma once

// For the device's own sources: nothing above it knows OpenGL.

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

namespace gfx {

enum class Blend;
/// Sets the blend state of the way of drawing.
void SetBlend(Blend blend);

} // namespace gfx
