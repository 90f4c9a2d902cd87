#include "render/PointSplatter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <system_error>
#include <thread>

#include "model/velModel.h"
#include "render/DecimationRandom.h"

namespace {

// A pixel of a lane: depth (24 bits, as the GL keeps it) above the colour, so that one
// word holds what the depth test compares and what it keeps.
constexpr uint32_t kFarDepth = 0xFFFFFF;
constexpr uint32_t kBlack = 0xFF000000u;  // the cleared view: black, opaque
constexpr uint64_t kEmptyPixel = uint64_t(kFarDepth) << 32 | kBlack;
// Points of models that eye-dome lighting shades carry this alpha until they are shaded
// (the alpha is otherwise opaque throughout, and it is opaque again once they are).
constexpr uint32_t kDomeAlphaBit = 1u << 24;

// Below this many points a lane of its own costs more than it saves.
constexpr uint32_t kPointsPerLane = 200000;

// Points no colour was given to, as the display lists draw them.
constexpr uint8_t kUncolouredGrey = 200;

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16 | kBlack; }

uint8_t unitToByte(float v) {
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Row r of a column-major matrix applied to (x, y, z, 1).
float row(const Mat4& m, int r, float x, float y, float z) {
    return m.m[r] * x + m.m[4 + r] * y + m.m[8 + r] * z + m.m[12 + r];
}

// The transpose of the inverse of the upper 3x3 of a matrix (what turns normals into eye
// space), rows of three.
void normalMatrix(const Mat4& a, float out[9]) {
    auto at = [&](int r, int c) { return static_cast<double>(a.m[4 * c + r]); };
    double cof[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r][c] = at(r1, c1) * at(r2, c2) - at(r1, c2) * at(r2, c1);
        }
    const double det = at(0, 0) * cof[0][0] + at(0, 1) * cof[0][1] + at(0, 2) * cof[0][2];
    const double inv = det != 0.0 ? 1.0 / det : 0.0;
    // inverse = cofactors transposed / det; its transpose is the cofactors / det.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[3 * r + c] = static_cast<float>(cof[r][c] * inv);
}

// What every lane needs to know about one model in this view.
struct ModelPass {
    uint32_t count;   // elements drawn
    uint32_t stride;  // element i is record i * stride
    const VertexRecord* vertices;
    const uint8_t* vertexFlags;
    const uint64_t* keep;
    bool coloured, lit;
    uint32_t alphaMask;  // clears kDomeAlphaBit for models eye-dome lighting shades
    Mat4 clip;           // model to clip space
    Mat4 eye;            // model to eye space
    float normal[9];     // model normals to eye space
};

struct Viewport {
    float scaleX, offsetX, scaleY, offsetY;
    unsigned width, height;
};

}  // namespace

struct PointSplatter::Lane {
    std::vector<uint64_t> pixels;
    unsigned width = 0;
    PixelBox box;  // where this lane's last points fell: all that needs clearing

    // Empty pixels of the given size, clearing only what the last draw wrote.
    void clear(unsigned w, unsigned h) {
        if (width != w || pixels.size() != size_t(w) * h) {
            pixels.assign(size_t(w) * h, kEmptyPixel);
            width = w;
        } else {
            for (unsigned y = box.y0; y < box.y1; ++y)
                std::fill_n(pixels.begin() + long(size_t(y) * w + box.x0), box.x1 - box.x0,
                            kEmptyPixel);
        }
        box = {w, h, 0, 0};
    }
};

namespace {

void include(PixelBox& box, const PixelBox& other) {
    box.x0 = std::min(box.x0, other.x0);
    box.y0 = std::min(box.y0, other.y0);
    box.x1 = std::max(box.x1, other.x1);
    box.y1 = std::max(box.y1, other.y1);
}

}  // namespace

std::vector<uint64_t> decimationMask(uint32_t count, uint32_t rate, uint32_t seed) {
    std::vector<uint64_t> mask;
    if (rate <= 1) return mask;
    mask.assign((size_t(count) + 63) / 64, 0);
    DecimationFilter filter(rate, seed);
    for (uint32_t i = 0; i < count; ++i)
        if (filter.keep()) mask[i / 64] |= uint64_t(1) << (i % 64);
    return mask;
}

