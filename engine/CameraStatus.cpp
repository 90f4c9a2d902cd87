#include "engine/CameraStatus.h"

#include "engine/AngleText.h"
#include "engine/Engine.h"
#include "render/velRenderer.h"

void setCameraStatus(Engine& engine) {
    const velRenderer& c = *engine.renderer;
    // Real coordinates: the camera is stored relative to the scene origin.
    engine.setStatus("Camera at %f %f %f, looking towards %.1f\u00b0 pitch %+.1f\u00b0",
                     toReal(c.x, c.origin.x), toReal(c.y, c.origin.y), toReal(c.z, c.origin.z),
                     degrees(c.yaw), degrees(c.pitch));
}
