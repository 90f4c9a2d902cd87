#pragma once
// One place that pulls in the fixed-function GL API. The framebuffer-object entry points
// come from the GL library itself (GL_GLEXT_PROTOTYPES is set for this library), so no
// loader is needed for anything the renderer calls.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
