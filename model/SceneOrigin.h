#pragma once
// Real-world coordinates without loss. Positions are stored as 32-bit floats, whose step
// is 1/32 m at 500 km and 0.5 m at 5,000 km: a georeferenced file would be rounded by
// centimetres on load. So a scene has one origin in double precision, and every model
// stores its vertices relative to a model origin that is either that scene origin (files
// with large coordinates) or zero (everything else, stored exactly as before).
//
// - The scene origin is chosen once, by the first load whose first position has a
//   coordinate of kLargeCoordinate or more (each axis rounded to whole kilometres), and
//   then stays for the session; the scene camera is stored relative to it. Models loaded
//   before keep their data; their matrices take the origin (exactly, unless they were
//   moved: then no origin is chosen, see SceneOriginFreeze).
// - A model's affineMatrix maps its stored vertices to world coordinates relative to the
//   scene origin; saved points and plane centres are stored relative to the model origin.
// - Readers subtract the model origin in double before they round to float; everything
//   that leaves the program (writers, texts, projects) adds it back in double, and
//   everything typed in (camera, points, matrices) is converted on the way in.
// With both origins zero every conversion is the identity, so small coordinates keep
// every byte of every text and file.
#include <cmath>
#include <limits>

// Below 2^15 m a float is within 1 mm of any coordinate it stands for.
constexpr double kLargeCoordinate = 32768.0;

struct SceneOrigin {
    double x = 0, y = 0, z = 0;
    bool chosen = false;
    // Loads choose no origin while set (see SceneOriginFreeze, which sets it).
    bool frozen = false;
};

// While it lives (and `freeze` was true), loads choose no scene origin: one chosen
// before still applies, otherwise the file is stored as it always was. Held around a
// load while a model of the scene has been moved from where its file put it: its float
// translation could not follow an origin thousands of kilometres away.
class SceneOriginFreeze {
public:
    SceneOriginFreeze(SceneOrigin& scene, bool freeze) : scene_(scene), was_(scene.frozen) {
        scene_.frozen = freeze;
    }
    ~SceneOriginFreeze() { scene_.frozen = was_; }
    SceneOriginFreeze(const SceneOriginFreeze&) = delete;
    SceneOriginFreeze& operator=(const SceneOriginFreeze&) = delete;

private:
    SceneOrigin& scene_;
    const bool was_;
};

// Stored float plus origin, in double; exactly the float (signed zeros too) when the
// origin is zero, so small scenes print as they always did.
inline double toReal(float stored, double origin) {
    return origin == 0.0 ? double(stored) : double(stored) + origin;
}

inline double toReal(double stored, double origin) {
    return origin == 0.0 ? stored : stored + origin;
}

// A real coordinate relative to an origin, rounded to float once; beyond the float
// range it becomes an infinity, as a float reader would have made it.
inline float toStored(double real, double origin) {
    const double relative = real - origin;
    constexpr double kMax = std::numeric_limits<float>::max();
    if (relative > kMax) return std::numeric_limits<float>::infinity();
    if (relative < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(relative);
}

// Whether a finite position has a coordinate too large for a float to hold to 1 mm.
// Infinities and NaNs choose no origin: they stay what they are whatever is subtracted.
inline bool isLargePosition(double x, double y, double z) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
    return std::fabs(x) >= kLargeCoordinate || std::fabs(y) >= kLargeCoordinate ||
           std::fabs(z) >= kLargeCoordinate;
}
