#pragma once
// Walking the lines of OFF text: single lines, runs of lines with the pages behind them
// handed back, and long runs split over two threads.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

namespace off {

// One line of the text: [begin, end), end at its line feed or at the end of the text.
struct Line {
    const char* begin;
    const char* end;
};

inline bool nextLine(const char*& p, const char* textEnd, Line& line) {
    if (p >= textEnd) return false;
    const char* feed = static_cast<const char*>(std::memchr(p, '\n', textEnd - p));
    line.begin = p;
    line.end = feed ? feed : textEnd;
    p = feed ? feed + 1 : textEnd;
    return true;
}

// Header and counts lines are compared without their line end and anything after a
// carriage return.
inline std::string_view cutLine(const Line& line) {
    const char* cr = static_cast<const char*>(std::memchr(line.begin, '\r', line.end - line.begin));
    return std::string_view(line.begin, (cr ? cr : line.end) - line.begin);
}

// Unmaps the pages of a mapped file that a run of lines has gone past, so that a large
// file does not stay resident beside the arrays it fills (the page cache keeps it). Only
// for text that is a private mapping of a file: anything else must not be dropped.
class PageRelease {
public:
    explicit PageRelease(bool enabled) : enabled_(enabled) {}

    // Releases the whole pages inside [from, to).
    void between(const char* from, const char* to) const {
        if (!enabled_) return;
        const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
        const uintptr_t end = reinterpret_cast<uintptr_t>(to) & ~(page - 1);
        if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    }

private:
    bool enabled_;
};

// How often a run hands back the pages behind it.
constexpr size_t kReleaseBytes = size_t{2} << 20;

inline const char* skipLines(const char* p, const char* textEnd, uint64_t n, uint64_t& skipped,
                             const PageRelease& release) {
    skipped = 0;
    const char* released = p;
    while (skipped < n && p < textEnd) {
        const char* feed = static_cast<const char*>(std::memchr(p, '\n', textEnd - p));
        p = feed ? feed + 1 : textEnd;
        ++skipped;
        if (static_cast<size_t>(p - released) >= kReleaseBytes) {
            release.between(released, p);
            released = p;
        }
    }
    release.between(released, p);
    return p;
}

// How a run of lines ended: `parsed` lines were stored; unless all were, the line at
// `parsed` was missing (endOfText) or malformed.
struct RunResult {
    uint64_t parsed = 0;
    bool endOfText = false;
    const char* next = nullptr;
};

// Runs parseLine(line, index) over up to `count` lines from `p`.
template <typename ParseLine>
RunResult parseRun(const char* p, const char* textEnd, uint64_t count, const PageRelease& release,
                   ParseLine parseLine) {
    RunResult result;
    Line line;
    const char* released = p;
    for (; result.parsed < count; ++result.parsed) {
        if (!nextLine(p, textEnd, line)) {
            result.endOfText = true;
            break;
        }
        if (!parseLine(line, result.parsed)) break;
        if ((result.parsed & 0x3fff) == 0 && static_cast<size_t>(p - released) >= kReleaseBytes) {
            release.between(released, line.begin);
            released = line.begin;
        }
    }
    release.between(released, p);
    result.next = p;
    return result;
}

// Below this many lines a second thread costs more than it saves.
constexpr uint64_t kSplitThreshold = 1 << 16;

// Parses `count` lines starting at `p` with parseRun(p, n, firstIndex), on two threads
// when there are many: the helper skips to the middle line and takes the second half
// while this thread parses the first. The result reads as if one thread had gone
// through the lines in order.
template <typename ParseRun>
RunResult parseInHalves(const char* p, const char* textEnd, uint64_t count,
                        const PageRelease& release, ParseRun parseRun) {
    if (count < kSplitThreshold) return parseRun(p, count, uint64_t{0});
    const uint64_t half = count / 2;
    RunResult second;
    std::thread helper;
    auto parseSecondHalf = [&] {
        uint64_t skipped = 0;
        const char* middle = skipLines(p, textEnd, half, skipped, release);
        if (skipped < half) {
            second.endOfText = true;  // the first half meets the end on its own
            second.next = textEnd;
            return;
        }
        second = parseRun(middle, count - half, half);
    };
    try {
        helper = std::thread(parseSecondHalf);
    } catch (const std::system_error&) {
        return parseRun(p, count, uint64_t{0});  // no thread to be had: one pass does it
    }
    RunResult first = parseRun(p, half, uint64_t{0});
    helper.join();
    if (first.parsed < half) return first;
    second.parsed += half;
    return second;
}

}  // namespace off