namespace {

// The colour of one point before light and fog.
uint32_t baseColour(const ModelPass& p, const VertexRecord& v, uint8_t flags) {
    if ((flags & kVertexSelected) != 0) return rgba(255, 255, 0);
    if (!p.coloured) return rgba(kUncolouredGrey, kUncolouredGrey, kUncolouredGrey);
    return rgba(v.r, v.g, v.b);
}

// Light 0 and fog as the fixed-function pipeline applies them to a vertex: scene ambient
// plus attenuated diffuse (the colour is the material), then linear fog towards black.
uint32_t shade(const ModelPass& p, const SplatView& view, const VertexRecord& v, uint32_t colour) {
    float factor = 1.0f;
    const float ex = row(p.eye, 0, v.x, v.y, v.z), ey = row(p.eye, 1, v.x, v.y, v.z);
    const float ez = row(p.eye, 2, v.x, v.y, v.z);
    float channels[3] = {static_cast<float>(colour & 255) / 255.0f,
                         static_cast<float>(colour >> 8 & 255) / 255.0f,
                         static_cast<float>(colour >> 16 & 255) / 255.0f};
    if (p.lit) {
        const float n[3] = {p.normal[0] * v.nx + p.normal[1] * v.ny + p.normal[2] * v.nz,
                            p.normal[3] * v.nx + p.normal[4] * v.ny + p.normal[5] * v.nz,
                            p.normal[6] * v.nx + p.normal[7] * v.ny + p.normal[8] * v.nz};
        const SplatLight& l = view.light;
        float toLight[3] = {l.position[0] - ex, l.position[1] - ey, l.position[2] - ez};
        const float distance = std::sqrt(dot3(toLight, toLight));
        const float nLength = std::sqrt(dot3(n, n));
        float diffuse = 0.0f;
        if (distance > 0.0f && nLength > 0.0f)
            diffuse = std::max(0.0f, dot3(n, toLight) / (distance * nLength));
        const float attenuation =
            1.0f / (l.constant + l.linear * distance + l.quadratic * distance * distance);
        factor = l.ambient + attenuation * diffuse;
    }
    float fog = 1.0f;
    if (view.fogEnd != 0.0f) {
        fog = (view.fogEnd - std::fabs(ez)) / view.fogEnd;
        fog = fog < 0.0f ? 0.0f : (fog > 1.0f ? 1.0f : fog);
    }
    auto lightAndFog = [&](float c) {
        float lit = p.lit ? std::min(1.0f, c * factor) : c;
        return unitToByte(lit * fog);
    };
    return rgba(lightAndFog(channels[0]), lightAndFog(channels[1]), lightAndFog(channels[2]));
}

// A point that lands in the view: where, how deep, and which element.
struct Landing {
    uint32_t x, y;
    uint32_t depth;
    uint32_t element;
};

// Projects element i; false when it is not drawn (deleted, decimated, clipped).
bool land(const ModelPass& p, const Viewport& vp, uint32_t i, Landing& out) {
    i *= p.stride;
    if (p.vertexFlags != nullptr && (p.vertexFlags[i] & kVertexDeleted) != 0) return false;
    if (p.keep != nullptr && ((p.keep[i / 64] >> (i % 64)) & 1) == 0) return false;
    const VertexRecord& v = p.vertices[i];
    const float cw = row(p.clip, 3, v.x, v.y, v.z);
    const float cx = row(p.clip, 0, v.x, v.y, v.z), cy = row(p.clip, 1, v.x, v.y, v.z);
    const float cz = row(p.clip, 2, v.x, v.y, v.z);
    // Outside the view volume, as the GL clips points (written so that NaN fails too).
    if (!(cw > 0.0f && cx >= -cw && cx <= cw && cy >= -cw && cy <= cw && cz >= -cw && cz <= cw))
        return false;
    const float inv = 1.0f / cw;
    const float xw = cx * inv * vp.scaleX + vp.offsetX, yw = cy * inv * vp.scaleY + vp.offsetY;
    // Inside the volume the window position is within the view (or a rounding step past
    // its edge), so the conversions cannot overflow.
    const auto px = static_cast<unsigned>(static_cast<int>(xw));
    const auto py = static_cast<unsigned>(static_cast<int>(yw));
    if (px >= vp.width || py >= vp.height) return false;
    const float zw = cz * inv * 0.5f + 0.5f;
    out = {px, py, static_cast<uint32_t>(zw * float(kFarDepth) + 0.5f), i};
    return true;
}

// Points fall on pixels all over a buffer far larger than the caches, so each depth test
// would wait for memory: a batch is projected first, asking for its pixels ahead, and
// tested once they are on their way.
constexpr uint32_t kBatch = 64;

// Elements [first, end) of one model into a lane's pixels; `box` grows to take in every
// pixel a point fell on.
template <bool kShaded>
void splatRange(const ModelPass& p, const SplatView& view, const Viewport& vp, uint32_t first,
                uint32_t end, uint64_t* pixels, PixelBox& box) {
    Landing batch[kBatch];
    for (uint32_t start = first; start < end; start += kBatch) {
        const uint32_t stop = end - start < kBatch ? end : start + kBatch;
        unsigned landed = 0;
        for (uint32_t i = start; i < stop; ++i) {
            Landing& l = batch[landed];
            if (!land(p, vp, i, l)) continue;
            __builtin_prefetch(pixels + size_t(l.y) * vp.width + l.x, 1);
            include(box, {l.x, l.y, l.x + 1, l.y + 1});
            ++landed;
        }
        for (unsigned k = 0; k < landed; ++k) {
            const Landing& l = batch[k];
            uint64_t& pixel = pixels[size_t(l.y) * vp.width + l.x];
            if (l.depth > (pixel >> 32)) continue;
            const VertexRecord& v = p.vertices[l.element];
            const uint8_t flags = p.vertexFlags != nullptr ? p.vertexFlags[l.element] : 0;
            uint32_t colour = baseColour(p, v, flags);
            if constexpr (kShaded) colour = shade(p, view, v, colour);
            pixel = uint64_t(l.depth) << 32 | (colour & p.alphaMask);
        }
    }
}

// step(k) for every lane k, lane 0 on this thread and the others on helper threads (or on
// this one when no thread is to be had).
void runLanes(unsigned lanes, const std::function<void(unsigned)>& step) {
    std::vector<std::thread> helpers;
    unsigned inlineFrom = lanes;
    for (unsigned k = 1; k < lanes; ++k) {
        try {
            helpers.emplace_back(step, k);
        } catch (const std::system_error&) {
            inlineFrom = k;
            break;
        }
    }
    step(0);
    for (unsigned k = inlineFrom; k < lanes; ++k) step(k);
    for (std::thread& t : helpers) t.join();
}

ModelPass passOf(const SplatModel& s, const SplatView& view, const Mat4& projection) {
    const velModel& m = *s.model;
    ModelPass p;
    p.count = m.vertexCount;
    p.stride = 1;
    p.vertices = m.vertices;
    p.vertexFlags = m.vertexFlags;
    p.keep = s.keep;
    p.coloured = (m.flags & HasColors) != 0;
    p.lit = s.lit;
    p.alphaMask = s.eyeDome && view.eyeDome != nullptr ? ~kDomeAlphaBit : ~0u;
    // As the GL forms them: the model matrix multiplied onto the view, then the projection.
    p.eye = multiply(view.view, fromArray(m.affineMatrix));
    p.clip = multiply(projection, p.eye);
    normalMatrix(p.eye, p.normal);
    const SplatModel::Records& r = s.loading;
    if (r.count == 0) return p;
    const bool inside =
        m.vertices != nullptr && r.stride != 0 && uint64_t(r.first) + r.count <= m.vertexCount;
    p.count = inside ? (r.count - 1) / r.stride + 1 : 0;
    p.stride = inside ? r.stride : 1;
    p.vertices += inside ? r.first : 0;
    p.vertexFlags = nullptr;
    p.keep = nullptr;
    return p;
}

}  // namespace

