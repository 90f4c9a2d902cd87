/*
 * Loads the point records of an E57 file as model vertices, replacing the model or appending to
 * it. planLoad opens the pages, parses the XML section and checks each scan's coordinates, count
 * and packets, summing records and settling the colour and normal flags before the model is
 * touched. readE57 then sizes the buffers for every record, and Load streams each scan through a
 * ScanWriter, which places, colours and writes the records it keeps with no gaps. One origin
 * pointer, set by the first kept point, is shared by all scans; a failed scan undoes what the load
 * added.
 */
#include "model/E57ModelReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/MessageLog.h"
#include "model/DataFile.h"
#include "model/E57Pages.h"
#include "model/E57Points.h"
#include "model/E57Xml.h"
#include "model/MappedFile.h"
#include "model/ModelOrigin.h"
#include "model/Progress.h"

namespace {

using e57::Field;
using e57::Role;
using e57::Scan;

// Grey of points in a coloured model whose scan has neither colour nor intensity.
constexpr uint8_t kPlainGrey = 200;
// XML sections beyond this are refused rather than parsed (real files hold kilobytes).
constexpr uint64_t kMaxXmlBytes = uint64_t(1) << 28;

// Gives the part of the name after its last backslash, or the whole name when it has none; this is
// the name that messages show.
const char* afterLastBackslash(const char* name) {
    const char* cut = std::strrchr(name, '\\');
    return cut ? cut + 1 : name;
}

// Where each role's values are in a scan's fields, or -1.
struct RoleColumns {
    // One slot per Role value up to NormalZ, each holding a field index or -1; Role::None is never
    // written.
    int at[size_t(Role::NormalZ) + 1];

    // When several fields carry one role, the first one keeps it.
    explicit RoleColumns(const Scan& scan) {
        std::fill(std::begin(at), std::end(at), -1);
        for (size_t f = 0; f < scan.fields.size(); ++f)
            if (scan.fields[f].role != Role::None && at[size_t(scan.fields[f].role)] < 0)
                at[size_t(scan.fields[f].role)] = int(f);
    }
    int operator[](Role role) const { return at[size_t(role)]; }
    bool all(Role a, Role b, Role c) const {
        return (*this)[a] >= 0 && (*this)[b] >= 0 && (*this)[c] >= 0;
    }
};

// Bits one record takes in the file, over every field (skipped ones too).
uint64_t bitsPerRecord(const Scan& scan) {
    uint64_t bits = 0;
    for (const Field& f : scan.fields) bits += f.bits;
    return bits;
}

// A scan's count is refused when its records could not fit in the file after the
// scan's offset (a record of constant fields still counts one bit).
const char* checkScan(const e57::Pages& pages, const Scan& scan) {
    const RoleColumns roles(scan);
    if (!roles.all(Role::CartesianX, Role::CartesianY, Role::CartesianZ) &&
        !roles.all(Role::Range, Role::Azimuth, Role::Elevation))
        return "a scan has neither Cartesian nor spherical coordinates";
    if (scan.recordCount == 0) return nullptr;  // writers leave an empty scan's offset unset
    if (!pages.isPayload(scan.fileOffset)) return "a scan's points lie beyond the end of the file";
    // Room in bits from the scan's start to the logical end: 1000 logical bytes left give 8000
    // bits, so with 96-bit records a count above 83 is refused.
    const uint64_t room = (pages.logicalSize() - e57::logicalOf(scan.fileOffset)) * 8;
    if (scan.recordCount > room / std::max<uint64_t>(bitsPerRecord(scan), 1))
        return "a scan claims more points than the file holds";
    return nullptr;
}

// Walks every packet of the scan with no field wanted, so a damaged stream is refused while
// planning, before the model changes.
bool checkPackets(e57::Pages& pages, const Scan& scan, std::string& error) {
    if (scan.recordCount == 0) return true;
    e57::PointStream stream(pages, scan, {});
    if (stream.start() && stream.checkPackets()) return true;
    error = stream.error();
    return false;
}

// What planLoad learns of the whole file: the parsed document, the record total over all scans and
// the two model flags.
struct Plan {
    e57::Document document;
    uint64_t records = 0;
    bool colours = false;  // some scan has colours or intensity
    bool normals = true;   // every scan has normals
};

bool readXml(e57::Pages& pages, Plan& plan, std::string& error) {
    const e57::Header& h = pages.header();
    // The cap is checked before the string is allocated, so a forged length never asks for an
    // enormous buffer.
    if (h.xmlLength > kMaxXmlBytes || !pages.isPayload(h.xmlOffset)) {
        error = "the XML section lies beyond the end of the file";
        return false;
    }
    std::string xml(size_t(h.xmlLength), '\0');
    if (!pages.read(h.xmlOffset, xml.data(), xml.size())) {
        error = "the XML section lies beyond the end of the file";
        return false;
    }
    return e57::parseXml(xml.data(), xml.size(), plan.document, error);
}

// Each check runs before the model changes; the first refusal stops the loop and leaves its reason
// in error.
bool planLoad(e57::Pages& pages, Plan& plan, std::string& error) {
    if (!pages.open()) {
        error = pages.error();
        return false;
    }
    if (!readXml(pages, plan, error)) return false;
    for (const Scan& scan : plan.document.scans) {
        if (const char* refusal = checkScan(pages, scan)) {
            error = refusal;
            return false;
        }
        if (!checkPackets(pages, scan, error)) return false;
        const RoleColumns roles(scan);
        plan.records += scan.recordCount;
        // Intensity alone is enough for colours, since paint turns it into grey.
        plan.colours |=
            roles.all(Role::Red, Role::Green, Role::Blue) || roles[Role::Intensity] >= 0;
        plan.normals &= roles.all(Role::NormalX, Role::NormalY, Role::NormalZ);
    }
    // Without scans the &= never ran, and normals would otherwise stay true.
    if (plan.document.scans.empty()) plan.normals = false;
    return true;
}

// Scales value from the field's limits to 0..255 and rounds: limits 0..65535 and value 32768 give
// about 127.5, stored as 128. With an empty range the value is used as it stands, clamped.
uint8_t toByte(double value, const e57::Limits& limits) {
    const double range = limits.maximum - limits.minimum;
    const double scaled = range > 0 ? (value - limits.minimum) * 255.0 / range : value;
    // Written as !(scaled > 0) so that NaN also gives 0.
    if (!(scaled > 0)) return 0;
    return scaled >= 255 ? uint8_t(255) : uint8_t(std::lround(scaled));
}

// Writes one scan's valid records behind the model's filled vertices.
class ScanWriter {
public:
    // origin_ refers to the Load's pointer, so whichever scan keeps the first point sets the
    // origin for all of them. rescale_ is set for intensity without limits in a scan without
    // colour.
    ScanWriter(velModel& model, const Scan& scan, bool appending, const double*& origin)
        : model_(model), scan_(scan), roles_(scan), appending_(appending), origin_(origin) {
        quaternionToMatrix();
        spherical_ = !roles_.all(Role::CartesianX, Role::CartesianY, Role::CartesianZ);
        colour_ = roles_.all(Role::Red, Role::Green, Role::Blue);
        normals_ = roles_.all(Role::NormalX, Role::NormalY, Role::NormalZ);
        for (int k = 0; k < 3 && colour_; ++k)
            colourLimits_[k] = scan.limitsFor(scan.fields[size_t(roles_[colourRole(k)])]);
        if (roles_[Role::Intensity] >= 0)
            intensityLimits_ = scan.limitsFor(scan.fields[size_t(roles_[Role::Intensity])]);
        rescale_ = !colour_ && roles_[Role::Intensity] >= 0 && !intensityLimits_.given;
    }

