#include "model/DataFile.h"

#include <sys/stat.h>

#include "engine/MessageLog.h"

bool acceptDataFile(const char* path, const char* shownName) {
    if (!path) return true;
    struct stat info {};
    if (::stat(path, &info) != 0 || S_ISREG(info.st_mode)) return true;
    logError("Not a regular file: %s", shownName ? shownName : path);
    return false;
}
