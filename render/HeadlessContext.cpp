/*
 * Sets up offscreen OpenGL through EGL. One surfaceless display is shared by every context in the
 * process, with a compatibility-profile context on it. A framebuffer object with colour and depth
 * renderbuffers takes the place of a window surface. create performs these steps in order and
 * returns null, with a logged error, at the first that fails. The half-built object's destructor
 * then releases what it already holds. makeCurrent rebinds the framebuffer every time, and resize
 * reallocates storage with the context current.
 */
#include "render/HeadlessContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "engine/MessageLog.h"
#include "render/GlHeaders.h"

namespace {

// Contexts in one process share the display, which stays initialised until the process
// ends: terminating it unloads the driver, which then leaves allocations behind that no
// one can free.
EGLDisplay surfacelessDisplay() {
    // The display is cached only on success; a failed attempt leaves it EGL_NO_DISPLAY, so the
    // next call tries again.
    static EGLDisplay display = EGL_NO_DISPLAY;
    if (display != EGL_NO_DISPLAY) return display;
    EGLDisplay candidate =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (candidate == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (eglInitialize(candidate, &major, &minor) != EGL_TRUE) return EGL_NO_DISPLAY;
    display = candidate;
    return display;
}

EGLContext compatibilityContext(EGLDisplay display) {
    // Any surface type is accepted, since nothing is drawn to an EGL surface; the first matching
    // config is taken.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                                       EGL_DONT_CARE, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (eglChooseConfig(display, configAttributes, &config, 1, &count) != EGL_TRUE || count < 1) {
        return EGL_NO_CONTEXT;
    }
    // eglCreateContext creates a context for the currently bound API, so desktop OpenGL must be
    // bound first.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return EGL_NO_CONTEXT;
    const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    return eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
}

}  // namespace

std::unique_ptr<HeadlessContext> HeadlessContext::create(unsigned width, unsigned height) {
    std::unique_ptr<HeadlessContext> c(new HeadlessContext);
    EGLDisplay display = surfacelessDisplay();
    if (display == EGL_NO_DISPLAY) {
        logError("Headless OpenGL: no surfaceless EGL display (EGL error 0x%x)",
                 static_cast<unsigned>(eglGetError()));
        return nullptr;
    }
    c->display_ = display;
    EGLContext context = compatibilityContext(display);
    if (context == EGL_NO_CONTEXT) {
        logError("Headless OpenGL: no compatibility-profile context (EGL error 0x%x)",
                 static_cast<unsigned>(eglGetError()));
        return nullptr;
    }
    c->context_ = context;
    // makeCurrent runs before createFramebuffer, so the GL calls there have a context. At that
    // point framebuffer_ is still 0, and nothing gets bound.
    if (!c->makeCurrent() || !c->createFramebuffer() || !c->resize(width, height)) {
        return nullptr;
    }
    return c;
}

HeadlessContext::~HeadlessContext() {
    EGLDisplay display = static_cast<EGLDisplay>(display_);
    // A null context means create failed before one existed, so there is nothing to release.
    if (context_ != nullptr) {
        // GL objects can be deleted only while their context is current; if that fails, they go
        // away with the context. GL ignores names that are still 0.
        if (makeCurrent()) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            const GLuint renderbuffers[2] = {colourBuffer_, depthBuffer_};
            glDeleteRenderbuffers(2, renderbuffers);
            const GLuint framebuffer = framebuffer_;
            glDeleteFramebuffers(1, &framebuffer);
        }
        // The display itself stays initialised (see surfacelessDisplay).
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, static_cast<EGLContext>(context_));
    }
}

bool HeadlessContext::makeCurrent() {
    EGLDisplay display = static_cast<EGLDisplay>(display_);
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                       static_cast<EGLContext>(context_)) != EGL_TRUE) {
        logError("Headless OpenGL: cannot make the context current (EGL error 0x%x)",
                 static_cast<unsigned>(eglGetError()));
        return false;
    }
    // With no EGL surface, drawing lands somewhere only while the framebuffer object is bound.
    if (framebuffer_ != 0) glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return true;
}

bool HeadlessContext::createFramebuffer() {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    GLuint renderbuffers[2] = {0, 0};
    glGenRenderbuffers(2, renderbuffers);
    framebuffer_ = framebuffer;
    colourBuffer_ = renderbuffers[0];
    depthBuffer_ = renderbuffers[1];
    // All three names are stored before this check, so the destructor deletes whichever of them
    // were created.
    if (framebuffer_ == 0 || colourBuffer_ == 0 || depthBuffer_ == 0) {
        logError("Headless OpenGL: cannot create a framebuffer object");
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return true;
}

bool HeadlessContext::allocateStorage(unsigned width, unsigned height) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width == 0 || height == 0 || width > static_cast<unsigned>(maxSize) ||
        height > static_cast<unsigned>(maxSize)) {
        logError("Headless OpenGL: cannot draw %ux%u pixels (1 to %d each way)", width, height,
                 static_cast<int>(maxSize));
        return false;
    }
    // Earlier drawing may have left an error behind; only this allocation's count.
    while (glGetError() != GL_NO_ERROR) {}
    glBindRenderbuffer(GL_RENDERBUFFER, colourBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(width),
                          static_cast<GLsizei>(height));
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, static_cast<GLsizei>(width),
                          static_cast<GLsizei>(height));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    // Allocation failures such as running out of memory show up through glGetError, which the loop
    // above emptied beforehand.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE ||
        glGetError() != GL_NO_ERROR) {
        logError("Headless OpenGL: framebuffer of %ux%u pixels is incomplete", width, height);
        return false;
    }
    // Drawing and glReadPixels both use the framebuffer's single colour attachment.
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return true;
}

bool HeadlessContext::resize(unsigned width, unsigned height) {
    if (!makeCurrent()) return false;
    if (!allocateStorage(width, height)) return false;
    // The size is recorded only once storage has succeeded; after a failure, width() and height()
    // keep their previous values.
    width_ = width;
    height_ = height;
    return true;
}
