#pragma once
// An offscreen OpenGL context that needs no display server: Mesa's surfaceless EGL
// platform, a compatibility-profile context (the fixed-function pipeline), and a
// framebuffer object with RGBA8 colour and 24-bit depth that all drawing goes into.
#include <memory>

class HeadlessContext {
public:
    // Null with lastError set when no context can be had.
    static std::unique_ptr<HeadlessContext> create(unsigned width, unsigned height);
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    // Makes this context current and binds its framebuffer for drawing and reading.
    bool makeCurrent();
    // Reallocates the framebuffer's storage; the context becomes current.
    bool resize(unsigned width, unsigned height);

    unsigned width() const { return width_; }
    unsigned height() const { return height_; }

private:
    HeadlessContext() = default;
    bool createFramebuffer();
    bool allocateStorage(unsigned width, unsigned height);

    void* display_ = nullptr;
    void* context_ = nullptr;
    unsigned framebuffer_ = 0;
    unsigned colourBuffer_ = 0;
    unsigned depthBuffer_ = 0;
    unsigned width_ = 0, height_ = 0;
};
