/*
 * Finds a photograph's file on disk. It tries the name as given (absolute, else joined to the
 * folder), then the name's last component in the folder, then that component in its images
 * subfolder. The first regular file that stat reports wins.
 */
#include "nvm/PhotoLookup.h"

#include <sys/stat.h>

namespace {

bool regularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string lastComponent(const std::string& name) {
    const size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

}  // namespace

PhotoLocation locatePhotograph(const std::string& directory, const std::string& fileName) {
    PhotoLocation at;
    at.path = !fileName.empty() && fileName[0] == '/' ? fileName : directory + "/" + fileName;
    if (regularFile(at.path)) {
        at.found = true;
        return at;
    }
    const std::string base = lastComponent(fileName);
    // A name ending in "/" or "\" leaves no component to try, so the result stays not found.
    if (base.empty()) return at;
    for (const std::string& candidate : {directory + "/" + base, directory + "/images/" + base}) {
        if (!regularFile(candidate)) continue;
        // The fields are, in order, path, found and asGiven; false marks a match made by the
        // fallback steps.
        at = {candidate, true, false};
        return at;
    }
    return at;
}
