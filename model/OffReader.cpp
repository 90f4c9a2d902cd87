/*
 * Reads OFF text (plain, with colours, with normals or both) into a model, either replacing it or
 * appending after its vertices and faces. OffRead checks the header and counts before touching the
 * model. It then clears or extends the model, picks a stored origin from the first vertex line,
 * and fills vertices and then triangles, each possibly on two threads, handing back mapped pages
 * it has passed. A short or malformed body frees the model's data and fails with a message.
 * loadOffModel maps a file; loadOffText reads text already in memory and never releases its pages.
 */
#include "model/OffReader.h"

#include <unistd.h>

#include <cstring>
#include <string_view>

#include "engine/MessageLog.h"
#include "model/DataFile.h"
#include "model/MappedFile.h"
#include "model/ModelOrigin.h"
#include "model/ModelReaders.h"
#include "model/OffLines.h"
#include "model/OffNumbers.h"
#include "model/PartialLoad.h"
#include "model/Progress.h"

namespace {

using off::Line;
using off::PageRelease;
using off::RunResult;

struct Layout {
    bool colours;
    bool normals;
    // Numbers on a vertex line: 3 for OFF, 6 for COFF or NOFF, 9 for NCOFF.
    unsigned fields() const { return 3 + (colours ? 3 : 0) + (normals ? 3 : 0); }
};

// The three coordinates; with an origin they are read in double and stored relative to
// it, without one straight to float (one rounding, as the text says).
const char* parsePosition(const char* p, const char* end, const double* origin, float& x, float& y,
                          float& z) {
    if (!origin) {
        if (!(p = off::parseFloat(p, end, x)) || !(p = off::parseFloat(p, end, y))) return nullptr;
        return off::parseFloat(p, end, z);
    }
    double rx, ry, rz;
    if (!(p = off::parseNumber(p, end, rx)) || !(p = off::parseNumber(p, end, ry)) ||
        !(p = off::parseNumber(p, end, rz))) {
        return nullptr;
    }
    x = toStored(rx, origin[0]);
    y = toStored(ry, origin[1]);
    z = toStored(rz, origin[2]);
    return p;
}

bool parseVertex(const Line& line, Layout layout, const double* origin, VertexRecord& v) {
    const char* p = line.begin;
    const char* end = line.end;
    float x, y, z;
    if (!(p = parsePosition(p, end, origin, x, y, z))) return false;
    // Colours follow strtoul rules and are cut to their low byte, so 256 stores 0 and -1 stores
    // 255.
    uint64_t r = 0, g = 0, b = 0;
    if (layout.colours &&
        (!(p = off::parseUnsigned(p, end, r)) || !(p = off::parseUnsigned(p, end, g)) ||
         !(p = off::parseUnsigned(p, end, b)))) {
        return false;
    }
    float nx = 0, ny = 0, nz = 0;
    if (layout.normals &&
        (!(p = off::parseFloat(p, end, nx)) || !(p = off::parseFloat(p, end, ny)) ||
         !(p = off::parseFloat(p, end, nz)))) {
        return false;
    }
    v.x = x;
    v.y = y;
    v.z = z;
    v.spare = 0;
    // Colour and normal fields of a part the layout lacks are left untouched.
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
    // Only triangles are taken; any other count, or an index past this file's vertices, fails the
    // line and with it the load.
    if (n != 3 || a >= run.fileVertexCount || b >= run.fileVertexCount ||
        c >= run.fileVertexCount) {
        return false;
    }
    // Indices count from this file's first vertex, so the old vertex count is added: index 0 after
    // 100 old vertices becomes 100.
    face.a = static_cast<uint32_t>(a) + run.offset;
    face.b = static_cast<uint32_t>(b) + run.offset;
    face.c = static_cast<uint32_t>(c) + run.offset;
    return true;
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
        // Accumulation stops once the value passes UINT32_MAX, so a longer number still reads as
        // too large without overflowing 64 bits.
        if (value <= UINT32_MAX) value = value * 10 + (*p - '0');
    }
    return true;
}

