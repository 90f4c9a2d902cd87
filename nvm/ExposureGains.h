#pragma once
// Exposure compensation for colour blending: one gain per photograph, how much brighter
// it shows the rock than the photographs around it. Every sample of a vertex is taken
// as its photograph's gain times the vertex's true brightness; the gains come from the
// vertices that several photographs see, as the least-squares fit of that model to the
// logarithms of the samples' grey levels (the true brightnesses are fitted along and
// eliminated). The arithmetic mean of the gains is then fixed at 1.
//
// Two additions make the fit hold on real photographs:
// - Outliers: a sample that shows other rock than its vertex (at a silhouette, a
//   highlight) would pull its photograph's gain. After a first fit, vertices whose
//   samples stray from it by more than three robust deviations (and at least 5%) are
//   left out, twice over.
// - Photographs that share no rock with the rest: their gain cannot be measured, and
//   left alone it would stay at 1 and shift the mean of the others. Each photograph is
//   therefore also linked to the next in the reconstruction's order (camera index),
//   with the weight of one shared vertex: where rock is shared this is nothing against
//   hundreds of vertices, where none is, a photograph takes the exposure of the ones
//   taken before and after it.
//
// Limits: samples near black or with a clipped channel carry no exposure and are left
// out, and so are photographs without usable samples (gain 1, not in the mean); at
// most kGainVerticesMax vertices (spread evenly over the model) and
// kGainSamplesPerVertex samples of each take part, which bounds the work on large
// models. The system is solved by conjugate gradients on the photographs' graph.
#include <cstdint>
#include <vector>

constexpr uint32_t kGainVerticesMax = 200000;
constexpr unsigned kGainSamplesPerVertex = 8;

// One photograph's view of a vertex: the vertex, the photograph (its position in the
// run), the blend weight and the colour there.
struct ColourSample {
    uint32_t vertex;
    uint32_t photo;
    float weight;
    uint8_t rgb[3];
};

// Gains of the run's photographs from their samples; cameras[k] is the camera index of
// photograph k.
std::vector<float> estimateGains(const std::vector<ColourSample>& samples,
                                 const std::vector<unsigned>& cameras, uint32_t vertexCount);
