#include "model/ModelReaders.h"

#include <cctype>
#include <cstring>

#include "model/E57ModelReader.h"
#include "nvm/NvmModelReader.h"

namespace {

// Centre lines and reconstructions take no colour.
bool readCentreLine(velModel& model, const char* fileName, bool append, const Rgba*) {
    return loadSurvexModel(model, fileName, append);
}

bool readNvm(velModel& model, const char* fileName, bool append, const Rgba*) {
    return loadNvmModel(model, fileName, append);
}

constexpr ModelFormat kModelFormats[] = {
    {"OFF", "off", loadOffModel},
    {"PLY", "ply", loadPlyModel},
    {"NVM", "nvm", readNvm},
    // The centre-line reader knows these by their content too; the OFF reader could only
    // fail on them.
    {"Survey centre line", "3d pos plt sht adj", readCentreLine},
    {"LAS", "las", loadLasModel},
    {"E57", "e57", loadE57Model},
    // Refused with a message that says why, rather than read as OFF.
    {nullptr, "laz", loadLasModel},
};

bool endsWithNoCase(const char* name, size_t length, const char* ending, size_t n) {
    // A dot and at least one character before it: ".3d" alone is no 3d file.
    if (length < n + 2 || name[length - n - 1] != '.') return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(name[length - n + i])) != ending[i])
            return false;
    }
    return true;
}

bool hasEnding(const char* name, size_t length, const char* endings) {
    for (const char* word = endings; *word;) {
        const size_t n = std::strcspn(word, " ");
        if (endsWithNoCase(name, length, word, n)) return true;
        word += n;
        word += std::strspn(word, " ");
    }
    return false;
}

}  // namespace

std::span<const ModelFormat> modelFormats() { return kModelFormats; }

const ModelFormat& modelFormatFor(const char* fileName) {
    const size_t length = fileName ? std::strlen(fileName) : 0;
    for (const ModelFormat& format : kModelFormats)
        if (hasEnding(fileName, length, format.endings)) return format;
    return kModelFormats[0];
}

bool loadModelFile(velModel& model, const char* fileName, bool append, const Rgba* colour) {
    if (!fileName) fileName = "";
    return modelFormatFor(fileName).read(model, fileName, append, colour);
}
