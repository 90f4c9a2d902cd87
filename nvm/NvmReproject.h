#pragma once
// Re-projection of a reconstruction's cameras onto its model: one camera, every camera
// in the current order (`camera * reproject`), and the dense search, which counts for
// every camera the selected vertices it really sees.
#include <string>

#include "nvm/NvmData.h"
#include "nvm/Reproject.h"
#include "nvm/ReprojectionParams.h"

class velModel;

// The camera as re-projection reads it.
ReprojectCamera reprojectionView(const NvmCamera& camera);

// Re-projects one camera: logs the parameters in model units, loads its photograph when the flags
// need colours or its size is unknown, builds the depth map, classifies the vertices and acts on
// them. False when nothing could be done (photograph not loadable, unusable focal length): the
// camera then counts as seeing nothing. The renderer is not notified here.
bool reprojectCamera(NvmData& nvm, velModel& model, const ReprojectionParams& params,
                     NvmCamera& camera, unsigned flags, const char* depthFile,
                     ReprojectWorkspace& work);

// Every camera of cameraOrder in turn with the same flags and file, then the cameras
// ordered by seen count.
void reprojectAllCameras(NvmData& nvm, velModel& model, const ReprojectionParams& params,
                         unsigned flags, const char* depthFile, ReprojectWorkspace& work);

// `search dense [no-map] [reorder]`: the selection's centre line (or "Selection is
// empty"), then, with nvm, the seen counts by re-projection of the selection, the
// optional reordering and the cameras that see something. `threads` above 1 spreads
// the cameras over that many threads; the results and the log are those of one.
// Returns false when the selection is empty.
bool searchDense(velModel& model, NvmData* nvm, const ReprojectionParams& params, bool noMap,
                 bool reorder, std::string& out, unsigned threads = 2);
