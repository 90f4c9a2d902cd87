/*
 * Screens a path before a reader opens it: stat follows links, and a path stat cannot describe is
 * let through.
 */
#include "model/DataFile.h"

#include <sys/stat.h>

#include "engine/MessageLog.h"

bool isSpecialFile(const char* path) {
    struct stat info {};
    return path && ::stat(path, &info) == 0 && !S_ISREG(info.st_mode);
}

bool acceptDataFile(const char* path, const char* shownName) {
    if (!isSpecialFile(path)) return true;
    logError("Not a regular file: %s", shownName ? shownName : path);
    return false;
}