PointSplatter::PointSplatter(unsigned helpers) {
    if (helpers == kDefaultHelpers) {
        const unsigned processors = std::thread::hardware_concurrency();
        helpers = std::min(3u, processors > 1 ? processors - 1 : 0u);
    }
    helpers_ = helpers;
}

PointSplatter::~PointSplatter() = default;

void PointSplatter::reserve(unsigned w, unsigned h) {
    const size_t size = size_t(w) * h;
    frame_.colour.resize(size);
    frame_.depth.resize(size);
    if (lanes_.empty()) lanes_.push_back(std::make_unique<Lane>());
    lanes_[0]->clear(w, h);
}

void PointSplatter::draw(const SplatView& view, const std::vector<SplatModel>& models) {
    frame_.width = view.width;
    frame_.height = view.height;
    const size_t size = size_t(view.width) * view.height;
    frame_.colour.resize(size);
    frame_.depth.resize(size);
    frame_.eyeDomeMs = 0;
    uint64_t total = 0;
    for (const SplatModel& s : models)
        total += s.loading.count != 0 ? s.loading.count / std::max(1u, s.loading.stride)
                                      : s.model->vertexCount;
    const auto wanted =
        static_cast<unsigned>(std::min<uint64_t>(helpers_ + 1, total / kPointsPerLane));
    const unsigned lanes = std::max(1u, wanted);
    while (lanes_.size() < lanes) lanes_.push_back(std::make_unique<Lane>());
    drawLanes(view, models, lanes);
}

