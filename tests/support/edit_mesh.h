/*
 * Builds small velModel meshes in memory, on a renderer that draws nothing, from plain point and
 * face lists. Both constructors go through `load`, which fills the model's buffers and then
 * finishes the load. The flag helpers set and list vertex selection and deletion, and `makeGrid`
 * builds a regular triangulated grid.
 */
#pragma once
// Tiny in-memory models for the selection, colour, transform and plane tests.
#include <initializer_list>
#include <memory>
#include <vector>

#include "model/velModel.h"
#include "render/NullRenderer.h"

struct TestMesh {
    NullRenderer renderer;
    // `renderer` is declared first, so it already exists when the model takes its address.
    std::unique_ptr<velModel> model = std::make_unique<velModel>(&renderer);

    TestMesh(std::initializer_list<velGenericPoint> points,
             std::initializer_list<FaceRecord> faces = {}) {
        load(std::vector<velGenericPoint>(points), std::vector<FaceRecord>(faces));
    }
    TestMesh(const std::vector<velGenericPoint>& points, const std::vector<FaceRecord>& faces) {
        load(points, faces);
    }

    void load(const std::vector<velGenericPoint>& points, const std::vector<FaceRecord>& faces) {
        velModel& m = *model;
        m.setFileName("test.off", false);
        m.freeData();
        // The buffers are sized here, before the copy loops write into them by index.
        m.resizeBuffers(uint32_t(points.size()), uint32_t(faces.size()));
        for (size_t i = 0; i < points.size(); ++i) {
            m.vertices[i].x = points[i].x;
            m.vertices[i].y = points[i].y;
            m.vertices[i].z = points[i].z;
        }
        for (size_t f = 0; f < faces.size(); ++f) m.faces[f] = faces[f];
        // Runs only after every vertex and face is in place.
        m.finishLoad();
    }

    void select(std::initializer_list<uint32_t> indices) {
        // Each index must be below the model's vertex count, since the flags are indexed directly.
        for (uint32_t i : indices) model->vertexFlags[i] |= kVertexSelected;
    }
    std::vector<uint32_t> selected() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < model->vertexCount; ++i)
            if (model->vertexFlags[i] & kVertexSelected) out.push_back(i);
        return out;
    }
    std::vector<uint32_t> deleted() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < model->vertexCount; ++i)
            if (model->vertexFlags[i] & kVertexDeleted) out.push_back(i);
        return out;
    }
};

// A width x height grid of unit squares in the plane y = 0, two triangles a square;
// vertex (i, j) is at x = i, z = j and has index j * (width + 1) + i.
inline TestMesh* makeGrid(unsigned width, unsigned height, float step = 1.0f) {
    // `step` scales the spacing: with step 0.5, vertex (2, 0) lies at x = 1.
    std::vector<velGenericPoint> points;
    std::vector<FaceRecord> faces;
    for (unsigned j = 0; j <= height; ++j)
        for (unsigned i = 0; i <= width; ++i)
            points.push_back({static_cast<float>(i) * step, 0.0f, static_cast<float>(j) * step});
    auto at = [width](unsigned i, unsigned j) { return j * (width + 1) + i; };
    for (unsigned j = 0; j < height; ++j)
        for (unsigned i = 0; i < width; ++i) {
            // With width 2, the square at (0, 0) gives the triangles {0, 1, 3} and {1, 4, 3}.
            faces.push_back({at(i, j), at(i + 1, j), at(i, j + 1)});
            faces.push_back({at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    // The caller owns the returned mesh and must delete it.
    return new TestMesh(points, faces);
}
