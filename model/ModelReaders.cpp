#include "model/ModelReaders.h"

#include <cctype>
#include <cstring>

#include "engine/MessageLog.h"
#include "model/E57ModelReader.h"

namespace {

bool endsWithNoCase(const char* name, size_t length, const char* ending) {
    const size_t n = std::strlen(ending);
    if (length < n) return false;
    const char* tail = name + length - n;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(tail[i])) != ending[i]) return false;
    }
    return true;
}

const char* afterLastBackslash(const char* name) {
    const char* cut = std::strrchr(name, '\\');
    return cut ? cut + 1 : name;
}

NvmModelLoader nvmModelLoader = nullptr;

}  // namespace

void setNvmModelLoader(NvmModelLoader loader) { nvmModelLoader = loader; }

ModelFileKind modelFileKind(const char* name) {
    const size_t length = name ? std::strlen(name) : 0;
    if (length < 4) return ModelFileKind::Off;
    if (endsWithNoCase(name, length, ".ply")) return ModelFileKind::Ply;
    if (endsWithNoCase(name, length, ".nvm")) return ModelFileKind::Nvm;
    if (endsWithNoCase(name, length, ".3d")) return ModelFileKind::Survex;
    if (endsWithNoCase(name, length, ".e57")) return ModelFileKind::E57;
    // The centre-line reader knows these by their content too; sending them to the OFF
    // reader could only fail.
    for (const char* ending : {".pos", ".plt", ".sht", ".adj"})
        if (endsWithNoCase(name, length, ending)) return ModelFileKind::Survex;
    return ModelFileKind::Off;
}

bool loadModelFile(velModel& model, const char* fileName, bool append, const Rgba* colour) {
    if (!fileName) fileName = "";
    switch (modelFileKind(fileName)) {
    case ModelFileKind::Ply: return loadPlyModel(model, fileName, append, colour);
    case ModelFileKind::Survex: return loadSurvexModel(model, fileName, append);
    case ModelFileKind::E57: return loadE57Model(model, fileName, append);
    case ModelFileKind::Nvm:
        if (nvmModelLoader) return nvmModelLoader(model, fileName, append);
        logError("Cannot load NVM file %s: NVM models are not supported in this build",
                 afterLastBackslash(fileName));
        return false;
    case ModelFileKind::Off: break;
    }
    return loadOffModel(model, fileName, append, colour);
}
