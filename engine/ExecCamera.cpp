// The `camera` commands: motion, turning, `set`, the cross-section plane, log and
// capture.
#include <cstdlib>

#include "cli/TokenIds.h"
#include "cli/velCliThread.h"
#include "engine/AngleText.h"
#include "engine/CameraStatus.h"
#include "engine/Engine.h"
#include "engine/ExecutorBlocks.h"
#include "engine/MessageLog.h"
#include "engine/SceneLoad.h"
#include "engine/TokenReaders.h"
#include "render/velRenderer.h"

namespace {

// Only one motion applies, the first found in this order. Right strafes by -s because strafe moves
// along yaw minus a quarter turn. Up and down change the height directly, whatever the pitch.
bool moveCamera(Engine& engine, const velCliThread& line, float s) {
    velRenderer& c = *engine.renderer;
    if (hasToken(line, tok::Advance)) engine.walk(s);
    else if (hasToken(line, tok::Retreat)) engine.walk(-s);
    else if (hasToken(line, tok::Right)) engine.strafe(-s);
    else if (hasToken(line, tok::Left)) engine.strafe(s);
    else if (hasToken(line, tok::Up)) c.y += s;
    else if (hasToken(line, tok::Down)) c.y -= s;
    else return false;
    return true;
}

// Looking right turns by +r and left by -r. Up and down go through tilt, which clamps pitch.
bool lookCamera(Engine& engine, const velCliThread& line, float r) {
    if (hasToken(line, tok::LookRight)) engine.turn(r);
    else if (hasToken(line, tok::LookLeft)) engine.turn(-r);
    else if (hasToken(line, tok::LookUp)) engine.tilt(r);
    else if (hasToken(line, tok::LookDown)) engine.tilt(-r);
    else return false;
    return true;
}

void setCamera(Engine& engine, const velCliThread& line) {
    velRenderer& c = *engine.renderer;
    // Converts degrees to radians: 90 gives about 1.5708.
    auto angle = [](const char* text) {
        return static_cast<float>(std::atof(text) / 180.0 * double(kPi));
    };
    // Typed positions are real; the camera is kept relative to the scene origin, which
    // the first large position chooses when no load has (as a load would).
    const char* typed[3] = {tokenTextOr(line, tok::X, nullptr), tokenTextOr(line, tok::Y, nullptr),
                            tokenTextOr(line, tok::Z, nullptr)};
    // Starting from the current real position lets untyped axes keep their real value while the
    // origin may move.
    double real[3] = {toReal(c.x, c.origin.x), toReal(c.y, c.origin.y), toReal(c.z, c.origin.z)};
    for (int k = 0; k < 3; ++k)
        if (typed[k]) real[k] = std::atof(typed[k]);
    // The origin is chosen before the conversions below, so typed values are stored relative to
    // the new origin.
    if (typed[0] || typed[1] || typed[2]) chooseOriginAt(engine, real[0], real[1], real[2]);
    if (typed[0]) c.x = toStored(real[0], c.origin.x);
    if (typed[1]) c.y = toStored(real[1], c.origin.y);
    if (typed[2]) c.z = toStored(real[2], c.origin.z);
    // Yaw and pitch are stored as given here, without the wrapping of turn or the clamp of tilt.
    if (const char* t = tokenTextOr(line, tok::Yaw, nullptr)) c.yaw = angle(t);
    if (const char* t = tokenTextOr(line, tok::Pitch, nullptr)) c.pitch = angle(t);
}

void changeXplane(velRenderer& c, const velCliThread& line) {
    uint8_t colour[4] = {c.xplaneColor[0], c.xplaneColor[1], c.xplaneColor[2], c.xplaneColor[3]};
    // A colour token sets only red, green and blue; alpha keeps its value.
    if (tokenColor(line, colour, false)) {
        c.xplaneColor[0] = colour[0];
        c.xplaneColor[1] = colour[1];
        c.xplaneColor[2] = colour[2];
    }
    if (hasToken(line, tok::XplaneAlpha))
        c.xplaneColor[3] = static_cast<uint8_t>(c.xplaneColor[3] + tokenInt(line, tok::Step, 0));
}

}  // namespace

bool runCameraBlock(Engine& engine, velCliThread& line) {
    if (!hasToken(line, tok::Camera)) return false;
    velRenderer& c = *engine.renderer;
    if (hasToken(line, tok::Log)) {
        // Prints real coordinates and angles in degrees as a `camera set` line that can be run
        // again.
        logLine(0, "camera set %.6f %.6f %.6f %.1f %.1f\n", toReal(c.x, c.origin.x),
                toReal(c.y, c.origin.y), toReal(c.z, c.origin.z), degrees(c.yaw), degrees(c.pitch));
        return true;
    }
    if (const char* file = tokenTextOr(line, tok::CaptureFile, nullptr)) {
        if (!c.capture(file)) line.print("Cannot save screenshot '%s'\r\n", file);
        return true;
    }
    // `by` belongs to the motion keywords only; the `by` of `look` is not applied.
    bool moving = hasToken(line, tok::Advance) || hasToken(line, tok::Retreat) ||
                  hasToken(line, tok::Left) || hasToken(line, tok::Right) ||
                  hasToken(line, tok::Up) || hasToken(line, tok::Down);
    // The `by` step applies only with a motion keyword. `slightly` then cuts both steps to a
    // tenth: 0.5 becomes 0.05.
    float s = moving ? tokenFloat(line, tok::Step, engine.walkStep) : engine.walkStep;
    float r = engine.rotateStep;
    if (hasToken(line, tok::Slightly)) {
        s *= 0.1f;
        r *= 0.1f;
    }

    // `set` and `xplane` run only when no motion or look keyword matched.
    if (!moveCamera(engine, line, s) && !lookCamera(engine, line, r)) {
        if (hasToken(line, tok::Set)) setCamera(engine, line);
        else if (hasToken(line, tok::Xplane)) changeXplane(c, line);
    }
    setCameraStatus(engine);
    // Returns false after a camera line has run, unlike the log and capture paths, which return
    // true.
    return false;
}