// Each lane draws its share of every model into pixels of its own; the lanes are then
// merged row by row, nearer depth winning and a later lane (later elements) winning a tie,
// which is the GL's order.
void PointSplatter::drawLanes(const SplatView& view, const std::vector<SplatModel>& models,
                              unsigned lanes) {
    const Viewport vp{0.5f * float(view.width),
                      0.5f * float(view.width),
                      0.5f * float(view.height),
                      0.5f * float(view.height),
                      view.width,
                      view.height};
    std::vector<ModelPass> passes;
    for (const SplatModel& s : models) passes.push_back(passOf(s, view, view.projection));
    auto drawLane = [&](unsigned k) {
        Lane& lane = *lanes_[k];
        lane.clear(view.width, view.height);
        for (const ModelPass& p : passes) {
            const auto first = static_cast<uint32_t>(uint64_t(p.count) * k / lanes);
            const auto end = static_cast<uint32_t>(uint64_t(p.count) * (k + 1) / lanes);
            if (p.lit || view.fogEnd != 0.0f)
                splatRange<true>(p, view, vp, first, end, lane.pixels.data(), lane.box);
            else splatRange<false>(p, view, vp, first, end, lane.pixels.data(), lane.box);
        }
    };
    runLanes(lanes, drawLane);
    PixelBox box = lanes_[0]->box;
    for (unsigned k = 1; k < lanes; ++k) include(box, lanes_[k]->box);
    frame_.box = box.empty() ? PixelBox{} : box;
    if (box.empty()) return;
    const unsigned rows = box.y1 - box.y0;
    const auto start = std::chrono::steady_clock::now();
    runLanes(lanes, [&](unsigned k) {
        const unsigned first = box.y0 + unsigned(uint64_t(rows) * k / lanes);
        const unsigned end = box.y0 + unsigned(uint64_t(rows) * (k + 1) / lanes);
        if (view.eyeDome != nullptr) mergeShaded(lanes, box, first, end, *view.eyeDome);
        else merge(lanes, box, first, end);
    });
    if (view.eyeDome != nullptr)
        frame_.eyeDomeMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
}