    // Only fields that carry a role are asked for.
    std::vector<bool> wanted() const {
        std::vector<bool> w(scan_.fields.size(), false);
        for (size_t f = 0; f < w.size(); ++f) w[f] = scan_.fields[f].role != Role::None;
        return w;
    }

    // Takes `n` decoded records; returns how many were kept.
    uint32_t take(const e57::PointStream& stream, size_t n, uint32_t at) {
        // Kept records go to at, at+1 and so on in order, so dropped records leave no gap.
        uint32_t kept = 0;
        for (size_t i = 0; i < n; ++i)
            if (keep(stream, i, at + kept)) ++kept;
        return kept;
    }

    // Intensity without limits is scaled by the scan's own range once it is all read;
    // `greys_` holds one raw value (NaN where invalid) per kept point of the scan.
    void finish(uint32_t first) {
        // Because rescale_ rules colour out, paint pushes exactly one entry per kept point, so
        // greys_[i] belongs to vertex first + i. Invalid entries keep their plain grey; when all
        // valid values are equal, the range is zero and toByte clamps the raw value.
        if (!rescale_) return;
        e57::Limits seen{std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), true};
        for (double g : greys_)
            if (std::isfinite(g))
                seen = {std::min(seen.minimum, g), std::max(seen.maximum, g), true};
        for (size_t i = 0; i < greys_.size(); ++i) {
            VertexRecord& r = model_.vertices[first + i];
            if (std::isfinite(greys_[i])) r.r = r.g = r.b = toByte(greys_[i], seen);
        }
    }

private:
    static Role colourRole(int k) { return k == 0 ? Role::Red : k == 1 ? Role::Green : Role::Blue; }