// The least number of bytes that could hold the announced lines: every field is at least
// one character and needs one character to part it from the previous one.
uint64_t leastBodyBytes(uint64_t vertices, uint64_t faces, Layout layout) {
    if (vertices + faces == 0) return 0;
    // The shortest vertex line of OFF is "0 0 0\n" (6 bytes) and the shortest face line is "3 0 1
    // 2\n" (8 bytes); the last line may lack its feed, so 2 vertices and 1 face need 2*6 + 8 - 1 =
    // 19 bytes.
    return vertices * (2 * layout.fields()) + faces * 8 - 1;
}

uint64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // When the system cannot tell, no memory limit is applied.
    if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

const char* afterLastBackslash(const char* name) {
    const char* cut = std::strrchr(name, '\\');
    return cut ? cut + 1 : name;
}

class OffRead {
public:
    OffRead(velModel& model, const char* fileName, bool append, const Rgba* colour, bool mappedFile)
        : model_(model),
          fileName_(fileName),
          colour_(colour),
          release_(mappedFile),
          appending_(append && (model.flags & Loaded)),
          shown_(afterLastBackslash(fileName)) {}

    bool run(const char* text, size_t size) {
        const char* p = text;
        const char* end = text + size;
        Layout layout{};
        Counts counts{};
        // Nothing in the model changes until both header and counts pass; after startReplacing,
        // any failure ends with the model's data freed.
        if (!readHeader(p, end, layout) || !readCounts(p, end, layout, counts)) return false;
        startReplacing(layout);
        return readBody(p, end, layout, counts);
    }

private:
    bool readHeader(const char*& p, const char* end, Layout& layout) {
        Line line;
        if (!off::nextLine(p, end, line)) {
            logError("No header in file: %s", shown_);
            return false;
        }
        const std::string_view word = off::cutLine(line);
        // The header must be exactly one of these words once a carriage return and what follows it
        // are cut off; trailing blanks fail it.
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
        bool found = off::nextLine(p, end, line);
        if (found) {
            const std::string_view cut = off::cutLine(line);
            const char* q = cut.data();
            const char* qEnd = q + cut.size();
            // Both counts must be on the second line; anything after them on that line is ignored.
            found = parseCount(q, qEnd, v) && parseCount(q, qEnd, f);
        }
        if (!found) {
            logError("No information on number of points/faces in file: %s", shown_);
            return false;
        }
        // Refused before anything is freed or allocated, so the model stays as it was.
        const uint64_t oldV = appending_ ? model_.vertexCount : 0;
        const uint64_t oldF = appending_ ? model_.faceCount : 0;
        // Refused when a count exceeds 32 bits on its own or together with the model's count, when
        // it needs more bytes than the rest of the text holds, or when it needs more memory than
        // the machine has, counting each vertex as its record plus a flag byte.
        const bool tooMany =
            v > UINT32_MAX || f > UINT32_MAX || oldV + v > UINT32_MAX || oldF + f > UINT32_MAX ||
            leastBodyBytes(v, f, layout) > static_cast<uint64_t>(end - p) ||
            (oldV + v) * (sizeof(VertexRecord) + 1) + (oldF + f) * sizeof(FaceRecord) >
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
            // An append records where the old data ends, and the new records are written after it.
            oldVertices_ = model_.vertexCount;
            oldFaces_ = model_.faceCount;
            model_.releaseAdjacency();
        } else {
            logLine(1, "Deleting old model data");
            model_.freeData();
        }
        // The colour and normal flags follow the last file read, even on an append.
        model_.flags &= ~static_cast<uint32_t>(HasColors | HasNormals);
        if (layout.colours) model_.flags |= HasColors;
        if (layout.normals) model_.flags |= HasNormals;
    }

    // The origin the vertices are stored relative to, or null for zero; the first vertex
    // line decides it (see SceneOrigin.h).
    const double* chooseOrigin(const char* p, const char* end, uint32_t vertexCount) {
        Line line;
        double x, y, z;
        const char* q = p;
        // Parses a copy of the position so that p still points at the first vertex line.
        if (vertexCount == 0 || !off::nextLine(q, end, line)) return nullptr;
        q = line.begin;
        if (!(q = off::parseNumber(q, line.end, x)) || !(q = off::parseNumber(q, line.end, y)) ||
            !off::parseNumber(q, line.end, z)) {
            return nullptr;  // the load fails on this line anyway
        }
        const double* origin = originForLoad(model_, appending_, x, y, z);
        // A zero origin comes back as null so parsePosition takes the direct float path.
        return origin[0] == 0 && origin[1] == 0 && origin[2] == 0 ? nullptr : origin;
    }

    bool readBody(const char*& p, const char* end, Layout layout, Counts counts) {
        const char* shown = shown_;
        const double* origin = chooseOrigin(p, end, counts.vertices);
        // The buffers grow to the old plus new counts before any line is parsed, so both halves
        // can write their records in place.
        model_.resizeBuffers(oldVertices_ + counts.vertices, oldFaces_ + counts.faces);
        logLine(1, "%s: Reading %d vertexes", shown, static_cast<int>(counts.vertices));
        ProgressMeter meter(kStepLoading, uint64_t{counts.vertices} + counts.faces, shown_);
        PartialLoadScope partial(model_);

        VertexRecord* vertexOut = model_.vertices + oldVertices_;
        uint8_t* flagOut = model_.vertexFlags + oldVertices_;
        const RunResult vertices = off::parseInHalves(
            p, end, counts.vertices, release_, [&](const char* from, uint64_t n, uint64_t first) {
                VertexRecord* records = vertexOut + first;
                uint8_t* marks = flagOut + first;
                return off::parseRun(from, end, n, release_, [&](const Line& line, uint64_t i) {
                    // Only the calling thread's half reports, scaled up to the whole run;
                    // the records before this line are filled.
                    if (first == 0 && meter.due(i)) {
                        partial.filled(oldVertices_, static_cast<uint32_t>(i));
                        meter.report((i + 1) * counts.vertices / n);
                    }
                    // The flag is cleared for every line tried, including one that then fails.
                    marks[i] = 0;
                    return parseVertex(line, layout, origin, records[i]);
                });
            });
        // A short vertex run frees the whole model, including an append's old data.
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
        partial.filled(oldVertices_, counts.vertices);

        logLine(2, "Loading %d faces...", static_cast<int>(counts.faces));
        FaceRecord* faceOut = model_.faces + oldFaces_;
        const FaceRun run{counts.vertices, oldVertices_};
        const RunResult faces = off::parseInHalves(
            p, end, counts.faces, release_, [&](const char* from, uint64_t n, uint64_t first) {
                FaceRecord* records = faceOut + first;
                return off::parseRun(from, end, n, release_, [&](const Line& line, uint64_t i) {
                    if (first == 0 && meter.due(i))
                        meter.report(counts.vertices + (i + 1) * counts.faces / n);
                    return parseFace(line, run, records[i]);
                });
            });
        // A bad face also frees everything, including the vertices just read.
        if (faces.parsed < counts.faces) {
            model_.freeData();
            logError(faces.endOfText ? "Premature end of file in '%s', while reading face %d of %d"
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

}  // namespace

bool loadOffText(velModel& model, const char* fileName, const char* text, size_t size, bool append,
                 const Rgba* colour) {
    // A null name becomes empty so the reader and its messages always have a string.
    if (!fileName) fileName = "";
    // Passing false turns page release off: the text may be any memory, and it must not be
    // dropped.
    return OffRead(model, fileName, append, colour, false).run(text, size);
}

bool loadOffModel(velModel& model, const char* fileName, bool append, const Rgba* colour) {
    if (!fileName) fileName = "";
    // A name that acceptDataFile refuses is never opened.
    if (!acceptDataFile(fileName, afterLastBackslash(fileName))) return false;
    MappedFile file(fileName);
    if (!file.isOpen()) {
        logError("Cannot open file: %s", afterLastBackslash(fileName));
        return false;
    }
    // The mapping lives through the whole parse; passed pages are released along the way, and the
    // destructor of file unmaps the rest.
    return OffRead(model, fileName, append, colour, true).run(file.data(), file.size());
}
