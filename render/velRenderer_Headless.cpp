/*
 * Lets the fixed-function renderer run with no window: ensureContext makes a HeadlessContext on
 * first need and runs initGL, and each GL entry point here checks it first. Until a context
 * exists, resize only stores the size that ensureContext then gives the drawable. A failed
 * creation is remembered, so later calls return false without trying again.
 */
#include "render/velRenderer_Headless.h"

#include "engine/MessageLog.h"
#include "render/HeadlessContext.h"

velRenderer_Headless::velRenderer_Headless(unsigned w, unsigned h) {
    // No context exists yet, so this only stores the width and height that ensureContext reads.
    velRenderer_AncientGL::resize(w, h);
}

std::unique_ptr<velRenderer_Headless> velRenderer_Headless::create(unsigned width,
                                                                   unsigned height) {
    auto renderer = std::make_unique<velRenderer_Headless>(width, height);
    if (!renderer->ensureContext()) return nullptr;
    return renderer;
}

velRenderer_Headless::~velRenderer_Headless() = default;

bool velRenderer_Headless::ensureContext() {
    if (context_) return context_->makeCurrent();
    if (contextFailed_) return false;
    context_ = HeadlessContext::create(width, height);
    if (!context_ || !initGL()) {
        context_.reset();
        contextFailed_ = true;
        return false;
    }
    return true;
}

bool velRenderer_Headless::prepareContext() { return context_ && context_->makeCurrent(); }

void velRenderer_Headless::render(Engine& target) {
    if (ensureContext()) velRenderer_AncientGL::render(target);
}

void velRenderer_Headless::cameraChanged(NvmCamera* camera) {
    if (camera != nullptr) ensureContext();
    velRenderer_AncientGL::cameraChanged(camera);
}

void velRenderer_Headless::resize(unsigned w, unsigned h) {
    if (!context_) {
        velRenderer_AncientGL::resize(w, h);
        return;
    }
    // The drawable keeps its old size when the new one cannot be allocated, so that a
    // capture never reads past the framebuffer.
    if (context_->resize(w, h)) velRenderer_AncientGL::resize(w, h);
}

bool velRenderer_Headless::capture(const char* fileName) {
    if (!ensureContext()) return false;
    // Nothing paints the offscreen buffer on its own, so it is drawn before it is read.
    if (engine != nullptr) velRenderer_AncientGL::render(*engine);
    return velRenderer_AncientGL::capture(fileName);
}
