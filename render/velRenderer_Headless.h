#pragma once
// The renderer of the command-line program: draws into an offscreen framebuffer, and
// since nothing paints on its own there, a capture first draws the Engine's current
// state. The GL context is made on first need, so runs that never draw never pay for it.
#include <memory>

#include "render/velRenderer_AncientGL.h"

class HeadlessContext;

class velRenderer_Headless : public velRenderer_AncientGL {
public:
    velRenderer_Headless(unsigned width, unsigned height);
    // With the context made at once; null with lastError set when there is none.
    static std::unique_ptr<velRenderer_Headless> create(unsigned width, unsigned height);
    ~velRenderer_Headless() override;

    // Makes the offscreen context current, creating it the first time. After a failure
    // (logged once, with lastError set) it stays false without trying again.
    bool ensureContext();

    void render(Engine& engine) override;
    void resize(unsigned w, unsigned h) override;
    // A camera made active needs its photograph in the texture at once (the match
    // stepping reads which camera that is), so this makes the context if need be.
    void cameraChanged(NvmCamera* camera) override;
    bool capture(const char* fileName) override;

    // Set once the Engine exists (the renderer is built first).
    Engine* engine = nullptr;

protected:
    bool prepareContext() override;

private:
    std::unique_ptr<HeadlessContext> context_;
    bool contextFailed_ = false;
};
