#include "model/OffReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <thread>

#include "engine/MessageLog.h"
#include "model/ModelReaders.h"
#include "model/OffNumbers.h"

namespace {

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
std::string_view cutLine(const Line& line) {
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

const char* skipLines(const char* p, const char* textEnd, uint64_t n, uint64_t& skipped,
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

struct Layout {
    bool colours;
    bool normals;
    unsigned fields() const { return 3 + (colours ? 3 : 0) + (normals ? 3 : 0); }
};

// How a run of lines ended: `parsed` lines were stored; unless all were, the line at
// `parsed` was missing (endOfText) or malformed.
struct RunResult {
    uint64_t parsed = 0;
    bool endOfText = false;
    const char* next = nullptr;
};

bool parseVertex(const Line& line, Layout layout, VertexRecord& v) {
    const char* p = line.begin;
    const char* end = line.end;
    float x, y, z;
    if (!(p = off::parseFloat(p, end, x)) || !(p = off::parseFloat(p, end, y)) ||
        !(p = off::parseFloat(p, end, z))) {
        return false;
    }
    uint64_t r = 0, g = 0, b = 0;
    if (layout.colours && (!(p = off::parseUnsigned(p, end, r)) ||
                           !(p = off::parseUnsigned(p, end, g)) ||
                           !(p = off::parseUnsigned(p, end, b)))) {
        return false;
    }
    float nx = 0, ny = 0, nz = 0;
    if (layout.normals && (!(p = off::parseFloat(p, end, nx)) ||
                           !(p = off::parseFloat(p, end, ny)) ||
                           !(p = off::parseFloat(p, end, nz)))) {
        return false;
    }
    v.x = x;
    v.y = y;
    v.z = z;
    v.spare = 0;
    if (layout.colours) {
        v.r = static_cast<uint8_t>(r);
        v.g = static_cast<uint8_t>(g);
        v.b = static_cast<uint8_t>(b);
    }
    if (layout.normals) {
        v.nx = nx;
        v.ny = ny;
        v.nz = nz;
    }
    return true;
}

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

struct FaceRun {
    uint32_t fileVertexCount;
    uint32_t offset;
};

bool parseFace(const Line& line, FaceRun run, FaceRecord& face) {
    const char* p = line.begin;
    uint64_t n, a, b, c;
    if (!(p = off::parseUnsigned(p, line.end, n)) || !(p = off::parseUnsigned(p, line.end, a)) ||
        !(p = off::parseUnsigned(p, line.end, b)) || !(p = off::parseUnsigned(p, line.end, c))) {
        return false;
    }
    if (n != 3 || a >= run.fileVertexCount || b >= run.fileVertexCount ||
        c >= run.fileVertexCount) {
        return false;
    }
    face.a = static_cast<uint32_t>(a) + run.offset;
    face.b = static_cast<uint32_t>(b) + run.offset;
    face.c = static_cast<uint32_t>(c) + run.offset;
    return true;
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
    std::thread helper([&] {
        uint64_t skipped = 0;
        const char* middle = skipLines(p, textEnd, half, skipped, release);
        if (skipped < half) {
            second.endOfText = true;  // the first half meets the end on its own
            second.next = textEnd;
            return;
        }
        second = parseRun(middle, count - half, half);
    });
    RunResult first = parseRun(p, half, uint64_t{0});
    helper.join();
    if (first.parsed < half) return first;
    second.parsed += half;
    return second;
}

struct Counts {
    uint32_t vertices;
    uint32_t faces;
};

// "%u %u" as a count line; signs and numbers above 32 bits are not counts.
bool parseCount(const char*& p, const char* end, uint64_t& value) {
    p = off::skipBlanks(p, end);
    if (p < end && *p == '+') ++p;
    if (p >= end || *p < '0' || *p > '9') return false;
    value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        if (value <= UINT32_MAX) value = value * 10 + (*p - '0');
    }
    return true;
}

// The least number of bytes that could hold the announced lines: every field is at least
// one character and needs one character to part it from the previous one.
uint64_t leastBodyBytes(uint64_t vertices, uint64_t faces, Layout layout) {
    if (vertices + faces == 0) return 0;
    return vertices * (2 * layout.fields()) + faces * 8 - 1;
}

uint64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

const char* afterLastBackslash(const char* name) {
    const char* cut = std::strrchr(name, '\\');
    return cut ? cut + 1 : name;
}

class OffRead {
public:
    OffRead(velModel& model, const char* fileName, bool append, const Rgba* colour,
            bool mappedFile)
        : model_(model), fileName_(fileName), colour_(colour), release_(mappedFile),
          appending_(append && (model.flags & Loaded)),
          shown_(appending_ ? model.displayName.data() : afterLastBackslash(fileName)) {}

    bool run(const char* text, size_t size) {
        const char* p = text;
        const char* end = text + size;
        Layout layout{};
        Counts counts{};
        if (!readHeader(p, end, layout) || !readCounts(p, end, layout, counts)) return false;
        startReplacing(layout);
        return readBody(p, end, layout, counts);
    }

private:
    bool readHeader(const char*& p, const char* end, Layout& layout) {
        Line line;
        if (!nextLine(p, end, line)) {
            logError("No header in file: %s", shown_);
            return false;
        }
        const std::string_view word = cutLine(line);
        if (word != "OFF" && word != "COFF" && word != "NOFF" && word != "NCOFF") {
            logError("Wrong (C)OFF header in file: %s", shown_);
            return false;
        }
        layout.colours = word == "COFF" || word == "NCOFF";
        layout.normals = word == "NOFF" || word == "NCOFF";
        if (layout.normals) logLine(1, "Will read vertex normals from this file");
        if (layout.colours) logLine(1, "Will read vertex colors from this file");
        return true;
    }

    bool readCounts(const char*& p, const char* end, Layout layout, Counts& counts) {
        Line line;
        uint64_t v = 0, f = 0;
        bool found = nextLine(p, end, line);
        if (found) {
            const std::string_view cut = cutLine(line);
            const char* q = cut.data();
            const char* qEnd = q + cut.size();
            found = parseCount(q, qEnd, v) && parseCount(q, qEnd, f);
        }
        if (!found) {
            logError("No information on number of points/faces in file: %s", shown_);
            return false;
        }
        // Refused before anything is freed or allocated, so the model stays as it was.
        const uint64_t oldV = appending_ ? model_.vertexCount : 0;
        const uint64_t oldF = appending_ ? model_.faceCount : 0;
        const bool tooMany = v > UINT32_MAX || f > UINT32_MAX || oldV + v > UINT32_MAX ||
                             oldF + f > UINT32_MAX ||
                             leastBodyBytes(v, f, layout) > static_cast<uint64_t>(end - p) ||
                             (oldV + v) * (sizeof(VertexRecord) + 1) +
                                     (oldF + f) * sizeof(FaceRecord) >
                                 physicalMemoryBytes();
        if (tooMany) {
            logError("Too many points/faces announced in file: %s", shown_);
            return false;
        }
        counts.vertices = static_cast<uint32_t>(v);
        counts.faces = static_cast<uint32_t>(f);
        return true;
    }

    void startReplacing(Layout layout) {
        model_.setFileName(fileName_, appending_);
        if (appending_) {
            oldVertices_ = model_.vertexCount;
            oldFaces_ = model_.faceCount;
            model_.releaseAdjacency();
        } else {
            logLine(1, "Deleting old model data");
            model_.freeData();
        }
        model_.flags &= ~static_cast<uint32_t>(HasColors | HasNormals);
        if (layout.colours) model_.flags |= HasColors;
        if (layout.normals) model_.flags |= HasNormals;
    }

    bool readBody(const char*& p, const char* end, Layout layout, Counts counts) {
        const char* shown = model_.displayName.data();
        model_.resizeBuffers(oldVertices_ + counts.vertices, oldFaces_ + counts.faces);
        logLine(1, "%s: Reading %d vertexes", shown, static_cast<int>(counts.vertices));

        VertexRecord* vertexOut = model_.vertices + oldVertices_;
        uint8_t* flagOut = model_.vertexFlags + oldVertices_;
        const RunResult vertices = parseInHalves(
            p, end, counts.vertices, release_, [&](const char* from, uint64_t n, uint64_t first) {
                VertexRecord* records = vertexOut + first;
                uint8_t* marks = flagOut + first;
                return parseRun(from, end, n, release_, [&](const Line& line, uint64_t i) {
                    marks[i] = 0;
                    return parseVertex(line, layout, records[i]);
                });
            });
        if (vertices.parsed < counts.vertices) {
            model_.freeData();
            logError(vertices.endOfText
                         ? "Premature end of file '%s', while reading vertex %d of %d"
                         : "Premature end of line in '%s', while reading vertex %d of %d",
                     shown, static_cast<int>(vertices.parsed), static_cast<int>(counts.vertices));
            return false;
        }
        if (counts.vertices > 0) p = vertices.next;
        model_.applyColor(colour_, oldVertices_);

        logLine(2, "Loading %d faces...", static_cast<int>(counts.faces));
        FaceRecord* faceOut = model_.faces + oldFaces_;
        const FaceRun run{counts.vertices, oldVertices_};
        const RunResult faces = parseInHalves(
            p, end, counts.faces, release_, [&](const char* from, uint64_t n, uint64_t first) {
                FaceRecord* records = faceOut + first;
                return parseRun(from, end, n, release_, [&](const Line& line, uint64_t i) {
                    return parseFace(line, run, records[i]);
                });
            });
        if (faces.parsed < counts.faces) {
            model_.freeData();
            logError(faces.endOfText
                         ? "Premature end of file in '%s', while reading face %d of %d"
                         : "Premature end of line in '%s', while reading face %d of %d",
                     shown, static_cast<int>(faces.parsed), static_cast<int>(counts.faces));
            return false;
        }
        logLine(1, "All data loaded.");
        model_.finishLoad();
        return true;
    }

    velModel& model_;
    const char* fileName_;
    const Rgba* colour_;
    const PageRelease release_;
    const bool appending_;
    const char* shown_;
    uint32_t oldVertices_ = 0;
    uint32_t oldFaces_ = 0;
};

// The whole file mapped read-only; empty files map to nothing.
class MappedFile {
public:
    explicit MappedFile(const char* name) {
        fd_ = ::open(name, O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return;
        struct stat info {};
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        size_ = static_cast<size_t>(info.st_size);
        if (size_ == 0) return;
        void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (mapped == MAP_FAILED) {
            ::close(fd_);
            fd_ = -1;
            size_ = 0;
            return;
        }
        data_ = static_cast<const char*>(mapped);
        ::madvise(mapped, size_, MADV_SEQUENTIAL);
    }
    ~MappedFile() {
        if (data_) ::munmap(const_cast<char*>(data_), size_);
        if (fd_ >= 0) ::close(fd_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    const char* data() const { return data_; }
    size_t size() const { return size_; }

private:
    int fd_ = -1;
    const char* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace

bool loadOffText(velModel& model, const char* fileName, const char* text, size_t size,
                 bool append, const Rgba* colour) {
    if (!fileName) fileName = "";
    return OffRead(model, fileName, append, colour, false).run(text, size);
}

bool loadOffModel(velModel& model, const char* fileName, bool append, const Rgba* colour) {
    if (!fileName) fileName = "";
    MappedFile file(fileName);
    if (!file.isOpen()) {
        const bool appending = append && (model.flags & Loaded);
        logError("Cannot open file: %s",
                 appending ? model.displayName.data() : afterLastBackslash(fileName));
        return false;
    }
    return OffRead(model, fileName, append, colour, true).run(file.data(), file.size());
}
