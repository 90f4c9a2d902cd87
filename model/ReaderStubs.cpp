// Stand-ins for the PLY and Survex readers until their real implementations land in
// this folder; the weak definitions give way to the real ones at link time. Delete this
// file once both readers are in.
#include <cstring>

#include "engine/MessageLog.h"
#include "model/ModelReaders.h"

namespace {
const char* shortName(const char* name) {
    const char* cut = std::strrchr(name, '\\');
    return cut ? cut + 1 : name;
}
}  // namespace

__attribute__((weak)) bool loadPlyModel(velModel&, const char* fileName, bool, const Rgba*) {
    logError("Cannot load %s: PLY files are not supported yet", shortName(fileName));
    return false;
}

__attribute__((weak)) bool loadSurvexModel(velModel&, const char* fileName, bool) {
    logError("Cannot load %s: Survex files are not supported yet", shortName(fileName));
    return false;
}
