#pragma once
// Photogrammetric data of a model (cameras, sparse points, measurements). Only the
// fields other subsystems need today; the NVM reader fills the rest when it lands.
#include <string>

struct NvmCamera;

struct NvmData {
    std::string path;  // the NVM file as given to the load command
};
