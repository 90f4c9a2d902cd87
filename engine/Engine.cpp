/*
 * Implements the Engine's command forwarding, model adding, status text and camera motion. The
 * command methods return empty text when no command thread is linked. The motion methods change
 * the renderer's camera position and angles directly: turn keeps yaw between 0 and 2 pi, and tilt
 * clamps pitch to plus or minus 89 degrees.
 */
#include "engine/Engine.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "cli/velCliThread.h"
#include "engine/EditJournal.h"
#include "engine/MessageLog.h"
#include "engine/SceneLoad.h"
#include "model/velModel.h"
#include "nvm/Reproject.h"
#include "render/velRenderer.h"

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr float kMaxPitch = 1.553343f;  // 89 degrees
constexpr float kQuarterTurn = 1.5707964f;
}  // namespace

Engine::Engine(velRenderer* r) : journal(std::make_unique<EditJournal>(*this)), renderer(r) {}

// Models release their display lists through the renderer, which outlives the Engine.
Engine::~Engine() = default;

std::string Engine::runText(const char* text) {
    if (!thread) return std::string();
    return thread->runText(text);
}

std::string Engine::runFormatted(const char* format, ...) {
    if (!thread) return std::string();
    // Longer formatted text is cut by vsnprintf to 1022 characters plus the terminator.
    char text[1023];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The text goes on as a "%s" argument so that its percent signs are not read a second time.
    return thread->runFormatted("%s", text);
}

bool Engine::addModelFromFile(const char* path) {
    // The model joins the slots only after a successful load; on failure the unique_ptr frees it.
    auto model = std::make_unique<velModel>(renderer);
    if (!loadIntoScene(*this, *model, path, false, nullptr)) return false;
    models.push_back(std::move(model));
    return true;
}

void Engine::setStatus(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // With a size of 255, at most 254 characters and the terminator are written.
    std::vsnprintf(statusText, 255, format, args);
    va_end(args);
    statusChanged = true;
    if (statusListener) statusListener(statusText);
}

void Engine::walk(float d) {
    velRenderer& c = *renderer;
    // Walking follows the view direction, pitch included, so a pitched camera also climbs or
    // sinks.
    c.x += cosf(c.yaw) * cosf(c.pitch) * d;
    c.y += sinf(c.pitch) * d;
    c.z += sinf(c.yaw) * cosf(c.pitch) * d;
}

void Engine::strafe(float d) {
    velRenderer& c = *renderer;
    // Strafing moves level, along yaw minus a quarter turn, and ignores pitch.
    float a = c.yaw - kQuarterTurn;
    c.x += cosf(a) * d;
    c.z += sinf(a) * d;
}

void Engine::turn(float d) {
    velRenderer& c = *renderer;
    c.yaw += d;
    // `camera set` accepts any yaw; stepping a huge or infinite one by 2 pi would never
    // bring it into range.
    if (!std::isfinite(c.yaw)) c.yaw = 0.0f;
    // Beyond four turns, fmod brings yaw within one turn so the loops below stay short: 100
    // becomes about 5.75.
    if (std::fabs(c.yaw) > 4 * kTwoPi) c.yaw = std::fmod(c.yaw, kTwoPi);
    while (c.yaw < 0.0f) c.yaw += kTwoPi;
    while (c.yaw > kTwoPi) c.yaw -= kTwoPi;
}

void Engine::tilt(float d) {
    velRenderer& c = *renderer;
    c.pitch += d;
    if (c.pitch < -kMaxPitch) c.pitch = -kMaxPitch;
    if (c.pitch > kMaxPitch) c.pitch = kMaxPitch;
}
