#pragma once

// For the device's own sources: nothing above it knows OpenGL.

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
