/*
 * Loads a camera's photograph through its NvmData and uploads it as an RGBA GL texture. It first
 * sets the texture parameters on the bound texture and shrinks the texels to the size limit.
 * putTexels reuses the texture's storage when size and format match. A caller-kept workspace holds
 * decoder buffers between calls, and is released once it holds more than kKeptImageBytes.
 */
#include "render/CameraTexture.h"

#include "engine/MessageLog.h"
#include "nvm/ImageLoad.h"
#include "nvm/NvmData.h"
#include "render/GlHeaders.h"
#include "render/TexelReduction.h"

namespace {

void setTextureParameters(unsigned texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Nearest filtering at level 0 only, so no mipmaps are needed.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

unsigned maxTextureSize(unsigned sizeLimit) {
    // A nonzero sizeLimit overrides the GL's own maximum.
    if (sizeLimit != 0) return sizeLimit;
    GLint m = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m);
    // A non-positive answer from the query becomes 0.
    return m > 0 ? static_cast<unsigned>(m) : 0u;
}

// Replaces the bound texture's texels in place when its size stays: a new image of the
// same size would make the GL give up its storage and take fresh memory of tens of
// megabytes, whose first touch costs more than the copy.
void putTexels(const uint8_t* texels, unsigned w, unsigned h) {
    GLint haveW = 0, haveH = 0, format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &haveW);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &haveH);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    const auto sw = static_cast<GLsizei>(w), sh = static_cast<GLsizei>(h);
    if (haveW == sw && haveH == sh && (format == GL_RGBA || format == GL_RGBA8))
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sw, sh, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    else glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, sw, sh, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
}

}  // namespace

bool uploadCameraImage(NvmCamera& camera, unsigned texture, unsigned sizeLimit) {
    // The temporary workspace is freed on return, so nothing is kept for the next camera.
    ImageWorkspace workspace;
    return uploadCameraImage(camera, texture, sizeLimit, workspace);
}

bool uploadCameraImage(NvmCamera& camera, unsigned texture, unsigned sizeLimit,
                       ImageWorkspace& workspace) {
    NvmData& nvm = *camera.owner;
    uint8_t* texels = nvm.loadImage(camera, camera.textureInfo, true, workspace);
    // A failed load leaves the texture untouched.
    if (texels == nullptr) return false;
    setTextureParameters(texture);
    const unsigned m = maxTextureSize(sizeLimit);
    unsigned w = camera.textureInfo.bufferWidth, h = camera.textureInfo.bufferHeight;
    // w and h are updated in place to the reduced size that putTexels uploads.
    reduceTexelsToLimit(texels, w, h, m);
    putTexels(texels, w, h);
    // glGetError reports any error raised since it was last read, including the upload's.
    logLine(3, "glTexImage2D: %d, tsize = %d", static_cast<int>(glGetError()), static_cast<int>(m));
    logLine(2, "Loaded texture (%dx%d)", static_cast<int>(w), static_cast<int>(h));
    if (workspace.heldBytes() > kKeptImageBytes) workspace.release();
    return true;
}
