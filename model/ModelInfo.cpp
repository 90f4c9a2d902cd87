/*
 * Builds a model's info report: vertex and face counts, the placement in real coordinates and the
 * renderer's model-view matrix, each printed as three equations and as a pasteable transform
 * command, then the scale of each. Every line ends in CR LF.
 */
#include "model/ModelInfo.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "model/ModelOrigin.h"

namespace {

void appendFormatted(std::string& text, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void appendFormatted(std::string& text, const char* format, ...) {
    // Each formatted piece is cut at 511 characters by vsnprintf, and only what fits is appended.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
}

// Rows (3 x 4, row-major) of a column-major float matrix.
void rowsOf(const float m[16], double rows[12]) {
    // Element (r, c) of a column-major matrix sits at m[4c + r]; the fourth row (0 0 0 1) is
    // dropped.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) rows[4 * r + c] = m[4 * c + r];
}

void appendMatrix(std::string& text, const double rows[12]) {
    auto at = [rows](int r, int c) { return rows[4 * r + c]; };
    static const char* const rowNames[3] = {"x'", "y'", "z'"};
    for (int r = 0; r < 3; ++r) {
        appendFormatted(text, "%s = %+f*x %+f*y %+f*z %+f\r\n", rowNames[r], at(r, 0), at(r, 1),
                        at(r, 2), at(r, 3));
    }
    // The same rows as a command that can be pasted back; it always names model 0.
    text += "model 0 transform matrix";
    for (int r = 0; r < 3; ++r) {
        appendFormatted(text, " %c %f %f %f %f", "xyz"[r], at(r, 0), at(r, 1), at(r, 2), at(r, 3));
    }
    text += "\r\n";
}

double scaleOf(const float m[16]) {
    // Length of the first column, the image of the x axis: a pure rotation gives 1 and a uniform
    // scale of 2 gives 2.
    return std::sqrt(double{m[0]} * m[0] + double{m[1]} * m[1] + double{m[2]} * m[2]);
}

}  // namespace

std::string modelInfoText(const velModel& model) {
    std::string text;
    appendFormatted(text, "Vert count %d, face count %d\r\n", static_cast<int>(model.vertexCount),
                    static_cast<int>(model.faceCount));
    // The placement in real coordinates; the model-view is the renderer's own.
    double rows[12];
    realMatrixRows(model, rows);
    text += "Affine matrix:\r\n";
    appendMatrix(text, rows);
    rowsOf(model.modelviewMatrix, rows);
    text += "\r\nModelview matrix:\r\n";
    appendMatrix(text, rows);
    appendFormatted(text, "\r\nScales: affine %g modelview %g\r\n", scaleOf(model.affineMatrix),
                    scaleOf(model.modelviewMatrix));
    return text;
}
