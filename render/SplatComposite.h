#pragma once
// Puts a splat frame (PointSplatter.h) into the framebuffer. Needs the current GL context.

struct SplatFrame;

// Writes the frame's depth and colour into the frame's size of pixels from (x, y), the
// lower left corner of the view in window pixels, as if the GL had drawn its points there
// into the cleared view. GL state other than the pixels is left as it was.
void compositeSplatFrame(const SplatFrame& frame, int x, int y);
