#pragma once
// Loads a camera's photograph into the renderer's one camera texture. Only one image is
// resident at a time; switching cameras decodes and uploads again.
struct NvmCamera;

// Decodes the photograph padded to powers of two (which fills the camera's size and
// TextureInfo), skips texels until it fits the GL's maximum texture size and uploads it
// into `texture`. `sizeLimit` replaces the GL's maximum when it is not 0. False when the
// image cannot be loaded; the texture then keeps its old picture. Needs a current GL
// context.
bool uploadCameraImage(NvmCamera& camera, unsigned texture, unsigned sizeLimit);
