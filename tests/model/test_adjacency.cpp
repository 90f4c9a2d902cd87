// The adjacency list: six directed entries a face, sorted by (from, to), with per-vertex
// ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/MessageLog.h"
#include "model/Adjacency.h"
#include "support/edit_mesh.h"

namespace {

// Walks vertex v's range [first, first + count) in the shared entry array and collects each
// entry's target; every entry in the range must start at v, or the per-vertex ranges point into
// the wrong place.
std::vector<uint32_t> neighbours(const velModel& m, uint32_t v) {
    std::vector<uint32_t> out;
    const EdgePointer p = m.edgePointers[v];
    for (int32_t e = p.first; e < p.first + p.count; ++e) {
        EXPECT_EQ(m.edges[e].from, v);
        out.push_back(m.edges[e].to);
    }
    return out;
}

// Reference: all entries through std::sort.
std::vector<std::pair<uint32_t, uint32_t>> sortedEntries(const velModel& m) {
    // Each face gives six ordered pairs, both directions of its three edges, so an edge shared by
    // two faces appears twice and a degenerate face such as (0, 0, 0) gives six (0, 0) pairs; the
    // sort orders by (from, to) and keeps the duplicates.
    std::vector<std::pair<uint32_t, uint32_t>> all;
    for (uint32_t f = 0; f < m.faceCount; ++f) {
        const FaceRecord& t = m.faces[f];
        for (auto [a, b] :
             {std::pair{t.a, t.b}, {t.a, t.c}, {t.b, t.a}, {t.b, t.c}, {t.c, t.a}, {t.c, t.b}})
            all.push_back({a, b});
    }
    std::sort(all.begin(), all.end());
    return all;
}

// The entries must equal the reference in order and count; then the non-empty ranges, taken in
// vertex order, must sit end to end from 0, and the last must end at edgeCount. Empty ranges are
// skipped because their first is not checked.
void expectMatchesReference(const velModel& m) {
    const auto ref = sortedEntries(m);
    ASSERT_EQ(m.edgeCount, ref.size());
    for (size_t i = 0; i < ref.size(); ++i) {
        ASSERT_EQ(m.edges[i].from, ref[i].first) << i;
        ASSERT_EQ(m.edges[i].to, ref[i].second) << i;
    }
    int32_t next = 0;
    for (uint32_t v = 0; v < m.vertexCount; ++v) {
        const EdgePointer p = m.edgePointers[v];
        if (p.count == 0) continue;
        EXPECT_EQ(p.first, next) << v;
        next = p.first + p.count;
    }
    EXPECT_EQ(uint32_t(next), m.edgeCount);
}

}  // namespace

// Two faces give 2 × 6 = 12 entries; the shared edge 1-2 makes vertex 1 list 2 twice and vertex 2
// list 1 twice, and vertex 4, in no face, gets an empty range.
TEST(Adjacency, TwoTrianglesListInteriorEdgesTwiceAndLonelyVerticesEmpty) {
    TestMesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {9, 9, 9}}, {{0, 1, 2}, {1, 3, 2}});
    resetLog();
    setLogLevel(1);
    buildAdjacency(*mesh.model);
    const velModel& m = *mesh.model;
    EXPECT_EQ(m.edgeCount, 12u);
    const std::vector<std::vector<uint32_t>> expected = {
        {1, 2}, {0, 2, 2, 3}, {0, 1, 1, 3}, {1, 2}, {}};
    for (uint32_t v = 0; v < 5; ++v) EXPECT_EQ(neighbours(m, v), expected[v]) << "vertex " << v;
    EXPECT_EQ(m.edgePointers[4].count, 0);
    expectMatchesReference(m);

    // Log level 1 makes the build's progress lines held, in this order; tiny buffers report 0 MB.
    // The level is set back to 0 at the end.
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < heldLines(); ++i) lines.push_back(heldLine(i));
    const std::vector<std::string> wanted = {
        "Allocated edge buffer: 0 MB", "Allocated edge pointer buffer: 0 MB",
        "Building adjacency list", "Sorting adjacency list (12 items).",
        "Assigning adjacency lists"};
    EXPECT_EQ(lines, wanted);
    setLogLevel(0);
}

TEST(Adjacency, MatchesAFullSortOnIrregularMeshes) {
    // A fixed seed keeps the random meshes the same on every run.
    std::mt19937 rng(1);
    // With one vertex every face is (0, 0, 0), so the whole list is degenerate pairs of vertex 0.
    for (uint32_t vertices : {1u, 7u, 50u, 2000u}) {
        std::uniform_int_distribution<uint32_t> pick(0, vertices - 1);
        std::vector<velGenericPoint> pts(vertices, velGenericPoint{0, 0, 0});
        std::vector<FaceRecord> faces;
        // Random faces, degenerate ones included, and a hub with many faces so the long
        // ranges are sorted too.
        for (int f = 0; f < 3000; ++f) faces.push_back({pick(rng), pick(rng), pick(rng)});
        // Vertex 0 joins up to 80 faces, giving it a long range that the sort must order
        // correctly; with one vertex this loop does not run.
        for (uint32_t f = 0; f + 1 < vertices && f < 80; ++f)
            faces.push_back({0, f + 1, (f * 7) % vertices});
        TestMesh mesh(pts, faces);
        buildAdjacency(*mesh.model);
        SCOPED_TRACE(vertices);
        expectMatchesReference(*mesh.model);
    }
}

// ensureAdjacency builds only when no list is held: the second call keeps the same array,
// resizeBuffers drops it to null, and the next call rebuilds with the new vertex 3 holding no
// neighbours.
TEST(Adjacency, IsBuiltOnceAndDroppedWithTheArrays) {
    TestMesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ensureAdjacency(*mesh.model);
    const EdgeRecord* first = mesh.model->edges;
    ASSERT_NE(first, nullptr);
    ensureAdjacency(*mesh.model);
    EXPECT_EQ(mesh.model->edges, first);
    mesh.model->resizeBuffers(4, 1);
    EXPECT_EQ(mesh.model->edges, nullptr);
    ensureAdjacency(*mesh.model);
    EXPECT_EQ(neighbours(*mesh.model, 3).size(), 0u);

    // A mesh with no faces still gets an edgePointers entry for each vertex, each of count zero.
    TestMesh pointsOnly({{0, 0, 0}, {1, 1, 1}});
    ensureAdjacency(*pointsOnly.model);
    EXPECT_EQ(pointsOnly.model->edgeCount, 0u);
    EXPECT_EQ(pointsOnly.model->edgePointers[1].count, 0);
}

// Index 3 with only three vertices makes the build give up entirely: no entries at all, every
// vertex empty, and an error naming the index as beyond the vertices.
TEST(Adjacency, FaceBeyondTheVerticesLeavesAnEmptyListAndAnError) {
    TestMesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    mesh.model->faces[0].c = 3;  // what no reader should leave behind
    resetLog();
    buildAdjacency(*mesh.model);
    EXPECT_EQ(mesh.model->edgeCount, 0u);
    for (uint32_t v = 0; v < 3; ++v) EXPECT_EQ(mesh.model->edgePointers[v].count, 0);
    EXPECT_NE(std::string(lastError()).find("beyond"), std::string::npos);
}
