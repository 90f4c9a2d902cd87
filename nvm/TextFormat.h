/*
 * Appends printf-formatted text of any length: a first vsnprintf measures the output, then a
 * second formats it into the grown string.
 */
#pragma once
// printf-style appending to a std::string, any length.
#include <cstdarg>
#include <cstdio>
#include <string>

inline void appendf(std::string& text, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

inline void appendf(std::string& text, const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    // The first vsnprintf consumes args, so the copy is kept for the second.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // Empty output or a formatting error (n <= 0) leaves text unchanged.
    if (n > 0) {
        const size_t old = text.size();
        // The extra byte holds the terminator vsnprintf writes; the resize below trims it off.
        text.resize(old + size_t(n) + 1);
        std::vsnprintf(text.data() + old, size_t(n) + 1, format, again);
        text.resize(old + size_t(n));
    }
    va_end(again);
}
