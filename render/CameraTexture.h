#pragma once
// Loads a camera's photograph into the renderer's one camera texture. Only one image is
// resident at a time; switching cameras decodes and uploads again.
#include <cstddef>

class ImageWorkspace;
struct NvmCamera;

// Decodes the photograph padded to powers of two (which fills the camera's size and
// TextureInfo), skips texels until it fits the GL's maximum texture size and uploads it
// into `texture`. `sizeLimit` replaces the GL's maximum when it is not 0. False when the
// image cannot be loaded; the texture then keeps its old picture. Needs a current GL
// context.
bool uploadCameraImage(NvmCamera& camera, unsigned texture, unsigned sizeLimit);
// The same through `workspace`, whose buffers the next switch reuses. A workspace
// grown past what is worth keeping for a photograph (see kKeptImageBytes) is released.
bool uploadCameraImage(NvmCamera& camera, unsigned texture, unsigned sizeLimit,
                       ImageWorkspace& workspace);

// Enough for a 24-megapixel photograph (8192 x 4096 texels and the decoder's planes);
// larger ones are rare enough to pay for fresh memory each time.
constexpr size_t kKeptImageBytes = size_t(256) << 20;
