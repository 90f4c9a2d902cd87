#include "engine/CameraStatus.h"

#include "engine/AngleText.h"
#include "engine/Engine.h"
#include "render/velRenderer.h"

void setCameraStatus(Engine& engine) {
    const velRenderer& c = *engine.renderer;
    engine.setStatus("Camera at %f %f %f, looking towards %.1f\u00b0 pitch %+.1f\u00b0", c.x, c.y,
                     c.z, degrees(c.yaw), degrees(c.pitch));
}
