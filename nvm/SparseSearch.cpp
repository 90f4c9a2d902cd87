// `search sparse`: which cameras measured the sparse points inside the sphere around a
// model's selection. One pass over the points, touching the measurements only of the
// points inside.
#include <cmath>

#include "model/ModelTypes.h"
#include "model/SceneOrigin.h"
#include "model/velModel.h"
#include "nvm/CameraBrowsing.h"
#include "nvm/TextFormat.h"

namespace {

struct Sphere {
    double c[3];
    double radius2;
};

double distance2(const Sphere& s, double x, double y, double z) {
    const double dx = x - s.c[0], dy = y - s.c[1], dz = z - s.c[2];
    return dx * dx + dy * dy + dz * dz;
}

// Mean of the selected vertices and the largest squared distance from it.
bool selectedSphere(const velModel& model, Sphere& s) {
    double sum[3] = {0, 0, 0};
    uint64_t n = 0;
    for (uint32_t i = 0; i < model.vertexCount; ++i) {
        if (!(model.vertexFlags[i] & kVertexSelected)) continue;
        const VertexRecord& v = model.vertices[i];
        sum[0] += v.x;
        sum[1] += v.y;
        sum[2] += v.z;
        ++n;
    }
    if (n == 0) return false;
    for (int k = 0; k < 3; ++k) s.c[k] = sum[k] / double(n);
    s.radius2 = 0;
    for (uint32_t i = 0; i < model.vertexCount; ++i) {
        if (!(model.vertexFlags[i] & kVertexSelected)) continue;
        const VertexRecord& v = model.vertices[i];
        s.radius2 = std::fmax(s.radius2, distance2(s, v.x, v.y, v.z));
    }
    return true;
}

void countSeen(NvmData& nvm, const Sphere& s) {
    for (NvmCamera& c : nvm.cameras) c.seenCount = 0;
    for (const NvmPoint& p : nvm.points) {
        if (distance2(s, p.x, p.y, p.z) > s.radius2) continue;
        for (int32_t k = 0; k < p.measurementCount; ++k)
            ++nvm.cameras[size_t(nvm.measurements[size_t(p.firstMeasurement + k)].camera)]
                  .seenCount;
    }
}

}  // namespace

bool selectionSphere(const velModel& model, float centre[3], float& radius) {
    Sphere s;
    if (!selectedSphere(model, s)) return false;
    for (int k = 0; k < 3; ++k) centre[k] = float(s.c[k]);
    radius = float(std::sqrt(s.radius2));
    return true;
}

bool searchSparse(velModel& model, NvmData* nvm, bool reorder, std::string& out) {
    Sphere s;
    if (!selectedSphere(model, s)) {
        out += "Selection is empty\r\n";
        return false;
    }
    // The centre in real coordinates (see model/SceneOrigin.h); the sphere stays stored.
    appendf(out, "Selection center: %f %f %f, radius %f\r\n", toReal(s.c[0], model.origin[0]),
            toReal(s.c[1], model.origin[1]), toReal(s.c[2], model.origin[2]), std::sqrt(s.radius2));
    if (!nvm) return true;
    countSeen(*nvm, s);
    if (reorder) orderCameras(*nvm, CameraOrdering::Seen, 0);
    for (unsigned i : nvm->cameraOrder) {
        const NvmCamera& c = nvm->cameras[i];
        if (c.seenCount != 0) appendf(out, "%s %4d points\r\n", c.fileName.c_str(), c.seenCount);
    }
    return true;
}
