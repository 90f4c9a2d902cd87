#pragma once
// The points of point-cloud models drawn on the processor instead of by the GL.
//
// Why: software GL (llvmpipe) sets up and bins every point as a primitive of its own, about
// half a microsecond each whatever the point's size on the screen, on one thread: a full
// frame of 10 M points takes it 0.5 to 1.1 s. Projecting each point, testing its depth and
// writing one pixel is a few nanoseconds, and the points split over the processors' cores.
//
// The contract, which the renderer keeps and later passes (a picture while a model loads, an
// eye-dome lighting pass over the depth) may build on:
// - A SplatFrame is the picture of the points of one view: width x height pixels, rows from
//   the bottom as the GL stores them, colour as R, G, B, A bytes and depth as the GL's window
//   depth (0 at the near plane, 1 at the far one and where no point fell), written inside
//   the box where points fell (empty outside it). Both hold what the
//   GL would have drawn for the same points into a cleared view: one pixel per point (the
//   renderer draws models' points at size 1), points outside the view volume clipped, the
//   depth test "less or equal" in element order, selected points yellow, deleted and
//   decimated ones left out, colourless models grey, and light 0 and linear fog applied as
//   the fixed-function pipeline applies them.
// - The renderer draws a view's splat frame into the framebuffer (colour and depth) right
//   after the view is cleared and before the GL draws anything else of it, so what the GL
//   draws afterwards is depth-tested against the points as if the GL had drawn them.
// - Differences from the GL picture are confined to single pixels: a point on a pixel's
//   border may land in the neighbouring pixel (rounding of the projection), a colour may
//   differ by one step, and two points of different models at exactly the same depth may
//   cover each other in the other order.
// - draw() reads the models' vertex records, flag bytes and matrices while it runs and keeps
//   no pointer into them afterwards. It runs on the calling thread and, for large clouds,
//   helper threads that end before it returns.
#include <cstdint>
#include <memory>
#include <vector>

#include "render/EyeDome.h"
#include "render/ViewMath.h"

class velModel;

// Light 0 as the fixed-function pipeline sees it: a white lamp at `position` (eye space)
// with its attenuation factors, the scene's ambient light `ambient`.
struct SplatLight {
    float position[3] = {0, 0, 0};
    float constant = 1, linear = 0, quadratic = 0;
    float ambient = 0.25f;
};

struct SplatView {
    unsigned width = 0, height = 0;  // the viewport in pixels
    Mat4 projection = identityMatrix();
    Mat4 view = identityMatrix();  // world to eye
    float fogEnd = 0;              // linear fog from the eye to this distance; 0: none
    SplatLight light;
    // Eye-dome lighting of the models that ask for it, for this view's depth range; null:
    // none. Their pixels are shaded by the depth steps to neighbouring pixels of such models
    // (other models' points count as no neighbour), as the GL pass shades its depth buffer.
    const EyeDomeView* eyeDome = nullptr;
};

// One model's points in a view.
struct SplatModel {
    const velModel* model = nullptr;
    // Bit i of keep[i / 64] is set when element i survives decimation; null keeps all.
    const uint64_t* keep = nullptr;
    bool lit = false;      // shaded by light 0 (the model's vertex normals)
    bool eyeDome = false;  // shaded by eye-dome lighting when the view asks for it
    // A model being loaded: `count` records from `first`, every `stride`-th, drawn without
    // their flags (the load has not set them). A count of 0: the whole model.
    struct Records {
        uint32_t first = 0, count = 0, stride = 1;
    } loading;
};

// Pixels [x0, x1) x [y0, y1); empty when x0 >= x1 or y0 >= y1.
struct PixelBox {
    unsigned x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

struct SplatFrame {
    unsigned width = 0, height = 0;
    // Where points fell. Outside it the frame is empty (black, depth 1) and the arrays
    // are not written: a cloud that covers a corner of the view costs only that corner.
    PixelBox box;
    std::vector<uint32_t> colour;  // R | G << 8 | B << 16 | A << 24 (bytes in that order)
    std::vector<float> depth;
    double eyeDomeMs = 0;  // the merge of the lanes with eye-dome lighting, wall-clock
};

// Which elements of a model survive decimation level `rate` with seed `seed`, as the
// display lists choose them (DecimationFilter); empty when every element does.
std::vector<uint64_t> decimationMask(uint32_t count, uint32_t rate, uint32_t seed);

class PointSplatter {
public:
    // By default as many helper threads as there are further processors, three at most.
    static constexpr unsigned kDefaultHelpers = ~0u;
    // At most `helpers` helper threads, each taking a share of a large cloud.
    explicit PointSplatter(unsigned helpers = kDefaultHelpers);
    ~PointSplatter();
    PointSplatter(const PointSplatter&) = delete;
    PointSplatter& operator=(const PointSplatter&) = delete;

    // Takes the memory a frame of w x h pixels of a small cloud needs now, so that the first
    // such frame does not wait for it (fresh pages are slow to come on some machines).
    void reserve(unsigned w, unsigned h);
    // Clears the frame to the view's size and draws the models' points into it.
    void draw(const SplatView& view, const std::vector<SplatModel>& models);
    const SplatFrame& frame() const { return frame_; }

private:
    struct Lane;
    void drawLanes(const SplatView& view, const std::vector<SplatModel>& models, unsigned lanes);
    uint64_t nearest(unsigned lanes, size_t i) const;
    static float distanceOf(uint64_t pixel, const EyeDomeView& dome);
    // Row y of the box into the frame; with `dome`, the row's view distances into `distance`.
    void mergeRow(unsigned lanes, const PixelBox& box, unsigned y, const EyeDomeView* dome,
                  float* distance);
    void merge(unsigned lanes, const PixelBox& box, unsigned firstRow, unsigned endRow);
    void mergeShaded(unsigned lanes, const PixelBox& box, unsigned firstRow, unsigned endRow,
                     const EyeDomeView& dome);

    unsigned helpers_;
    SplatFrame frame_;
    std::vector<std::unique_ptr<Lane>> lanes_;
};
