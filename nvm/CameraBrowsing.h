#pragma once
// Browsing the cameras of a reconstruction: orderings of cameraOrder, stepping through
// the order, finding a camera by index or file name, making a camera active, moving the
// scene camera to a camera's viewpoint, stepping the highlighted feature match, the
// sparse search around a model's selection and the camera diagnostics. Texts are built
// here and printed by the executor; every line ends with "\r\n".
#include <string>

#include "nvm/NvmData.h"

class velModel;
class velRenderer;

enum class CameraOrdering { Distance, Depth, Name, Index, Seen };

// Sorts cameraOrder, resets the active camera to -1 / none. Distance and Depth first
// set every depthKey from offset, the owner model's scale and its modelviewMatrix.
void orderCameras(NvmData& nvm, CameraOrdering ordering, float offset);

// The camera `step` positions away from the active camera in cameraOrder (from position
// 0 when there is none); logs "go to cam %d + %d = %d" at level 3. Null without cameras.
NvmCamera* stepCamera(NvmData& nvm, int step);

// A whole number (automatic base) below count is an index; otherwise the first camera
// whose fileName equals word. Null when there is no such camera or word is empty.
NvmCamera* findCamera(NvmData& nvm, const char* word);

// Makes camera active and tells the renderer (cameraChanged).
void setActiveCamera(NvmData& nvm, NvmCamera& camera);

// Puts the scene camera at the camera's centre looking along its viewing direction, and
// the owner model's markerPoint two units in front of it.
void seeCamera(NvmData& nvm, const NvmCamera& camera, velRenderer& renderer);

// Steps the renderer's textureCamera's currentMatch by step (+1/-1) to the next
// measurement inside the cursor circle of radius rasterRange and moves the owner's
// markerPoint onto its point. False when nothing changed.
bool stepMatch(NvmData& nvm, velRenderer& renderer, int step, float rasterRange);

// Normalised image coordinates (-1..1, y down) of a measurement in its camera; false
// while the camera's image size is unknown.
bool normalisedPosition(const NvmCamera& camera, const NvmMeasurement& m, float out[2]);

// Sets or clears the named NvmOverlayFlags bits; recompiles the overlay of the
// renderer's textureCamera when any bit was named.
void changeOverlayFlags(velRenderer& renderer, unsigned bits, bool show);

// `search sparse`: the selection's centre line (or "Selection is empty"), and with nvm
// the seen counts, the optional reordering and the list of cameras that see something.
// Returns false when the selection is empty.
bool searchSparse(velModel& model, NvmData* nvm, bool reorder, std::string& out);

// The selection's centre and radius (double precision sums); false when empty.
bool selectionSphere(const velModel& model, float centre[3], float& radius);

// Texts of `diag info`, `diag measurements` and `diag reproject X Y Z`.
std::string cameraInfoText(const NvmCamera& camera);
std::string cameraMeasurementsText(const NvmData& nvm, const NvmCamera& camera);
std::string cameraReprojectText(const NvmCamera& camera, const float point[3]);
