// Loads the points of a LAS file into a model. Positions are the scaled integers times
// the header's scales plus its offsets, in double, relative to the model origin (see
// SceneOrigin.h), on the axes survey files use: the file's x (east), y (north) and z (up)
// become the model's z, x and y. Colours are kept when every value fits in 8 bits
// (writers that store 8-bit colours in the 16-bit fields), else their high bytes are
// used; formats without colours get their intensity as grey, scaled by the file's
// largest. The points are read in blocks of about a megabyte, so a load needs little
// beyond the model's own arrays.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/MessageLog.h"
#include "model/DataFile.h"
#include "model/LasFile.h"
#include "model/LasModelReader.h"
#include "model/ModelOrigin.h"
#include "model/ModelReaders.h"
#include "model/Progress.h"

namespace {

constexpr size_t kBlockBytes = size_t{1} << 20;

// For each model axis (north, up, east), the file's axis (x east, y north, z up).
constexpr int kFileAxis[3] = {1, 2, 0};

template <typename T>
T load(const unsigned char* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// stored = integer * scale + shift on each model axis, the shift being the file's offset
// less the model origin. `inRange` when every 32-bit integer lands within the float
// range, as in every real file: the loop then needs no clamping.
struct Placement {
    double scale[3];
    double shift[3];
    bool inRange;
};

template <bool kInRange>
float stored(int32_t value, double scale, double shift) {
    const double real = double(value) * scale + shift;
    constexpr double kMax = std::numeric_limits<float>::max();
    if constexpr (!kInRange) {
        if (real > kMax) return std::numeric_limits<float>::infinity();
        if (real < -kMax) return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(real);
}

// Places a block of records; with kColours it keeps red, green and blue shifted right by
// `shift` and returns every colour value or-ed together, otherwise it parks the
// intensity in red (low byte) and green (high byte) and returns the largest.
template <bool kColours, bool kInRange>
uint16_t readBlock(const unsigned char* record, size_t count, size_t stride, const Placement& at,
                   int colourAt, int shift, VertexRecord* out) {
    unsigned seen = 0;
    for (size_t i = 0; i < count; ++i, record += stride) {
        VertexRecord& v = out[i];
        const int32_t east = load<int32_t>(record), north = load<int32_t>(record + 4),
                      up = load<int32_t>(record + 8);
        v.x = stored<kInRange>(north, at.scale[0], at.shift[0]);
        v.y = stored<kInRange>(up, at.scale[1], at.shift[1]);
        v.z = stored<kInRange>(east, at.scale[2], at.shift[2]);
        if constexpr (kColours) {
            const unsigned r = load<uint16_t>(record + colourAt),
                           g = load<uint16_t>(record + colourAt + 2),
                           b = load<uint16_t>(record + colourAt + 4);
            seen |= r | g | b;
            v.r = static_cast<uint8_t>(r >> shift);
            v.g = static_cast<uint8_t>(g >> shift);
            v.b = static_cast<uint8_t>(b >> shift);
        } else {
            const unsigned level = load<uint16_t>(record + 12);
            seen = std::max(seen, level);
            v.r = static_cast<uint8_t>(level);
            v.g = static_cast<uint8_t>(level >> 8);
        }
    }
    return static_cast<uint16_t>(seen);
}

std::string shownFileName(const char* name) {
    const std::string text = name ? name : "";
    return text.substr(text.rfind('\\') + 1);
}

class LasRead {
public:
    // An append adds to a model that holds data; any other load replaces it.
    LasRead(velModel& model, const LasSource& source, bool append, const std::string& shown)
        : model_(model),
          source_(source),
          appending_(append && (model.flags & Loaded)),
          shown_(shown) {}

    // A refused file leaves the model as it was, its name included.
    bool run(const char* fileName, const Rgba* colour) {
        std::string reason;
        if (!readLasHeader(source_, h_, reason)) return fail(reason);
        first_ = appending_ ? model_.vertexCount : 0;
        if (h_.pointCount > std::numeric_limits<uint32_t>::max() - uint64_t{first_})
            return fail("more points than a model holds");
        model_.setFileName(fileName, appending_);
        logNotes();
        if (!appending_) {
            logLine(1, "Deleting old model data");
            model_.freeData();
        }
        if (!placePoints()) {
            // A half-read file would look like a complete model: drop what it added.
            if (appending_) model_.resizeBuffers(first_, model_.faceCount);
            else model_.freeData();
            return fail("a read error in the point records");
        }
        model_.flags &= ~uint32_t(HasColors | HasNormals);
        if (coloured_) model_.flags |= HasColors;
        model_.applyColor(colour, first_);
        model_.finishLoad();
        return true;
    }

private:
    bool fail(const std::string& reason) {
        logError("Cannot read LAS file %s: %s", shown_.c_str(), reason.c_str());
        return false;
    }

    void logNotes() {
        logLine(1, "LAS %d.%d, point format %u, %llu points", h_.versionMajor, h_.versionMinor,
                unsigned(h_.pointFormat), static_cast<unsigned long long>(h_.pointCount));
        const std::string unit = lasNonMetreUnit(source_, h_);
        if (!unit.empty())
            logLine(1,
                    "%s: the coordinate system gives lengths in %s, not metres; coordinates "
                    "are used as they are",
                    shown_.c_str(), unit.c_str());
    }

    // The model origin from the first point, then the placement relative to it.
    bool choosePlacement(Placement& at) {
        unsigned char first[12];
        if (!source_.read(h_.pointOffset, first, sizeof first)) return false;
        double real[3];
        for (int k = 0; k < 3; ++k) {
            const int axis = kFileAxis[k];
            real[k] = double(load<int32_t>(first + 4 * axis)) * h_.scale[axis] + h_.offset[axis];
        }
        const double* origin = originForLoad(model_, appending_, real[0], real[1], real[2]);
        at.inRange = true;
        for (int k = 0; k < 3; ++k) {
            at.scale[k] = h_.scale[kFileAxis[k]];
            at.shift[k] = h_.offset[kFileAxis[k]] - origin[k];
            at.inRange &= std::fabs(at.scale[k]) * 2147483648.0 + std::fabs(at.shift[k]) <
                          double(std::numeric_limits<float>::max());
        }
        return true;
    }

    bool placePoints() {
        Placement at{};
        if (h_.pointCount == 0) return true;
        if (!choosePlacement(at)) return false;
        model_.resizeBuffers(first_ + static_cast<uint32_t>(h_.pointCount), model_.faceCount);
        const size_t stride = h_.recordLength;
        const uint64_t perBlock = std::max<size_t>(1, kBlockBytes / stride);
        std::vector<unsigned char> block(size_t(std::min(perBlock, h_.pointCount)) * stride);
        ProgressMeter meter(kStepLoading, h_.pointCount, shown_.c_str());
        for (uint64_t done = 0; done < h_.pointCount; done += perBlock) {
            const size_t n = size_t(std::min(perBlock, h_.pointCount - done));
            if (!source_.read(h_.pointOffset + done * stride, block.data(), n * stride))
                return false;
            placeBlock(block.data(), n, at, model_.vertices + first_ + done);
            if (done + n < h_.pointCount) meter.report(done + n);
        }
        if (h_.colourAt >= 0) coloured_ = true;
        else greyFromIntensity();
        return true;
    }

    void placeBlock(const unsigned char* records, size_t n, const Placement& at,
                    VertexRecord* out) {
        if (h_.colourAt >= 0) return colourBlock(records, n, at, out);
        const uint16_t brightest = readRecords<false>(records, n, at, out);
        largest_ = std::max(largest_, brightest);
    }

    // The first value above 255 shows 16-bit colours: the points before it, all at most
    // 255, have high bytes of zero, and this block is read again for its high bytes.
    void colourBlock(const unsigned char* records, size_t n, const Placement& at,
                     VertexRecord* out) {
        const uint16_t seen = readRecords<true>(records, n, at, out);
        if (shift_ != 0 || seen <= 255) return;
        shift_ = 8;
        for (VertexRecord* v = model_.vertices + first_; v != out; ++v) v->r = v->g = v->b = 0;
        readRecords<true>(records, n, at, out);
    }

    template <bool kColours>
    uint16_t readRecords(const unsigned char* records, size_t n, const Placement& at,
                         VertexRecord* out) {
        return at.inRange ? readBlock<kColours, true>(records, n, h_.recordLength, at, h_.colourAt,
                                                      shift_, out)
                          : readBlock<kColours, false>(records, n, h_.recordLength, at, h_.colourAt,
                                                       shift_, out);
    }

    void greyFromIntensity() {
        const unsigned largest = largest_;
        VertexRecord* v = model_.vertices + first_;
        VertexRecord* end = v + h_.pointCount;
        for (; v != end; ++v) {
            const unsigned level = v->r | unsigned(v->g) << 8;
            const unsigned grey = largest ? (level * 255 + largest / 2) / largest : 0;
            v->r = v->g = v->b = static_cast<uint8_t>(grey);
        }
        coloured_ = largest != 0;
    }

    velModel& model_;
    const LasSource& source_;
    const bool appending_;
    const std::string& shown_;
    LasHeader h_;
    uint32_t first_ = 0;
    int shift_ = 0;         // 8 once a colour value above 255 was seen
    uint16_t largest_ = 0;  // the brightest intensity so far
    bool coloured_ = false;
};

}  // namespace

bool loadLasModel(velModel& model, const char* fileName, bool append, const Rgba* colour) {
    if (!fileName) fileName = "";
    const std::string shown = shownFileName(fileName);
    if (!acceptDataFile(fileName, shown.c_str())) return false;
    LasSource source;
    if (!source.openFile(fileName)) {
        logError("Cannot open file: %s", shown.c_str());
        return false;
    }
    return LasRead(model, source, append, shown).run(fileName, colour);
}

bool loadLasBytes(velModel& model, const char* name, const void* data, size_t size, bool append,
                  const Rgba* colour) {
    if (!name) name = "";
    LasSource source;
    source.useMemory(data, size);
    return LasRead(model, source, append, shownFileName(name)).run(name, colour);
}
