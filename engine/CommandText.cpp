/*
 * Builds command texts for model edits, writing each number so that reading it back yields the
 * same double.
 */
#include "engine/CommandText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string exactNumber(double v) {
    char text[64];
    // The 1e17 bound keeps fixed-point text well within the buffer.
    if (std::isfinite(v) && std::fabs(v) < 1e17) {
        // e.g. 0.1 fails as "0" and reads back exactly as "0.1".
        for (int decimals = 0; decimals <= 17; ++decimals) {
            std::snprintf(text, sizeof text, "%.*f", decimals, v);
            if (std::strtod(text, nullptr) == v) return text;
        }
    }
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string matrixCommand(int model, const double rows[12]) {
    std::string text = "model " + std::to_string(model) + " transform matrix";
    for (int r = 0; r < 3; ++r) {
        text += r == 0 ? " x" : r == 1 ? " y" : " z";
        for (int c = 0; c < 4; ++c) text += " " + exactNumber(rows[4 * r + c]);
    }
    return text + "\n";
}

std::string pointSetCommand(int model, const std::string& name, double x, double y, double z) {
    return "model " + std::to_string(model) + " point " + name + " set-to " + exactNumber(x) + " " +
           exactNumber(y) + " " + exactNumber(z) + "\n";
}

std::string pointDeleteCommand(int model, const std::string& name) {
    return "model " + std::to_string(model) + " point " + name + " delete\n";
}
