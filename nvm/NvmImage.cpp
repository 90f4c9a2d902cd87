// The photograph of a camera, looked up in the reconstruction's folder: the folder and
// the camera's file name joined with "/", the separator of the platforms this builds on.
#include <string>

#include "nvm/NvmData.h"

uint8_t* NvmData::loadImage(NvmCamera& camera, TextureInfo& info, bool padToPowerOfTwo) {
    const std::string file = directory + "/" + camera.fileName;
    uint8_t* pixels = loadJpegImage(file.c_str(), info, padToPowerOfTwo);
    if (!pixels) return nullptr;
    camera.width = static_cast<float>(info.imageWidth);
    camera.height = static_cast<float>(info.imageHeight);
    camera.textureInfo = info;
    return pixels;
}
