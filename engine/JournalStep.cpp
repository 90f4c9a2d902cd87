/*
 * Records and replays one journal step per model. keepState and takeBefore save the state before a
 * command, diffModel compares the model with them afterwards to build a ModelStep, and applyStep
 * moves the model between the step's two states. Small state is stored whole, both before and
 * after. Bulk per-vertex state is stored as a change bitmap plus xor bytes, which flip between the
 * two states in either direction. takeBefore must run for a kind before the command changes it,
 * then diffModel; a kind with no before-image in the step is left out of the diff, and
 * ModelStep::label names the step as text.
 */
#include "engine/JournalStep.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "model/ModelOrigin.h"
#include "model/velModel.h"
#include "render/velRenderer.h"

namespace {

// These are the only model flag bits a step records. applyStep toggles them by xor, so no other
// bit of m.flags moves on undo or redo.
constexpr uint32_t kDataFlags = HasColors | HasNormals;

// The record bytes colours and normals occupy in a VertexRecord.
struct BulkField {
    size_t offset, size;
};
// Byte ranges inside one VertexRecord: three bytes from r for the colour, twelve from nx for the
// normal. gatherField, diffField and flipField address vertex i at i * sizeof(VertexRecord) +
// offset.
constexpr BulkField kColourField{offsetof(VertexRecord, r), 3};
constexpr BulkField kNormalField{offsetof(VertexRecord, nx), 12};

PlaneState planeOf(const velModel& m) {
    PlaneState p;
    std::memset(&p, 0, sizeof p);  // padding too: states are compared byte-wise
    std::memcpy(p.centre, m.planeCentre, sizeof p.centre);
    std::memcpy(p.normal, m.planeNormal, sizeof p.normal);
    // A null basis leaves its bytes zeroed, so two planes without a basis still compare equal.
    if (m.planeBasis) std::memcpy(p.basis, m.planeBasis.get(), sizeof p.basis);
    p.radius = m.planeRadius;
    p.dip = m.dip;
    p.dipDir = m.dipDir;
    p.valid = m.planeValid;
    p.hasBasis = m.planeBasis ? 1 : 0;
    return p;
}

void setPlane(velModel& m, const PlaneState& p) {
    std::memcpy(m.planeCentre, p.centre, sizeof p.centre);
    std::memcpy(m.planeNormal, p.normal, sizeof p.normal);
    // The old basis is always dropped, and a fresh array of nine floats is made only when the
    // saved state had one, so the model's basis follows hasBasis.
    m.planeBasis.reset();
    if (p.hasBasis) {
        m.planeBasis.reset(new float[9]);
        std::memcpy(m.planeBasis.get(), p.basis, sizeof p.basis);
    }
    m.planeRadius = p.radius;
    m.dip = p.dip;
    m.dipDir = p.dipDir;
    m.planeValid = p.valid;
}

bool samePlane(const PlaneState& a, const PlaneState& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Packs the field of each vertex into one dense array, f.size bytes per vertex in vertex order;
// for example, 1,000 vertices give 3,000 colour bytes.
std::vector<uint8_t> gatherField(const velModel& m, BulkField f) {
    std::vector<uint8_t> out(size_t(m.vertexCount) * f.size);
    const auto* base = reinterpret_cast<const uint8_t*>(m.vertices);
    for (uint32_t i = 0; i < m.vertexCount; ++i)
        std::memcpy(out.data() + i * f.size, base + i * sizeof(VertexRecord) + f.offset, f.size);
    return out;
}

// One bit per vertex: bit 0 of each byte of x gathered into one byte (no carries: each
// product bit lands at its own place).
inline uint8_t gatherLowBits(uint64_t x) { return uint8_t((x * 0x0102040810204080ull) >> 56); }

void diffDeleted(const ModelKept& kept, ModelStep& step) {
    const velModel& m = *kept.model;
    const uint32_t n = m.vertexCount;
    // Bit i % 8 of byte i / 8 marks vertex i as having its deletion mark flipped, so 10 vertices
    // need 2 bytes.
    std::vector<uint8_t> changed((size_t(n) + 7) / 8);
    const uint8_t* before = kept.flagsBefore.data();
    const uint8_t* after = m.vertexFlags;
    constexpr uint64_t kDeletedBits = 0x0202020202020202ull;
    uint32_t i = 0;
    // Eight flag bytes at a time. The mask keeps bit 1 of each byte, the shift moves it to bit 0
    // for gatherLowBits, and a changed group writes its whole bitmap byte at once, since i is a
    // multiple of 8 here.
    for (; i + 8 <= n; i += 8) {
        uint64_t b, a;
        std::memcpy(&b, before + i, 8);
        std::memcpy(&a, after + i, 8);
        const uint64_t flipped = (a ^ b) & kDeletedBits;
        if (!flipped) continue;
        changed[i / 8] = gatherLowBits(flipped >> 1);
        // flipped & a keeps the marks that are set after the command, so this counts vertices
        // newly deleted; the other flipped marks were undeleted.
        step.nowDeleted += unsigned(__builtin_popcount(gatherLowBits((flipped & a) >> 1)));
    }
    // The last n % 8 vertices are handled one at a time, e.g. vertices 8 and 9 when n is 10.
    for (; i < n; ++i) {
        if (!((before[i] ^ after[i]) & kVertexDeleted)) continue;
        changed[i / 8] = uint8_t(changed[i / 8] | (1u << (i & 7)));
        if (after[i] & kVertexDeleted) ++step.nowDeleted;
    }
    step.deleted = VertexChanges(changed.data(), n);
}

BulkChange diffField(const velModel& m, BulkField f, const std::vector<uint8_t>& before) {
    BulkChange out;
    std::vector<uint8_t> changed((size_t(m.vertexCount) + 7) / 8);
    const auto* base = reinterpret_cast<const uint8_t*>(m.vertices);
    for (uint32_t i = 0; i < m.vertexCount; ++i) {
        const uint8_t* now = base + i * sizeof(VertexRecord) + f.offset;
        const uint8_t* was = before.data() + i * f.size;
        if (std::memcmp(now, was, f.size) == 0) continue;
        changed[i / 8] = uint8_t(changed[i / 8] | (1u << (i & 7)));
        // xorBytes gets f.size bytes per changed vertex, in ascending vertex order. flipField
        // reads them back in which.forEach order, so the two orders must agree.
        for (size_t k = 0; k < f.size; ++k) out.xorBytes.push_back(uint8_t(now[k] ^ was[k]));
    }
    // Releases the spare room left by push_back, since ModelStep::bytes counts capacity.
    out.xorBytes.shrink_to_fit();
    out.which = VertexChanges(changed.data(), m.vertexCount);
    return out;
}

void flipField(velModel& m, BulkField f, const BulkChange& c) {
    auto* base = reinterpret_cast<uint8_t*>(m.vertices);
    const uint8_t* x = c.xorBytes.data();
    c.which.forEach([&](uint32_t i) {
        uint8_t* at = base + size_t(i) * sizeof(VertexRecord) + f.offset;
        // Xor with now ^ was turns was into now and now into was, so the same bytes serve undo and
        // redo.
        for (size_t k = 0; k < f.size; ++k) at[k] ^= *x++;
    });
}

void diffBulk(ModelKept& kept, ModelStep& step) {
    const velModel& m = *kept.model;
    const size_t n = m.vertexCount;
    // A before-image whose size no longer matches the vertex count is skipped, which leaves that
    // kind's change empty.
    if ((kept.taken & BulkDeleted) && kept.flagsBefore.size() == n) diffDeleted(kept, step);
    if ((kept.taken & BulkColours) && kept.coloursBefore.size() == n * kColourField.size)
        step.colours = diffField(m, kColourField, kept.coloursBefore);
    if ((kept.taken & BulkNormals) && kept.normalsBefore.size() == n * kNormalField.size)
        step.normals = diffField(m, kNormalField, kept.normalsBefore);
}

void diffPoints(const ModelKept& kept, ModelStep& step) {
    const auto& was = kept.points;
    const auto& now = kept.model->savedPoints;
    auto differs = [](const velGenericPoint& a, const velGenericPoint& b) {
        return std::memcmp(&a, &b, sizeof a) != 0;
    };
    // Points only in the kept copy were deleted, and points in both that differ byte-wise were
    // changed. Points only in the model (next loop) were added; unchanged points give no record.
    for (const auto& [name, p] : was) {
        auto found = now.find(name);
        if (found == now.end()) step.points.push_back({name, true, false, p, {}});
        else if (differs(p, found->second))
            step.points.push_back({name, true, true, p, found->second});
    }
    for (const auto& [name, p] : now)
        if (!was.count(name)) step.points.push_back({name, false, true, {}, p});
}

void diffMatrix(const ModelKept& kept, ModelStep& step) {
    velModel& m = *kept.model;
    // Identical bytes mean no change and leave matrixChanged false.
    if (std::memcmp(kept.matrix, m.affineMatrix, sizeof kept.matrix) == 0) return;
    step.matrixChanged = true;
    std::memcpy(step.matrixBefore, kept.matrix, sizeof kept.matrix);
    std::memcpy(step.matrixAfter, m.affineMatrix, sizeof kept.matrix);
    // realMatrixRows reads the model's current matrix. So the kept matrix is put in briefly to get
    // the real rows before, then the after matrix is written back so the model ends as it was.
    realMatrixRows(m, step.realAfter);
    std::memcpy(m.affineMatrix, kept.matrix, sizeof kept.matrix);
    realMatrixRows(m, step.realBefore);
    std::memcpy(m.affineMatrix, step.matrixAfter, sizeof kept.matrix);
    const SceneOrigin& o = sceneOriginOf(m);
    // The origin both float matrices are relative to, compared again in applyMatrix.
    step.sceneOrigin[0] = o.x, step.sceneOrigin[1] = o.y, step.sceneOrigin[2] = o.z;
}

void applyMatrix(const ModelStep& s, bool forward) {
    velModel& m = *s.model;
    const SceneOrigin& o = sceneOriginOf(m);
    // With the same origin, the float matrix is restored bit for bit. Otherwise the real rows are
    // converted to whatever origin the model has now.
    if (o.x == s.sceneOrigin[0] && o.y == s.sceneOrigin[1] && o.z == s.sceneOrigin[2])
        std::memcpy(m.affineMatrix, forward ? s.matrixAfter : s.matrixBefore, sizeof s.matrixAfter);
    else setRealMatrixRows(m, forward ? s.realAfter : s.realBefore);  // the origin was chosen since
}

void applyPoints(const ModelStep& s, bool forward) {
    auto& points = s.model->savedPoints;
    for (const PointChange& c : s.points) {
        // forward ? c.after : c.before tells whether the point exists in the state being restored.
        // If it exists, it is set to that state's value; if not, it is erased.
        if (forward ? c.after : c.before) points[c.name] = forward ? c.now : c.was;
        else points.erase(c.name);
    }
}

std::string plural(uint64_t n, const char* verb) {
    // For example, plural(1, "Delete") gives "Delete 1 point", and plural(1234, "Recolour") gives
    // "Recolour 1,234 points".
    return std::string(verb) + " " + groupedCount(n) + (n == 1 ? " point" : " points");
}

std::string pointsLabel(const std::vector<PointChange>& points) {
    // A single change names its point; zero or several changes only give a count.
    if (points.size() != 1) return "Change " + groupedCount(points.size()) + " saved points";
    const PointChange& c = points[0];
    return (c.after ? "Set point " : "Delete point ") + c.name;
}

void addPart(std::string& label, const std::string& part) {
    if (label.empty()) {
        label = part;
        return;
    }
    label += ", ";
    // Each later part has its first letter lowered by shifting out of the uppercase range: "Delete
    // 3 points" then "Fit plane" gives "Delete 3 points, fit plane". Every part passed here starts
    // with an uppercase letter.
    label += char(part[0] - 'A' + 'a');
    label += part.substr(1);
}

}  // namespace

std::string groupedCount(uint64_t n) {
    std::string digits = std::to_string(n);
    // Inserts a comma every three digits from the right. For 1234567: k 7 puts one at 4
    // ("1234,567"), k 4 puts one at 1 ("1,234,567"), and k 1 stops.
    for (size_t k = digits.size(); k > 3; k -= 3) digits.insert(k - 3, ",");
    return digits;
}

void keepState(ModelKept& kept) {
    const velModel& m = *kept.model;
    std::memcpy(kept.matrix, m.affineMatrix, sizeof kept.matrix);
    kept.plane = planeOf(m);
    kept.points = m.savedPoints;
    // Only the HasColors and HasNormals bits are kept, so changes to other flags never appear in a
    // step.
    kept.dataFlags = m.flags & kDataFlags;
    kept.taken = 0;
    kept.flagsBefore = {};
    kept.coloursBefore = {};
    kept.normalsBefore = {};
}

void takeBefore(ModelKept& kept, unsigned kinds) {
    const velModel& m = *kept.model;
    // Kinds already taken in this step are skipped, so each image stays the one from before the
    // first command that touched it.
    kinds &= ~kept.taken;
    // Without vertex data nothing is taken and taken stays unset, so diffBulk ignores those kinds.
    if (!m.vertices || !m.vertexFlags) return;
    if (kinds & BulkDeleted) kept.flagsBefore.assign(m.vertexFlags, m.vertexFlags + m.vertexCount);
    if (kinds & BulkColours) kept.coloursBefore = gatherField(m, kColourField);
    if (kinds & BulkNormals) kept.normalsBefore = gatherField(m, kNormalField);
    kept.taken |= kinds;
}

ModelStep diffModel(ModelKept& kept, bool compareSmall) {
    ModelStep step;
    step.model = kept.model;
    diffBulk(kept, step);
    // Computed before either branch resets dataFlags.
    step.dataFlagsXor = (kept.model->flags & kDataFlags) ^ kept.dataFlags;
    if (compareSmall) {
        diffMatrix(kept, step);
        diffPoints(kept, step);
        const PlaneState now = planeOf(*kept.model);
        step.planeChanged = !samePlane(kept.plane, now);
        step.planeBefore = kept.plane;
        step.planeAfter = now;
        keepState(kept);
    } else {
        kept.dataFlags = kept.model->flags & kDataFlags;
        kept.taken = 0;
        kept.flagsBefore = {};
        kept.coloursBefore = {};
        kept.normalsBefore = {};
    }
    return step;
}

void applyStep(const ModelStep& s, bool forward) {
    velModel& m = *s.model;
    // Xor toggles the recorded bits, which works in both directions.
    m.flags ^= s.dataFlagsXor;
    if (s.matrixChanged) applyMatrix(s, forward);
    applyPoints(s, forward);
    if (s.planeChanged) setPlane(m, forward ? s.planeAfter : s.planeBefore);
    // The bulk fields are flipped with no direction needed.
    if (!s.deleted.empty()) s.deleted.flipFlags(m.vertexFlags, kVertexDeleted);
    if (!s.colours.which.empty()) flipField(m, kColourField, s.colours);
    if (!s.normals.which.empty()) flipField(m, kNormalField, s.normals);
    // Only a model with a renderer is told. Vertex or flag changes reach it through modelChanged,
    // and a new plane through planeChanged.
    if (!m.renderer) return;
    if (!s.deleted.empty() || !s.colours.which.empty() || !s.normals.which.empty() ||
        s.dataFlagsXor)
        m.renderer->modelChanged(&m);
    if (s.planeChanged) m.renderer->planeChanged(&m);
}

bool ModelStep::empty() const {
    return !dataFlagsXor && !matrixChanged && !planeChanged && points.empty() && deleted.empty() &&
           colours.which.empty() && normals.which.empty();
}

// An estimate of the step's memory: the struct plus the heap its members hold, counted by
// capacity.
size_t ModelStep::bytes() const {
    size_t n = sizeof(ModelStep) + deleted.bytes() + colours.which.bytes() +
               colours.xorBytes.capacity() + normals.which.bytes() + normals.xorBytes.capacity();
    for (const PointChange& c : points) n += sizeof c + c.name.capacity();
    return n;
}

std::string ModelStep::label(size_t slot) const {
    std::string out;
    // deleted marks every flipped deletion mark, so those not newly deleted were undeleted; 10
    // flipped with nowDeleted 7 gives "Delete 7 points, undelete 3 points".
    const uint64_t undeleted = deleted.count() - nowDeleted;
    if (nowDeleted) addPart(out, plural(nowDeleted, "Delete"));
    if (undeleted) addPart(out, plural(undeleted, "Undelete"));
    if (!colours.which.empty()) addPart(out, plural(colours.which.count(), "Recolour"));
    // Normals get one part with no count, whether their bytes changed or only the HasNormals bit.
    if (!normals.which.empty() || (dataFlagsXor & HasNormals)) addPart(out, "Compute normals");
    if (matrixChanged) addPart(out, "Transform model " + std::to_string(slot));
    if (!points.empty()) addPart(out, pointsLabel(points));
    if (planeChanged) addPart(out, "Fit plane");
    // A step with no labelled part, such as one that only toggled HasColors, falls back to a
    // generic name.
    if (out.empty()) out = "Edit model " + std::to_string(slot);
    return out;
}
