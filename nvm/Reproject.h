#pragma once
// Re-projection of one camera onto a model: which vertices the photograph really shows
// (in front of the camera, inside the image, not hidden behind the model's own nearer
// surface, facing the camera within the accepted angle), and what it does with them
// (recolour, grey, delete, undelete, select, dump, count, throw the cursor).
//
// This file holds the camera-independent core. NvmData::reproject feeds it one camera
// with its photograph; the commands for one camera, for all (`camera *`) and the dense
// search call that. Buffers live in a ReprojectWorkspace that callers keep from camera
// to camera, so a run over many cameras allocates its 4000 x 3000 depth map once.
#include <cstdint>
#include <string>
#include <vector>

#include "nvm/ColourBlend.h"
#include "nvm/DepthMap.h"
#include "nvm/ImageLoad.h"
#include "nvm/OwnSurface.h"
#include "nvm/ReprojectionParams.h"

class velModel;

// ReprojectFlags: one bit per keyword after `reproject`.
enum ReprojectFlag : unsigned {
    RecolorProjectable = 0x001,
    DeleteUnprojectable = 0x002,
    GrayUnprojectable = 0x004,
    UndeleteColorable = 0x008,
    DumpProjectable = 0x010,
    ThrowCursor = 0x020,
    SelectionOnly = 0x040,
    NoMap = 0x080,
    Summary = 0x200,
    MarkProjectable = 0x400,
};

// Grey levels given to unprojectable vertices by reason.
constexpr uint8_t kGreyTooClose = 64;     // at or before the minimum depth
constexpr uint8_t kGreyOutside = 96;      // outside the image
constexpr uint8_t kGreyHidden = 128;      // behind the depth map's surface, or too far
constexpr uint8_t kGreyFacingAway = 192;  // normal outside the accepted dot range

// What re-projection needs of a camera, in the model's coordinates.
struct ReprojectCamera {
    unsigned index = 0;
    std::string fileName;
    float centre[3] = {0, 0, 0};
    float rows[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // R: camera x, y, z axes
    float viewDir[3] = {0, 0, 1};
    float focal = 0;
    float cursor[2] = {0, 0};  // NVM cursor, normalised image coordinates
};

// The photograph: width x height RGBA texels, rows top down; pixels null when the
// flags need no colours.
struct ReprojectImage {
    const uint8_t* rgba = nullptr;
    unsigned width = 0, height = 0;
};

struct ReprojectOutcome {
    int seenCount = 0;
    int bestVertex = -1;       // set when throw-cursor found a match
    bool cursorMoved = false;  // throw-cursor fell back on the best vertex
    float cursor[2] = {0, 0};
    unsigned triangles = 0;  // drawn into the depth map
};

struct ReprojectWorkspace {
    DepthMap map;
    std::vector<ScreenVertex> projected;
    OwnSurfaceWork own;    // see nvm/OwnSurface.h
    bool settled = false;  // own holds the second look at the map
    std::vector<uint8_t> depthImage;
    // The `summary` lines of the re-projections since the caller last emptied it, each
    // ending in "\r\n" (they are also logged).
    std::string summary;
    // While set, recolor-projectable hands its samples to `blend` (nvm/ColourBlend.h)
    // instead of recolouring.
    bool blending = false;
    ColourBlend blend;
    // The photograph's file bytes, decoder planes and texels, kept for the next camera:
    // fresh memory costs more than the decoding (ImageLoad.h). One thread at a time.
    ImageWorkspace images;
};

// Model scale s: the length of the first column of the model's affineMatrix.
float modelScale(const velModel& model);

// Pixel position and depth of a model point in a camera of the given image size; u and
// v are NaN when the depth is 0.
ScreenVertex projectPoint(const ReprojectCamera& camera, float width, float height, float x,
                          float y, float z);

// Step 3 and 4: sizes the map to the image, projects the vertices (all of them, or the
// selected ones under `selection` with `no-map`) and, unless `no-map`, draws the faces.
// Returns the number of triangles drawn.
unsigned fillDepthMap(const velModel& model, const ReprojectCamera& camera, unsigned width,
                      unsigned height, const ReprojectionParams& params, unsigned flags,
                      ReprojectWorkspace& work);

// The second look at the vertices that the map's depth alone would hide (see
// nvm/OwnSurface.h), on a filled map. classifyVertices takes it when it has not been
// taken for the map; a caller may take it earlier, while the photograph is decoded.
void settleVisibility(const velModel& model, const ReprojectionParams& params, unsigned flags,
                      ReprojectWorkspace& work);

// Steps 5 to 9 on a filled map.
ReprojectOutcome classifyVertices(velModel& model, const ReprojectCamera& camera,
                                  const ReprojectImage& image, const ReprojectionParams& params,
                                  unsigned flags, const char* depthFile, ReprojectWorkspace& work);

// Steps 3 to 9 of a camera's re-projection (the caller has logged the rescaled
// parameters, invalidated the marker under throw-cursor and found the image).
ReprojectOutcome reprojectModel(velModel& model, const ReprojectCamera& camera,
                                const ReprojectImage& image, const ReprojectionParams& params,
                                unsigned flags, const char* depthFile, ReprojectWorkspace& work);

// Step 1's log line: the parameters in model units.
void logRescaledParameters(const velModel& model, const ReprojectionParams& params);

// Writes the depth map as an 8-bit RGBA PNG, upside down: near surfaces light, far ones
// dark, empty pixels black. `farthest` is the depth shown black (0: the largest depth
// in the map). False (logged) when the file cannot be written.
bool saveDepthImage(const DepthMap& map, float farthest, const char* path,
                    std::vector<uint8_t>& pixels);
