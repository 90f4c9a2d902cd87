#pragma once
// Colour from several photographs at once (`set reprojection blend on` with
// `camera * reproject recolor-projectable`): each camera's re-projection hands its
// samples of the vertices it sees to a ColourBlend instead of recolouring them; at the
// end the photographs' exposure gains are estimated (nvm/ExposureGains.h), every sample
// is divided by its photograph's gain, and each vertex takes the weighted mean of its
// samples. A vertex that no photograph sees keeps what the single cameras left it.
// The samples are taken at the vertex's exact image position (colourAt below).
//
// A sample's weight favours the photographs that show the vertex best: it grows with
// the cosine of the angle between the surface normal and the line of sight, with the
// photograph's resolution there (focal length over depth, squared) and falls to zero
// towards the image border (over the outer tenth of the shorter side), so that where
// one photograph ends its colour fades out instead of meeting the next in a seam.
//
// Memory: one 16-byte sample per vertex and photograph that sees it, until the end.
#include <cstdint>
#include <vector>

#include "nvm/ExposureGains.h"

class velModel;

// Weight of a sample: `cosine` of the angle between the normal and the line of sight
// (1 for a vertex without normal), the camera's focal length and the vertex's depth, and
// the pixel (x, y) in a width x height photograph.
float blendWeight(float cosine, float focal, float depth, unsigned x, unsigned y, unsigned width,
                  unsigned height);

// The colour of an RGBA photograph at image position (u, v), pixel centres at whole
// numbers: bilinear between the four pixels around it. A blend samples each vertex at
// its exact position rather than at its pixel's centre, up to half a pixel off, which
// on finely speckled rock is a different colour.
void colourAt(const uint8_t* rgba, unsigned width, unsigned height, float u, float v,
              uint8_t (&out)[3]);

class ColourBlend {
public:
    // Starts a run over a model with vertexCount vertices.
    void begin(uint32_t vertexCount);
    // The samples that follow come from a further photograph, the run's camera `camera`.
    void nextPhoto(unsigned camera);
    void add(uint32_t vertex, float weight, const uint8_t* rgb) {
        if (weight > 0) samples_.push_back({vertex, photos_ - 1, weight, {rgb[0], rgb[1], rgb[2]}});
    }
    // Estimates the gains and recolours every vertex with samples; returns how many.
    // The model must still have vertexCount vertices.
    uint32_t finish(velModel& model);

    // After finish: the run's cameras and their gains, in the order they came.
    const std::vector<unsigned>& cameras() const { return cameras_; }
    const std::vector<float>& gains() const { return gains_; }

private:
    uint32_t vertexCount_ = 0;
    uint32_t photos_ = 0;
    std::vector<unsigned> cameras_;
    std::vector<float> gains_;
    std::vector<ColourSample> samples_;
    std::vector<float> sums_;  // per vertex: weight, then weighted R, G, B
};
