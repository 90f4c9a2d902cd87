#pragma once
// The photograph of an NVM camera in the 3-D views (a small pyramid whose base is the
// textured image, its measured features linked to their sparse points) and in the flat
// camera view. Compiled into the NvmData's one overlay list when the camera or the
// display flags change, replayed per frame inside the model's transform.
#include "render/velRenderer.h"

struct NvmCamera;
struct NvmData;
class velModel;

// What the overlay needs from the renderer's view state.
struct OverlaySettings {
    unsigned flags;     // NvmOverlayFlags
    float rasterSize;   // half-width of the image plane (the perspective view's)
    float rasterRange;  // radius of the cursor circle, normalised image units
    unsigned texture;   // the camera texture
};

// Compiles the camera's overlay into its NvmData's list, creating the handle first.
// Needs a current GL context.
void compileNvmOverlay(NvmCamera& camera, const OverlaySettings& settings);

// Deletes the NvmData's overlay list and handle, if any.
void releaseNvmOverlay(NvmData& nvm);

// Per frame, inside the model's transform with blending on: the list, the cursor cross
// and the highlighted match of the active camera.
void drawNvmOverlayOf(const velModel& model, const OverlaySettings& settings);

// The flat camera view of `camera` (the one whose image is in the texture) filling the
// drawable: `zoom`, `panX`, `panY` of the camera view and the drawable's height / width.
struct CameraViewFrame {
    float zoom, panX, panY, aspect;
};
void drawCameraImageView(NvmCamera* camera, const CameraViewFrame& frame,
                         const OverlaySettings& settings);
