#pragma once
// The renderer of the command-line program: draws into an offscreen framebuffer, and
// since nothing paints on its own there, a capture first draws the Engine's current
// state.
#include <memory>

#include "render/velRenderer_AncientGL.h"

class HeadlessContext;

class velRenderer_Headless : public velRenderer_AncientGL {
public:
    // Null with lastError set when no offscreen context can be had.
    static std::unique_ptr<velRenderer_Headless> create(unsigned width, unsigned height);
    ~velRenderer_Headless() override;

    void render(Engine& engine) override;
    void resize(unsigned w, unsigned h) override;
    bool capture(const char* fileName) override;

    // Set once the Engine exists (the renderer is built first).
    Engine* engine = nullptr;

private:
    velRenderer_Headless() = default;
    std::unique_ptr<HeadlessContext> context_;
};
