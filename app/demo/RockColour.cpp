/*
 * Colours any point of space from value noise: latticeValue hashes a seeded lattice point, noise
 * blends the eight corners of the cell around the point, and rockColour combines four noises with
 * distinct seeds and a sine band into 8-bit RGB.
 */
#include "RockColour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Pseudo-random value in [-1, 1] for a lattice point.
double latticeValue(int64_t i, int64_t j, int64_t k, uint64_t seed) {
    uint64_t h = seed ^ (uint64_t(i) * 0x9E3779B97F4A7C15ull) ^
                 (uint64_t(j) * 0xC2B2AE3D27D4EB4Full) ^ (uint64_t(k) * 0x165667B19E3779F9ull);
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return double(h & 0xFFFFFF) / double(0x7FFFFF) - 1.0;
}

// Smoothstep is 0 and 1 at the ends with zero slope there, so noise has no creases at cell faces;
// t = 0.5 gives 0.5.
double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Value noise: smooth interpolation of lattice values, features about `scale` across.
double noise(double x, double y, double z, double scale, uint64_t seed) {
    x /= scale;
    y /= scale;
    z /= scale;
    // floor, not truncation, puts negative coordinates in the right cell: x = -0.3 gives cell -1
    // and fraction 0.7.
    double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    auto i = int64_t(fx), j = int64_t(fy), k = int64_t(fz);
    double tx = smooth(x - fx), ty = smooth(y - fy), tz = smooth(z - fz);
    double sum = 0;
    for (int c = 0; c < 8; ++c) {
        int dx = c & 1, dy = (c >> 1) & 1, dz = c >> 2;
        double w = (dx ? tx : 1 - tx) * (dy ? ty : 1 - ty) * (dz ? tz : 1 - tz);
        sum += w * latticeValue(i + dx, j + dy, k + dz, seed);
    }
    return sum;
}

uint8_t level(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }

}  // namespace

RockRgb rockColour(double x, double y, double z) {
    // Beds: thickness about 0.4 m, tilted and waving along the passage.
    double bed = std::sin(2 * M_PI * (y + 0.08 * x) / 0.4 + 1.5 * noise(x, y, z, 3.0, 11));
    double stain = noise(x, y, z, 1.2, 23);      // iron staining, metre-sized patches
    double mottle = noise(x, y, z, 0.12, 37);    // decimetre mottling
    double speckle = noise(x, y, z, 0.015, 41);  // centimetre speckle
    double light = 150 + 30 * bed + 16 * mottle + 8 * speckle;
    // Stain above 0.1 warms the colour and stain below -0.35 darkens it; between those, neither
    // applies. Example: with bed 1, other noises 0 and stain 0.5, light is 180, ochre is 0.4 and
    // the colour is 212, 185, 142.
    double ochre = std::max(0.0, stain - 0.1), dark = std::max(0.0, -stain - 0.35);
    double r = light + 70 * ochre - 60 * dark + 4;
    double g = light + 28 * ochre - 55 * dark - 6;
    double b = light - 40 * ochre - 45 * dark - 22;
    return {level(r), level(g), level(b)};
}