    // Valid only for roles whose column is not -1; callers check this first.
    double value(const e57::PointStream& s, Role role, size_t i) const {
        return s.column(size_t(roles_[role]))[i];
    }
    // A scan without the flag's field counts every record as valid.
    bool flagged(const e57::PointStream& s, Role role, size_t i) const {
        return roles_[role] >= 0 && value(s, role, i) != 0;
    }

    // Turns the quaternion (w, x, y, z) into a row-major rotation matrix; the quaternion is not
    // normalised here.
    void quaternionToMatrix() {
        const double w = scan_.rotation[0], x = scan_.rotation[1], y = scan_.rotation[2],
                     z = scan_.rotation[3];
        const double m[9] = {
            1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
            2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
            2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
        std::copy(std::begin(m), std::end(m), rotation_);
    }

    void rotate(const double in[3], double out[3]) const {
        for (int r = 0; r < 3; ++r)
            out[r] = rotation_[3 * r] * in[0] + rotation_[3 * r + 1] * in[1] +
                     rotation_[3 * r + 2] * in[2];
    }

    // Sensor coordinates, spherical or Cartesian, are rotated and then translated by the scan's
    // pose. In the spherical case, range 2, azimuth 0 and elevation 0 give (2, 0, 0).
    void position(const e57::PointStream& s, size_t i, double out[3]) const {
        double local[3];
        if (spherical_) {
            const double r = value(s, Role::Range, i), a = value(s, Role::Azimuth, i),
                         e = value(s, Role::Elevation, i);
            local[0] = r * std::cos(e) * std::cos(a);
            local[1] = r * std::cos(e) * std::sin(a);
            local[2] = r * std::sin(e);
        } else {
            local[0] = value(s, Role::CartesianX, i);
            local[1] = value(s, Role::CartesianY, i);
            local[2] = value(s, Role::CartesianZ, i);
        }
        rotate(local, out);
        for (int k = 0; k < 3; ++k) out[k] += scan_.translation[k];
    }

    bool keep(const e57::PointStream& s, size_t i, uint32_t v) {
        if (flagged(s, spherical_ ? Role::SphericalInvalid : Role::CartesianInvalid, i))
            return false;
        // The first kept point of the whole load picks the origin, which receives the point in the
        // model's axis order.
        double p[3];
        position(s, i, p);
        // File axes (east, north, up) to the model's (north, up, east).
        if (!origin_) origin_ = originForLoad(model_, appending_, p[1], p[2], p[0]);
        // The vertex is reset first, so fields this scan lacks, such as normals, start from
        // VertexRecord's defaults.
        VertexRecord& r = model_.vertices[v];
        r = VertexRecord{};
        r.x = toStored(p[1], origin_[0]);
        r.y = toStored(p[2], origin_[1]);
        r.z = toStored(p[0], origin_[2]);
        paint(s, i, r);
        if (normals_) turnNormal(s, i, r);
        // Flags are cleared for every written vertex.
        model_.vertexFlags[v] = 0;
        return true;
    }

    // Order of choice: colour unless marked invalid, then intensity unless marked invalid, then
    // plain grey; colour marked invalid falls back to intensity.
    void paint(const e57::PointStream& s, size_t i, VertexRecord& r) {
        if (colour_ && !flagged(s, Role::ColourInvalid, i)) {
            r.r = toByte(value(s, Role::Red, i), colourLimits_[0]);
            r.g = toByte(value(s, Role::Green, i), colourLimits_[1]);
            r.b = toByte(value(s, Role::Blue, i), colourLimits_[2]);
        } else if (roles_[Role::Intensity] >= 0 && !flagged(s, Role::IntensityInvalid, i)) {
            const double raw = value(s, Role::Intensity, i);
            if (rescale_) greys_.push_back(raw);
            r.r = r.g = r.b = toByte(raw, intensityLimits_);
        } else {
            if (rescale_) greys_.push_back(std::numeric_limits<double>::quiet_NaN());
            r.r = r.g = r.b = kPlainGrey;
        }
    }

    // Normals are rotated but not translated, and they take the same axis order as positions.
    void turnNormal(const e57::PointStream& s, size_t i, VertexRecord& r) const {
        const double local[3] = {value(s, Role::NormalX, i), value(s, Role::NormalY, i),
                                 value(s, Role::NormalZ, i)};
        double n[3];
        rotate(local, n);
        r.nx = float(n[1]);
        r.ny = float(n[2]);
        r.nz = float(n[0]);
    }

    velModel& model_;
    const Scan& scan_;
    RoleColumns roles_;
    bool appending_;
    // A reference to Load::origin, not a copy.
    const double*& origin_;
    double rotation_[9];
    bool spherical_, colour_, normals_, rescale_;
    e57::Limits colourLimits_[3];
    e57::Limits intensityLimits_;
    std::vector<double> greys_;
};

// State that outlives one scan: the shared origin and the next vertex to fill.
struct Load {
    velModel& model;
    e57::Pages& pages;
    const Plan& plan;
    bool appending;
    const char* shown;
    const double* origin = nullptr;
    uint32_t filled = 0;  // vertices written so far, counting the model's earlier ones

