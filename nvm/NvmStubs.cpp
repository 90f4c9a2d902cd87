// Placeholders replaced as browsing and image loading land.
#include "engine/MessageLog.h"
#include "nvm/CameraBrowsing.h"
#include "nvm/NvmModelReader.h"

// Returns no pixels, so reprojectCamera returns false whenever it needs the photograph, and the
// camera's seen count stays zero.
uint8_t* NvmData::loadImage(NvmCamera&, TextureInfo&, bool) { return nullptr; }
// Leaves cameraOrder untouched, so reprojectAllCameras and searchDense keep the existing camera
// order.
void orderCameras(NvmData&, CameraOrdering, float) {}
NvmCamera* stepCamera(NvmData&, int) { return nullptr; }
NvmCamera* findCamera(NvmData&, const char*) { return nullptr; }
void setActiveCamera(NvmData&, NvmCamera&) {}
void seeCamera(NvmData&, const NvmCamera&, velRenderer&) {}
bool stepMatch(NvmData&, velRenderer&, int, float) { return false; }
bool normalisedPosition(const NvmCamera&, const NvmMeasurement&, float[2]) { return false; }
void changeOverlayFlags(velRenderer&, unsigned, bool) {}
bool searchSparse(velModel&, NvmData*, bool, std::string&) { return false; }
// Never finds a selection, so searchDense appends "Selection is empty" and returns false before
// any camera is counted.
bool selectionSphere(const velModel&, float[3], float&) { return false; }
std::string cameraInfoText(const NvmCamera&) { return {}; }
std::string cameraMeasurementsText(const NvmData&, const NvmCamera&) { return {}; }
std::string cameraReprojectText(const NvmCamera&, const float[3]) { return {}; }
