// The depth map as a picture (`reproject save-depths FILE`): grey levels from light
// (near) to dark (far), black where nothing was drawn, the map's last row first.
#include <lodepng.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/MessageLog.h"
#include "model/SafeWrite.h"
#include "nvm/Reproject.h"

namespace {

// Returns 0 when every pixel is empty.
float largestDepth(const DepthMap& map) {
    float m = 0;
    for (unsigned y = 0; y < map.height(); ++y) {
        const float* row = map.row(y);
        for (unsigned x = 0; x < map.width(); ++x)
            if (row[x] < kEmptyDepth) m = std::max(m, row[x]);
    }
    return m;
}

uint8_t greyOf(float depth, float farthest) {
    if (farthest == 0) return 255;
    // For example, farthest 10 and depth 5 give round(127.5) = 128, so grey is 127. Empty pixels
    // clamp to 255 and come out black. When farthest is 0, every pixel, including empty ones, is
    // white.
    const float d = std::clamp(std::round(depth * 255.0f / farthest), 0.0f, 255.0f);
    return uint8_t(255 - int(d));
}

}  // namespace

bool saveDepthImage(const DepthMap& map, float farthest, const char* path,
                    std::vector<uint8_t>& pixels) {
    const unsigned w = map.width(), h = map.height();
    // A farthest of 0 scales the greys by the map's own largest depth.
    const float m = farthest != 0 ? farthest : largestDepth(map);
    // The caller's buffer is resized and holds the RGBA image afterwards.
    pixels.resize(size_t(w) * h * 4);
    for (unsigned k = 0; k < h; ++k) {
        // Image row k takes map row h - 1 - k, so the map's last row comes first.
        const float* row = map.row(h - 1 - k);
        uint8_t* out = pixels.data() + size_t(k) * w * 4;
        for (unsigned x = 0; x < w; ++x) {
            const uint8_t g = greyOf(row[x], m);
            out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = g;
            out[4 * x + 3] = 255;
        }
    }
    std::vector<unsigned char> png;
    const unsigned error = lodepng::encode(png, pixels.data(), w, h, LCT_RGBA, 8);
    // When encoding fails, reason holds lodepng's message and nothing is written.
    std::string reason = error ? lodepng_error_text(error) : "";
    if (!error && writeFileSafely(path, png.data(), png.size(), reason)) return true;
    logError("Cannot save depth map %s: %s", path, reason.c_str());
    return false;
}
