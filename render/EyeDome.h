#pragma once
// Eye-dome lighting: a screen-space pass that darkens each pixel by how far it lies
// behind its neighbours, so that the walls, edges and overlaps of a point cloud with
// neither colours nor normals read at once. It runs on the depth buffer after the
// geometry it shades has been drawn (whatever drew it) and before anything else is:
// the renderer draws the shaded models of a view, applies the pass to that view's
// viewport, then draws the rest. The shading is worked out on the CPU from the depth
// read back and multiplied into the colour buffer, so it needs no more than GL 1.x.
// When the GL draws nothing the pass shades, the point splatter (PointSplatter.h) shades
// the clouds it draws itself, on its threads and from the depth it holds, cloud by cloud;
// the GL's depth is then not read back.
// Limits: pixels where nothing was drawn (depth 1) are left as they are and count as
// no neighbour, so silhouettes against the black background get no outline; depth
// steps below the depth buffer's resolution (far away in the perspective view) are
// not seen.
#include <cstdint>
#include <vector>

class velModel;
struct EyeDomeState;

// How depth-buffer values of a viewport map back to distances along the view axis.
struct EyeDomeView {
    bool perspective = false;
    float nearPlane = 0.1f, farPlane = 1.0f;
    // Half the viewport's height in world units at the near plane; for an orthographic
    // view the same at any distance.
    float halfHeight = 1.0f;
};

// Shade factors (255 leaves a pixel as it is) for a w x h block of depth values, rows
// from the bottom as GL reads them; the depth values are replaced by distances. A depth step is
// measured against the view's half height at the pixel's distance, so the picture does not change
// with the window's size or the distance to the cloud.
void eyeDomeShade(float* depth, int w, int h, const EyeDomeView& view, uint8_t* shade);

// Distance along the view axis of a depth-buffer value; the background (1) lies infinitely
// far, so that it is never in front of anything.
float eyeDomeDistance(float depth, const EyeDomeView& view);

// Shade factors of one row of w distances, given the rows below and above it (the row
// itself at the edge of what is shaded). Infinite distances are no one's neighbour and
// keep 255. Rows of one block may be shaded on different threads.
void eyeDomeShadeRow(const float* below, const float* row, const float* above, int w,
                     const EyeDomeView& view, uint8_t* out);

// Whether the pass shades the model: by default point clouds with neither colours nor
// normals; `view set eye-dome on|off` chooses for every model. `asPoints`: the model is
// drawn as points whatever its display mode (a model being loaded).
bool eyeDomeShades(const velModel& model, const EyeDomeState& state, bool asPoints = false);

// The GL side: reads the current viewport's depth, works out the shading and multiplies
// it into the colour buffer. Keeps its buffers from frame to frame. Needs a current
// context; leaves depth test, blending and the matrices as it found them.
class EyeDomePass {
public:
    void apply(const EyeDomeView& view, int x, int y, int w, int h);

private:
    std::vector<float> depth_;
    std::vector<uint8_t> shade_;
};