    bool scan(const Scan& scan, ProgressMeter& meter, uint64_t& done, std::string& error) {
        // An empty scan gets no stream, since checkScan never checked its offset.
        if (scan.recordCount == 0) return true;
        ScanWriter writer(model, scan, appending, origin);
        e57::PointStream stream(pages, scan, writer.wanted());
        if (!stream.start()) return (error = stream.error(), false);
        const uint32_t first = filled;
        for (size_t n;;) {
            if (!stream.next(n)) return (error = stream.error(), false);
            // An n of zero marks the end of the scan's records.
            if (n == 0) break;
            filled += writer.take(stream, n, filled);
            // done counts the records read, dropped ones too, so the meter reaches plan.records.
            meter.report(done += n);
        }
        writer.finish(first);
        return true;
    }
};

bool refuse(const char* shown, const std::string& reason) {
    logError("Unable to read E57 file %s: %s", shown, reason.c_str());
    return false;
}

// Appending keeps the old vertices but drops the adjacency list; both flags are reset from the
// plan, so they describe the file just read.
void startReplacing(velModel& model, const char* name, bool appending, const Plan& plan) {
    model.setFileName(name, appending);
    if (!appending) {
        logLine(1, "Deleting old model data");
        model.freeData();
    } else {
        model.releaseAdjacency();
    }
    model.flags &= ~uint32_t(HasColors | HasNormals);
    if (plan.colours) model.flags |= HasColors;
    if (plan.normals) model.flags |= HasNormals;
}

bool readE57(velModel& model, const char* name, const uint8_t* data, size_t size, bool append,
             const Rgba* colour) {
    const char* shown = afterLastBackslash(name);
    // Appending needs a model that is already loaded; otherwise the load replaces it.
    const bool appending = append && (model.flags & Loaded);
    e57::Pages pages(data, size);
    Plan plan;
    std::string error;
    if (!planLoad(pages, plan, error)) return refuse(shown, error);
    const uint32_t oldV = appending ? model.vertexCount : 0;
    // The sum must fit 32-bit indices: 4,000,000,000 old vertices plus 300,000,000 records exceed
    // 4,294,967,295.
    if (plan.records > std::numeric_limits<uint32_t>::max() - uint64_t(oldV))
        return refuse(shown, "more points than a model can hold");
    if (plan.document.images)
        logLine(1, "Skipping %zu image(s) of %s: only the scans are read", plan.document.images,
                shown);
    startReplacing(model, name, appending, plan);
    // Makes room for every record; invalid ones are dropped later by shrinking.
    model.resizeBuffers(oldV + uint32_t(plan.records), model.faceCount);
    Load load{model, pages, plan, appending, shown};
    load.filled = oldV;
    ProgressMeter meter(kStepLoading, plan.records, shown);
    uint64_t done = 0;
    for (const Scan& scan : plan.document.scans) {
        if (load.scan(scan, meter, done, error)) continue;
        // A half-read file would look like a whole one: drop what it added.
        if (appending) model.resizeBuffers(oldV, model.faceCount);
        else model.freeData();
        return refuse(shown, error);
    }
    // Shrinks to the vertices kept, since invalid records were never written.
    model.resizeBuffers(load.filled, model.faceCount);
    logLine(1, "Read %u points of %zu scan(s) from %s; %llu marked invalid left out",
            load.filled - oldV, plan.document.scans.size(), shown,
            static_cast<unsigned long long>(plan.records - (load.filled - oldV)));
    // Passes the caller's colour, null from loadE57Bytes, together with the index of the first new
    // vertex.
    model.applyColor(colour, oldV);
    model.finishLoad();
    return true;
}

}  // namespace

// Reads bytes already in memory, with no file check and no colour.
bool loadE57Bytes(velModel& model, const char* name, const uint8_t* data, size_t size,
                  bool append) {
    return readE57(model, name ? name : "", data, size, append, nullptr);
}

// Refuses FIFOs and devices before mapping; the mapping lives until readE57 returns, so the data
// stays valid throughout.
bool loadE57Model(velModel& model, const char* fileName, bool append, const Rgba* colour) {
    if (!fileName) fileName = "";
    if (!acceptDataFile(fileName, afterLastBackslash(fileName))) return false;
    MappedFile file(fileName);
    if (!file.isOpen()) {
        logError("Cannot open file: %s", afterLastBackslash(fileName));
        return false;
    }
    return readE57(model, fileName, reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                   append, colour);
}
