#include "model/ModelInfo.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

void appendFormatted(std::string& text, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void appendFormatted(std::string& text, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
}

// Element at row r, column c of a column-major matrix.
double at(const float m[16], int r, int c) { return m[4 * c + r]; }

void appendMatrix(std::string& text, const float m[16]) {
    static const char* const rowNames[3] = {"x'", "y'", "z'"};
    for (int r = 0; r < 3; ++r) {
        appendFormatted(text, "%s = %+f*x %+f*y %+f*z %+f\r\n", rowNames[r], at(m, r, 0),
                        at(m, r, 1), at(m, r, 2), at(m, r, 3));
    }
    // The same rows as a command that can be pasted back; it always names model 0.
    text += "model 0 transform matrix";
    for (int r = 0; r < 3; ++r) {
        appendFormatted(text, " %c %f %f %f %f", "xyz"[r], at(m, r, 0), at(m, r, 1), at(m, r, 2),
                        at(m, r, 3));
    }
    text += "\r\n";
}

double scaleOf(const float m[16]) {
    return std::sqrt(double{m[0]} * m[0] + double{m[1]} * m[1] + double{m[2]} * m[2]);
}

}  // namespace

std::string modelInfoText(const velModel& model) {
    std::string text;
    appendFormatted(text, "Vert count %d, face count %d\r\n", static_cast<int>(model.vertexCount),
                    static_cast<int>(model.faceCount));
    text += "Affine matrix:\r\n";
    appendMatrix(text, model.affineMatrix);
    text += "\r\nModelview matrix:\r\n";
    appendMatrix(text, model.modelviewMatrix);
    appendFormatted(text, "\r\nScales: affine %g modelview %g\r\n", scaleOf(model.affineMatrix),
                    scaleOf(model.modelviewMatrix));
    return text;
}
