#pragma once
// How well re-projection recolours the photographed demo cave, measured against the
// ground truth it was made from: the rock colour of every vertex, and what each
// photograph really shows (the exact renderer's nearest surface at each pixel).
#include <cstddef>
#include <vector>

#include "DemoScene.h"
#include "nvm/ReprojectionParams.h"

class velModel;

struct DemoAccuracy {
    size_t vertices = 0;
    size_t seenByPhotos = 0;  // vertices that at least one photograph shows
    size_t recoloured = 0;    // vertices some photograph recoloured
    double share = 0;         // recoloured among the seen ones
    double meanError = 0;     // largest channel difference of recoloured vertices
    double p95Error = 0;
    size_t hiddenRecoloured = 0;  // recoloured by a photograph that shows other rock there
    double seconds = 0;           // re-projection alone (the blended run with blend)
};

// Recolours the model (loaded grey, with the demo's NVM attached) from every camera in
// index order with `recolor-projectable` plus extraFlags, and measures the result. With
// params.blend the colours come from one blended run over all cameras, as
// `camera * reproject recolor-projectable` makes them.
// poses are the demo's cameras in NVM order; truth holds the true vertex colours.
DemoAccuracy measureDemoRecolouring(velModel& model, const DemoMesh& truth,
                                    const std::vector<PinholePose>& poses,
                                    const ReprojectionParams& params, unsigned extraFlags);
