#pragma once
// Memory figures of the running process, read from /proc/self/status.
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The value in kB of a field such as "VmRSS" or "VmHWM", or -1 when it cannot be read.
inline long statusKb(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long value = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, n) == 0) value = std::strtol(line + n + 1, nullptr, 10);
    }
    std::fclose(f);
    return value;
}
