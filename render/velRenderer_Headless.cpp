#include "render/velRenderer_Headless.h"

#include "engine/MessageLog.h"
#include "render/HeadlessContext.h"

std::unique_ptr<velRenderer_Headless> velRenderer_Headless::create(unsigned width,
                                                                   unsigned height) {
    std::unique_ptr<velRenderer_Headless> renderer(new velRenderer_Headless);
    renderer->context_ = HeadlessContext::create(width, height);
    if (!renderer->context_ || !renderer->initGL()) return nullptr;
    renderer->velRenderer_AncientGL::resize(width, height);
    return renderer;
}

velRenderer_Headless::~velRenderer_Headless() = default;

void velRenderer_Headless::render(Engine& target) {
    if (context_->makeCurrent()) velRenderer_AncientGL::render(target);
}

void velRenderer_Headless::resize(unsigned w, unsigned h) {
    // The drawable keeps its old size when the new one cannot be allocated, so that a
    // capture never reads past the framebuffer.
    if (context_->resize(w, h)) velRenderer_AncientGL::resize(w, h);
}

bool velRenderer_Headless::capture(const char* fileName) {
    if (!context_->makeCurrent()) return false;
    if (engine != nullptr) velRenderer_AncientGL::render(*engine);
    return velRenderer_AncientGL::capture(fileName);
}
