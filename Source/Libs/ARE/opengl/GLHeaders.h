#pragma once

// The OpenGL core-profile entry points, linked directly from libGL (glvnd).

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
