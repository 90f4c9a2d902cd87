// Reads one reconstruction of an NVM file: cameras, then sparse points with their
// measurements, then indexes the measurements by camera and looks up the photographs.
// Any malformed data refuses the whole file and leaves the NvmData empty. Limits: 8192
// cameras (at least one) and 10,000,000 points (none is fine: camera-only exports still
// show and re-project their photographs) per reconstruction, 2^31 - 1 measurements in
// all; lines of any length. Quaternions are normalised (a zero one is refused), and a
// file with a measurement below -0.5 px is measured from the image centre.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/MessageLog.h"
#include "model/DataFile.h"
#include "model/ModelOrigin.h"
#include "model/OffNumbers.h"
#include "nvm/CameraMatrices.h"
#include "nvm/NvmData.h"
#include "nvm/NvmFields.h"
#include "nvm/NvmLineReader.h"

namespace {

constexpr uint64_t kMaxCameras = 8192;
constexpr uint64_t kMaxPoints = 10000000;
// Fewest bytes a camera line ("a" and nine numbers) and a point line (seven numbers)
// can take with their line feed: reservations never exceed what the file can hold.
constexpr uint64_t kMinCameraBytes = 20;
constexpr uint64_t kMinPointBytes = 14;

// A field that is one finite number as a whole, as NvmFields::number reads it.
template <typename T>
bool wholeNumber(std::string_view field, T& value) {
    if (field.empty()) return false;
    const char* end = field.data() + field.size();
    return off::parseNumber(field.data(), end, value) == end && std::isfinite(value);
}

std::string directoryOf(const std::string& path) {
    size_t cut = path.rfind('\\');
    if (cut == std::string::npos) cut = path.rfind('/');
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

struct CountCheck {
    const char* endOfFile;  // "Premature end of file while reading ... count"
    const char* bogus;      // "Bogus data past ... count"
    const char* suspicious;
    uint64_t least, limit;
};

constexpr CountCheck kCameraCount = {"Premature end of file while reading camera count",
                                     "Bogus data past camera count", "Suspicious camera count", 1,
                                     kMaxCameras};
constexpr CountCheck kPointCount = {"Premature end of file while reading point count",
                                    "Bogus data past point count", "Suspicious point count", 0,
                                    kMaxPoints};

// Measurements below this, in either coordinate, can only be relative to the centre.
constexpr float kCentreRelativeBelow = -0.5f;

class NvmFileReader {
public:
    NvmFileReader(NvmData& nvm, int fd, uint64_t fileBytes)
        : nvm_(nvm), lines_(fd), fileBytes_(fileBytes) {}

    bool read(int modelIndex) {
        std::string_view header;
        LineStatus status = lines_.next(header);
        if (status == LineStatus::End) return fail("Cannot read header");
        if (status != LineStatus::Line) return lineFault(status);
        logLine(2, "Skipping to model %d", modelIndex);
        for (int i = 0; i < modelIndex; ++i)
            if (!skipList() || !skipList()) return false;
        uint64_t cameras = 0, points = 0;
        if (!readCount(kCameraCount, cameras) || !readCameras(cameras)) return false;
        if (!readCount(kPointCount, points) || !readPoints(points)) return false;
        indexByCamera();
        return true;
    }

private:
    bool fail(const char* reason) {
        logError("Cannot load %s: %s", nvm_.path.c_str(), reason);
        return false;
    }
    bool fail(const char* reason, std::string_view detail) {
        logError("Cannot load %s: %s (%.*s)", nvm_.path.c_str(), reason,
                 static_cast<int>(detail.size()), detail.data());
        return false;
    }
    bool fail(const char* reason, uint64_t index) {
        logError("Cannot load %s: %s (%d)", nvm_.path.c_str(), reason, static_cast<int>(index));
        return false;
    }
    bool lineFault(LineStatus status) {
        const int line = static_cast<int>(lines_.lineNumber());
        switch (status) {
        case LineStatus::NulByte: return fail("NUL byte in line", line);
        case LineStatus::LoneReturn: return fail("Carriage return without line feed in line", line);
        case LineStatus::ReadError: return fail("Read error", std::strerror(lines_.readErrno()));
        default: return fail("Unexpected line status");
        }
    }

    // The next line holding more than blanks (lines of only blanks count as empty).
    LineStatus nextData(std::string_view& line) {
        for (;;) {
            LineStatus status = lines_.next(line);
            if (status != LineStatus::Line || !NvmFields::blankText(line)) return status;
        }
    }
    // Reads the next data line; false after reporting a fault, or on end of file with
    // `atEnd` set and nothing reported.
    bool dataLine(std::string_view& line, bool& atEnd) {
        const LineStatus status = nextData(line);
        atEnd = status == LineStatus::End;
        return status == LineStatus::Line || (!atEnd && lineFault(status));
    }

    // A count line and the lines it counts, of a reconstruction before the wanted one.
    bool skipList() {
        std::string_view line, rest;
        bool atEnd = false;
        if (!dataLine(line, atEnd)) return atEnd && fail("Model index past EOF");
        uint64_t n = NvmFields::leadingCount(line, rest);
        if (!NvmFields::blankText(rest) || rest.size() == line.size())
            return fail("Model index past EOF");
        for (uint64_t i = 0; i < n; ++i)
            if (!dataLine(line, atEnd)) return atEnd && fail("Model index past EOF");
        return true;
    }

    bool readCount(const CountCheck& check, uint64_t& n) {
        std::string_view line, rest;
        bool atEnd = false;
        if (!dataLine(line, atEnd)) return atEnd && fail(check.endOfFile);
        n = NvmFields::leadingCount(line, rest);
        // Trailing blanks are not data: some writers leave them after the count.
        if (!NvmFields::blankText(rest)) return fail(check.bogus, rest);
        if (n < check.least || n > check.limit) return fail(check.suspicious, line);
        return true;
    }

    uint64_t fitting(uint64_t n, uint64_t minBytes) const {
        return fileBytes_ ? std::min(n, fileBytes_ / minBytes + 1) : std::min<uint64_t>(n, 4096);
    }

    bool readCameras(uint64_t n) {
        logLine(2, "Reading %d cameras", static_cast<int>(n));
        nvm_.cameras.reserve(fitting(n, kMinCameraBytes));
        for (uint64_t i = 0; i < n; ++i) {
            std::string_view line;
            bool atEnd = false;
            if (!dataLine(line, atEnd))
                return atEnd && fail("Premature end of file while reading camera information", i);
            if (!readCamera(line, static_cast<unsigned>(i)))
                return fail("Incomprehensible camera data", i);
        }
        nvm_.count = static_cast<unsigned>(n);
        return true;
    }

    // Three coordinates stored relative to the reconstruction's origin, which the first
    // position read picks when the load is a model's own (see model/SceneOrigin.h). On
    // an axis whose origin is zero the text goes straight to float, as it always did.
    bool position(NvmFields& fields, float out[3]) {
        std::string_view text[3];
        double real[3];
        for (int k = 0; k < 3; ++k)
            if (!wholeNumber(text[k] = fields.field(), real[k])) return false;
        if (nvm_.choosesOrigin && !originPicked_ && nvm_.owner)
            pickLoadOrigin(*nvm_.owner, real[0], real[1], real[2], nvm_.origin);
        originPicked_ = true;
        for (int k = 0; k < 3; ++k) {
            if (nvm_.origin[k] == 0.0) {
                if (!wholeNumber(text[k], out[k])) return false;
            } else if (!std::isfinite(out[k] = toStored(real[k], nvm_.origin[k]))) {
                return false;
            }
        }
        return true;
    }

    bool readCamera(std::string_view line, unsigned index) {
        NvmFields fields(line);
        NvmCamera camera;
        camera.owner = &nvm_;
        camera.index = index;
        camera.fileName = fields.field();
        float q[4];
        const bool numbers = fields.number(camera.focal) && fields.number(q[0]) &&
                             fields.number(q[1]) && fields.number(q[2]) && fields.number(q[3]) &&
                             position(fields, camera.centre);
        if (!numbers || !normaliseQuaternion(q)) return false;
        setCameraRotation(camera, q[0], q[1], q[2], q[3]);
        for (float v : camera.rotation)
            if (!std::isfinite(v)) return false;
        for (float& v : camera.inverseRotation)
            if (!std::isfinite(v)) v = 0;
        if (logLevel() >= 3)
            logLine(3, "Got camera %d: %s (%f, %f, %f)", static_cast<int>(index),
                    camera.fileName.c_str(), toReal(camera.centre[0], nvm_.origin[0]),
                    toReal(camera.centre[1], nvm_.origin[1]),
                    toReal(camera.centre[2], nvm_.origin[2]));
        nvm_.cameras.push_back(std::move(camera));
        return true;
    }

    bool readPoints(uint64_t n) {
        logLine(2, "Reading %d points", static_cast<int>(n));
        nvm_.points.reserve(fitting(n, kMinPointBytes));
        for (uint64_t i = 0; i < n; ++i) {
            std::string_view line;
            bool atEnd = false;
            if (!dataLine(line, atEnd))
                return atEnd && fail("Premature end of file while reading point information", i);
            if (const char* reason = readPoint(line)) return fail(reason, i);
        }
        nvm_.pointCount = static_cast<unsigned>(n);
        nvm_.measurements.shrinkToFit();
        nvm_.measurementCount = static_cast<unsigned>(nvm_.measurements.size());
        return true;
    }

    // Null when the point was read, else the reason it was refused.
    const char* readPoint(std::string_view line) {
        NvmFields fields(line);
        NvmPoint point;
        uint64_t rgb[3], n = 0;
        float xyz[3];
        if (!position(fields, xyz) || !fields.whole(rgb[0]) || !fields.whole(rgb[1]) ||
            !fields.whole(rgb[2]) || !fields.whole(n))
            return "Incomprehensible point data - cannot get measurement count";
        point.x = xyz[0];
        point.y = xyz[1];
        point.z = xyz[2];
        point.r = static_cast<uint8_t>(rgb[0]);
        point.g = static_cast<uint8_t>(rgb[1]);
        point.b = static_cast<uint8_t>(rgb[2]);
        const size_t first = nvm_.measurements.size();
        // Measurements are stored as they are read: a count the line cannot hold fails
        // below without allocating for it.
        const int32_t pointIndex = static_cast<int32_t>(nvm_.points.size());
        for (uint64_t k = 0; k < n; ++k)
            if (const char* reason = readMeasurement(fields, pointIndex)) return reason;
        point.firstMeasurement = static_cast<int32_t>(first);
        point.measurementCount = static_cast<int32_t>(n);
        if (logLevel() >= 3)
            logLine(3, "Got point %d: (%f, %f, %f) w/%d measurements", static_cast<int>(pointIndex),
                    toReal(point.x, nvm_.origin[0]), toReal(point.y, nvm_.origin[1]),
                    toReal(point.z, nvm_.origin[2]), static_cast<int>(n));
        nvm_.points.push_back(point);
        return nullptr;
    }

    const char* readMeasurement(NvmFields& fields, int32_t pointIndex) {
        uint64_t camera = 0, feature = 0;
        NvmMeasurement m;
        if (!fields.whole(camera) || !fields.whole(feature) || !fields.number(m.x) ||
            !fields.number(m.y))
            return "Incomprehensible point data - cannot retrieve all measurements";
        if (nvm_.measurements.size() >= INT32_MAX)
            return "Incomprehensible point data - too many measurements";
        if (camera >= nvm_.cameras.size())
            return "Incomprehensible point data - camera index out of range";
        m.point = pointIndex;
        m.camera = static_cast<int32_t>(camera);
        if (m.x < kCentreRelativeBelow || m.y < kCentreRelativeBelow) nvm_.centreRelative = true;
        nvm_.measurements.push_back(m);
        return nullptr;
    }

    // camProjs: every camera's measurements, in file order, as one slice per camera.
    // The running slice ends live in a small array of their own, which stays in cache
    // while the measurements are scattered.
    void indexByCamera() {
        logLine(2, "Generating camProjs by camera");
        std::vector<NvmCamera>& cameras = nvm_.cameras;
        std::vector<unsigned> next(cameras.size(), 0);
        for (const NvmMeasurement& m : nvm_.measurements) ++next[size_t(m.camera)];
        unsigned running = 0;
        for (size_t c = 0; c < cameras.size(); ++c) {
            cameras[c].projFirst = running;
            cameras[c].projCount = next[c];
            next[c] = running;
            running += cameras[c].projCount;
        }
        nvm_.camProjs.resize(nvm_.measurements.size());
        unsigned* slots = nvm_.camProjs.data();
        const NvmMeasurement* m = nvm_.measurements.data();
        for (size_t i = 0; i < nvm_.measurements.size(); ++i)
            slots[next[size_t(m[i].camera)]++] = static_cast<unsigned>(i);
        nvm_.cameraOrder.resize(cameras.size());
        for (unsigned i = 0; i < cameras.size(); ++i) nvm_.cameraOrder[i] = i;
        nvm_.activeCamera = 0;
        nvm_.activeCameraPtr = nullptr;
        for (NvmCamera& camera : cameras) camera.measuredFromCentre = nvm_.centreRelative;
    }

    NvmData& nvm_;
    bool originPicked_ = false;
    NvmLineReader lines_;
    uint64_t fileBytes_;
};

}  // namespace

void clearNvm(NvmData& nvm) {
    if (nvm.renderer) {
        nvm.renderer->releaseNvm(&nvm);
        if (nvm.ownsCamera(nvm.renderer->textureCamera)) nvm.renderer->textureCamera = nullptr;
    }
    nvm.cameras.clear();
    nvm.cameras.shrink_to_fit();
    nvm.points.clear();
    nvm.measurements.clear();
    nvm.camProjs.clear();
    nvm.cameraOrder.clear();
    nvm.cameraOrder.shrink_to_fit();
    nvm.count = nvm.pointCount = nvm.measurementCount = 0;
    nvm.centreRelative = false;
    nvm.activeCamera = 0;
    nvm.activeCameraPtr = nullptr;
}

bool loadNvm(NvmData& nvm, const char* path, int modelIndex) {
    clearNvm(nvm);
    nvm.path = path ? path : "";
    nvm.directory = directoryOf(nvm.path);
    logLine(1, "Opening NVM file %s for loading", nvm.path.c_str());
    if (!acceptDataFile(nvm.path.c_str())) return false;
    const int fd = ::open(nvm.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = fd < 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : errno;
        if (fd >= 0) ::close(fd);
        logError("Cannot open %s: %s", nvm.path.c_str(), std::strerror(error));
        return false;
    }
    const uint64_t bytes = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
    const bool loaded = NvmFileReader(nvm, fd, bytes).read(modelIndex);
    ::close(fd);
    if (!loaded) {
        clearNvm(nvm);
        return false;
    }
    findPhotographs(nvm);
    logLine(1, "NVM loaded");
    return true;
}