// The nearest of the lanes' pixels at i; the later lane wins a tie.
uint64_t PointSplatter::nearest(unsigned lanes, size_t i) const {
    uint64_t best = lanes_[0]->pixels[i];
    for (unsigned k = 1; k < lanes; ++k) {
        const uint64_t other = lanes_[k]->pixels[i];
        if ((other >> 32) <= (best >> 32)) best = other;
    }
    return best;
}

void PointSplatter::mergeRow(unsigned lanes, const PixelBox& box, unsigned y,
                             const EyeDomeView* dome, float* distance) {
    const size_t rowStart = size_t(y) * frame_.width;
    for (unsigned x = box.x0; x < box.x1; ++x) {
        const size_t i = rowStart + x;
        const uint64_t best = nearest(lanes, i);
        frame_.colour[i] = static_cast<uint32_t>(best);
        frame_.depth[i] = static_cast<float>(best >> 32) / float(kFarDepth);
        if (dome != nullptr) distance[x - box.x0] = distanceOf(best, *dome);
    }
}

void PointSplatter::merge(unsigned lanes, const PixelBox& box, unsigned firstRow, unsigned endRow) {
    for (unsigned y = firstRow; y < endRow; ++y) mergeRow(lanes, box, y, nullptr, nullptr);
}

namespace {

// c * s / 255 rounded, as the GL blends a colour with a shade.
uint32_t scaled(uint32_t c, uint32_t s) {
    const uint32_t p = c * s + 128;
    return (p + (p >> 8)) >> 8;
}

uint32_t shadedColour(uint32_t colour, uint32_t s) {
    return scaled(colour & 255, s) | scaled(colour >> 8 & 255, s) << 8 |
           scaled(colour >> 16 & 255, s) << 16 | kBlack;
}

}  // namespace

// The view distance of a merged pixel for eye-dome lighting: pixels of models it does not
// shade, like empty ones, are no one's neighbour.
float PointSplatter::distanceOf(uint64_t pixel, const EyeDomeView& dome) {
    if ((pixel & kDomeAlphaBit) != 0) return std::numeric_limits<float>::infinity();
    return eyeDomeDistance(static_cast<float>(pixel >> 32) / float(kFarDepth), dome);
}

// As merge(), shading each row once the row above it is merged too. The distances of three
// rows are kept in a ring: the lane's own rows and the one on either side of them (which
// another lane merges into the frame; this one only works out their distances). The
// box's edges are the edges of what is shaded, as nothing lies beyond them.
void PointSplatter::mergeShaded(unsigned lanes, const PixelBox& box, unsigned firstRow,
                                unsigned endRow, const EyeDomeView& dome) {
    if (firstRow >= endRow) return;
    const unsigned w = box.x1 - box.x0;
    std::vector<float> ring(size_t(w) * 3);
    std::vector<uint8_t> shade(w);
    auto slot = [&](unsigned y) { return ring.data() + size_t(y % 3) * w; };
    auto distances = [&](unsigned y) {
        const size_t rowStart = size_t(y) * frame_.width;
        float* out = slot(y);
        for (unsigned x = box.x0; x < box.x1; ++x)
            out[x - box.x0] = distanceOf(nearest(lanes, rowStart + x), dome);
    };
    if (firstRow > box.y0) distances(firstRow - 1);
    mergeRow(lanes, box, firstRow, &dome, slot(firstRow));
    for (unsigned y = firstRow; y < endRow; ++y) {
        if (y + 1 < endRow) mergeRow(lanes, box, y + 1, &dome, slot(y + 1));
        else if (y + 1 < box.y1) distances(y + 1);
        const float* below = slot(y > box.y0 ? y - 1 : y);
        const float* above = slot(y + 1 < box.y1 ? y + 1 : y);
        eyeDomeShadeRow(below, slot(y), above, int(w), dome, shade.data());
        uint32_t* colour = frame_.colour.data() + size_t(y) * frame_.width + box.x0;
        for (unsigned x = 0; x < w; ++x)
            if ((colour[x] & kDomeAlphaBit) == 0) colour[x] = shadedColour(colour[x], shade[x]);
    }
}
