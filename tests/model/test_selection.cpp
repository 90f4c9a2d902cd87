// The `selection` operations on tiny meshes: marks, growth and shrink along the mesh,
// walk-edge, boundary, component and dump-components.
#include <gtest/gtest.h>

#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "engine/MessageLog.h"
#include "model/Adjacency.h"
#include "model/Selection.h"
#include "model/SelectionMasks.h"
#include "support/edit_mesh.h"

namespace {

using Ids = std::vector<uint32_t>;

// Vertices 0..n-1 at x = 0, 1, 2, ... joined in a chain by degenerate faces (i, i, i+1),
// as centre-line legs are stored: edge lengths are exactly 1.
TestMesh* makeChain(uint32_t n) {
    std::vector<velGenericPoint> pts;
    std::vector<FaceRecord> faces;
    for (uint32_t i = 0; i < n; ++i) pts.push_back({float(i), 0, 0});
    // The repeated first index makes a zero-area face whose only real edge runs from i to i+1.
    for (uint32_t i = 0; i + 1 < n; ++i) faces.push_back({i, i, i + 1});
    // The caller owns the mesh; the tests wrap it in a unique_ptr.
    return new TestMesh(pts, faces);
}

}  // namespace

TEST(Selection, MarksDeleteUndeleteAndReset) {
    TestMesh mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    mesh.select({1, 2});
    // Vertex 3 is deleted but not selected, so the expected deleted set is the old deleted mark
    // joined with the selection.
    mesh.model->vertexFlags[3] = kVertexDeleted;
    selectionDelete(*mesh.model);
    EXPECT_EQ(mesh.deleted(), (Ids{1, 2, 3}));
    EXPECT_EQ(mesh.selected(), (Ids{1, 2}));   // deleting keeps the selection mark
    // The counter goes up once for each model change the renderer is told about.
    EXPECT_EQ(mesh.renderer.modelChanges, 2);  // load and delete

    selectionReset(*mesh.model);
    EXPECT_TRUE(mesh.selected().empty());
    EXPECT_EQ(mesh.renderer.selectionChanges, 1);
    selectionUndeleteAll(*mesh.model);  // nothing selected: everything stays deleted
    EXPECT_EQ(mesh.deleted(), (Ids{1, 2, 3}));

    mesh.select({2, 3});
    // Undelete acts only on selected vertices: 2 and 3 come back, 1 stays deleted, and the
    // selection is kept.
    selectionUndeleteAll(*mesh.model);
    EXPECT_EQ(mesh.deleted(), (Ids{1}));
    EXPECT_EQ(mesh.selected(), (Ids{2, 3}));
}

// With scale 2, a world radius of 2.5 is 1.25 in model units, so vertex 1 at 1 is in and vertex 2
// at 2 is out. With scale 0.5, a radius of 1.5 becomes 3, so from vertex 6 the vertices 5 and 4
// join, while vertex 3, exactly 3 away, stays out.
TEST(Selection, GrowIsStrictlyInsideTheRadiusMeasuredInWorldUnits) {
    const struct {
        const char* name;
        float distance;
        float scale;
        Ids start, expected;
    } cases[] = {
        {"exactly two edges away stays out", 2.0f, 1, {0}, {0, 1}},
        {"past two edges", 2.5f, 1, {0}, {0, 1, 2}},
        {"both directions from the middle", 1.5f, 1, {3}, {2, 3, 4}},
        {"scale 2 halves the model radius", 1.0f, 2, {0}, {0}},
        {"scale 2, 2.5 world units", 2.5f, 2, {0}, {0, 1}},
        {"scale 0.5 doubles it", 1.5f, 0.5f, {6}, {4, 5, 6}},
        {"zero does nothing", 0.0f, 1, {2}, {2}},
        {"two seeds merge", 1.2f, 1, {0, 6}, {0, 1, 5, 6}},
        {"toward lower indices over several passes", 4.5f, 1, {6}, {2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TestMesh> chain(makeChain(7));
        // Scales the three axes alike through entries 0, 5 and 10 of the model's matrix.
        for (int k : {0, 5, 10}) chain->model->affineMatrix[k] = c.scale;
        // OR keeps any other flag bits the fresh chain has.
        for (uint32_t i : c.start) chain->model->vertexFlags[i] |= kVertexSelected;
        selectionGrow(*chain->model, c.distance);
        EXPECT_EQ(chain->selected(), c.expected);
    }
}

// Selections grown from three seeds are checked against exact shortest-path distances along the
// edges of a randomly shaken grid. This covers paths that bend, which the straight chain cannot.
TEST(Selection, GrowMatchesShortestPathsOnAJitteredGrid) {
    std::unique_ptr<TestMesh> grid(makeGrid(14, 11));
    velModel& m = *grid->model;
    // A fixed seed makes the jitter, and so every distance, the same on each run.
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    for (uint32_t i = 0; i < m.vertexCount; ++i) {
        m.vertices[i].x += jitter(rng);
        m.vertices[i].y += jitter(rng);
        m.vertices[i].z += jitter(rng);
    }
    // Adjacency is built after the vertices move; the reference below walks its edgePointers and
    // edges.
    ensureAdjacency(m);
    const std::vector<uint32_t> seeds = {20, 100, 161};
    // Dijkstra in double as the reference.
    std::vector<double> dist(m.vertexCount, 1e30);
    using Item = std::pair<double, uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    // Every seed starts at distance 0 in one shared queue, so dist ends up holding the distance to
    // the nearest seed.
    for (uint32_t s : seeds) queue.push({dist[s] = 0, s});
    while (!queue.empty()) {
        auto [d, i] = queue.top();
        queue.pop();
        // A vertex may be queued several times; entries older than its best known distance are
        // skipped.
        if (d > dist[i]) continue;
        for (int32_t e = m.edgePointers[i].first;
             e < m.edgePointers[i].first + m.edgePointers[i].count; ++e) {
            const VertexRecord &a = m.vertices[i], &b = m.vertices[m.edges[e].to];
            const double g =
                std::sqrt(double(a.x - b.x) * (a.x - b.x) + double(a.y - b.y) * (a.y - b.y) +
                          double(a.z - b.z) * (a.z - b.z));
            if (d + g < dist[m.edges[e].to])
                queue.push({dist[m.edges[e].to] = d + g, m.edges[e].to});
        }
    }
    for (float radius : {0.7f, 2.3f, 4.1f, 30.0f}) {
        // Flags are cleared before each radius so that selections from earlier radii do not add
        // up.
        for (uint32_t i = 0; i < m.vertexCount; ++i) m.vertexFlags[i] = 0;
        for (uint32_t s : seeds) m.vertexFlags[s] = kVertexSelected;
        selectionGrow(m, radius);
        for (uint32_t i = 0; i < m.vertexCount; ++i) {
            if (std::fabs(dist[i] - radius) < 1e-4) continue;  // too close to call in float
            // Inside means strictly nearer than the radius, as in the chain cases.
            EXPECT_EQ(bool(m.vertexFlags[i] & kVertexSelected), dist[i] < radius)
                << "vertex " << i << " at " << dist[i] << " radius " << radius;
        }
    }
}

// A negative distance shrinks the selection: a selected vertex is dropped when an unselected
// vertex lies along the mesh closer than the absolute distance. With 0..5 selected and -1.5, only
// vertex 5 lies within 1.5 of unselected vertex 6. With -2.5, vertex 4, at 2, goes too.
TEST(Selection, ShrinkEatsInFromTheBorderOnly) {
    const struct {
        const char* name;
        float distance;
        Ids start, expected;
    } cases[] = {
        {"one edge from the unselected end", -1.5f, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}},
        {"two and a half edges", -2.5f, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}},
        {"from both sides", -1.5f, {1, 2, 3, 4, 5}, {2, 3, 4}},
        {"everything selected has no border", -3.0f, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}},
        {"a whole selection shrinks away", -10.0f, {2, 3}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TestMesh> chain(makeChain(7));
        for (uint32_t i : c.start) chain->model->vertexFlags[i] |= kVertexSelected;
        // This is the same call as growth, given the negative distances above.
        selectionGrow(*chain->model, c.distance);
        EXPECT_EQ(chain->selected(), c.expected);
    }
}

TEST(Selection, VertexWithoutFacesIsKeptByShrinkAndNotCrossedByGrowth) {
    // Triangle 0-1-2 and vertex 3 with no face.
    TestMesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.1f, 0.1f, 0}}, {{0, 1, 2}});
    mesh.select({0, 3});
    // Shrinking by 5 drops vertex 0, which has unselected neighbours 1 and 2. It keeps vertex 3:
    // with no edge it has no unselected neighbour along the mesh, though 1 and 2 lie close to it
    // in space.
    selectionGrow(*mesh.model, -5.0f);
    EXPECT_EQ(mesh.selected(), (Ids{3}));
    // Growth from vertex 3 has no edge to follow, and vertex 0 is no longer selected, so nothing
    // is added.
    selectionGrow(*mesh.model, 5.0f);
    EXPECT_EQ(mesh.selected(), (Ids{3}));
    selectionWalkEdge(*mesh.model, 1);
    EXPECT_EQ(mesh.selected(), (Ids{3}));
}

// Walk-edge spreads the selection along edges that belong to one face only. In these cases any
// step count above one gives the same result as one, and a count of zero or less changes nothing.
TEST(Selection, WalkEdgeFollowsBoundaryEdgesInOneSweep) {
    const struct {
        const char* name;
        std::vector<FaceRecord> faces;
        Ids start;
        int steps;
        Ids expected;
    } cases[] = {
        {"single triangle", {{0, 1, 2}}, {0}, 1, {0, 1, 2}},
        {"interior edge is not walked, vertex 3 walks on to 2",
         {{0, 1, 2}, {1, 3, 2}},
         {1},
         1,
         {0, 1, 2, 3}},
        {"more steps change nothing", {{0, 1, 2}, {1, 3, 2}}, {1}, 5, {0, 1, 2, 3}},
        {"step 0 marks nothing", {{0, 1, 2}, {1, 3, 2}}, {1}, 0, {1}},
        {"negative step marks nothing", {{0, 1, 2}}, {0}, -3, {0}},
        // From vertex 3 the walk reaches 0 and 1 only through the next sweep: 0 and 1
        // were passed before 3 selected them.
        {"lower indices wait for another command", {{0, 1, 3}, {1, 2, 3}}, {3}, 1, {0, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mesh is built without faces; load then gives it each case's faces over the same four
        // vertices.
        TestMesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {});
        mesh.load({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, c.faces);
        for (uint32_t i : c.start) mesh.model->vertexFlags[i] |= kVertexSelected;
        selectionWalkEdge(*mesh.model, c.steps);
        EXPECT_EQ(mesh.selected(), c.expected);
    }
}

// Boundary swaps the selection for the ring around it and clears deleted marks. Vertex 0 is
// deselected, 1 and 2 are selected, 1 is no longer deleted, and the renderer is told of one
// selection change.
TEST(Selection, BoundaryAndComponentReplaceTheWholeMarks) {
    // Single triangle: the ring of vertex 0 is 1 and 2.
    TestMesh tri({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    tri.select({0});
    tri.model->vertexFlags[1] |= kVertexDeleted;
    selectionBoundary(*tri.model);
    EXPECT_EQ(tri.selected(), (Ids{1, 2}));
    EXPECT_TRUE(tri.deleted().empty());
    EXPECT_EQ(tri.renderer.selectionChanges, 1);

    // Two patches of a 4x1 grid strip, split by unselected vertices; a deleted vertex
    // elsewhere comes back.
    std::unique_ptr<TestMesh> grid(makeGrid(4, 1));  // vertices 0..4 and 5..9
    // Vertices 0 and 5 form one patch and 3, 4, 8 and 9 another; 1, 2, 6 and 7 lie unselected
    // between them.
    for (uint32_t i : {3u, 4u, 8u, 9u, 0u, 5u}) grid->model->vertexFlags[i] |= kVertexSelected;
    grid->model->vertexFlags[2] |= kVertexDeleted;
    selectionComponent(*grid->model);
    // Only the patch of 0 and 5 stays selected, and the deleted mark on vertex 2 is cleared.
    EXPECT_EQ(grid->selected(), (Ids{0, 5}));
    EXPECT_TRUE(grid->deleted().empty());

    // Nothing selected: nothing changes, deleted marks included.
    grid->model->vertexFlags[0] = kVertexDeleted;
    grid->model->vertexFlags[5] = 0;
    selectionComponent(*grid->model);
    EXPECT_EQ(grid->deleted(), (Ids{0}));
}

// Triangle 0-1-2 has area 0.5 and triangle 3-4-5 has area 2. A scale of 3 on each axis multiplies
// areas by 9, giving 4.5 and 18. Vertex 6 has no face, and face 7-8-9 lacks vertex 9, so neither
// is written.
TEST(Selection, DumpComponentsLogsPatchesWithAreaAndLeavesMarks) {
    // Two unit right triangles far apart, an isolated selected vertex, and a selected
    // edge-only pair (no whole face): only the triangles are written.
    TestMesh mesh({{0, 0, 0},
                   {1, 0, 0},
                   {0, 1, 0},
                   {50, 0, 0},
                   {52, 0, 0},
                   {50, 2, 0},
                   {9, 9, 9},
                   {20, 0, 0},
                   {21, 0, 0},
                   {20, 1, 0}},
                  {{0, 1, 2}, {3, 4, 5}, {7, 8, 9}});
    // A colour on one vertex shows that each line gives the index followed by red, green and blue.
    mesh.model->vertices[4].r = 7;
    mesh.model->vertices[4].g = 8;
    mesh.model->vertices[4].b = 9;
    mesh.select({0, 1, 2, 3, 4, 5, 6, 7, 8});
    for (int k : {0, 5, 10}) mesh.model->affineMatrix[k] = 3;  // areas scale by 9
    // Clears the held log so that only this command's lines are read back.
    resetLog();
    selectionDumpComponents(*mesh.model, "");
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < heldLines(); ++i) lines.push_back(heldLine(i));
    const std::vector<std::string> expected = {
        "patch 4.50000000 ",  "0 0 0 0", "1 0 0 0", "2 0 0 0",
        "patch 18.00000000 ", "3 0 0 0", "4 7 8 9", "5 0 0 0"};
    EXPECT_EQ(lines, expected);
    // Dumping leaves the selection as it was.
    EXPECT_EQ(mesh.selected(), (Ids{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Selection, EmptyModelIsLeftAlone) {
    TestMesh empty(std::vector<velGenericPoint>{}, {});
    // The sum of both renderer counters must not move: no operation on an empty model sends a
    // notification.
    const int before = empty.renderer.selectionChanges + empty.renderer.modelChanges;
    selectionDelete(*empty.model);
    selectionUndeleteAll(*empty.model);
    selectionReset(*empty.model);
    selectionGrow(*empty.model, 1.0f);
    selectionGrow(*empty.model, -1.0f);
    selectionWalkEdge(*empty.model, 1);
    selectionBoundary(*empty.model);
    selectionComponent(*empty.model);
    selectionDumpComponents(*empty.model, "");
    EXPECT_EQ(empty.renderer.selectionChanges + empty.renderer.modelChanges, before);
}

TEST(Selection, QueueKeepsOrderAcrossGrowth) {
    // VertexQueue must hand values out in the order they were pushed.
    VertexQueue q;
    uint32_t next = 0, expect = 0;
    // Interleave pushes and pops so the ring wraps before it has to double.
    for (int round = 0; round < 5; ++round) {
        // Each round leaves 500 more values held than before, so after five rounds 2500 are
        // waiting for the final loop to drain.
        for (int k = 0; k < 900; ++k) q.push(next++);
        for (int k = 0; k < 400; ++k) ASSERT_EQ(q.pop(), expect++);
    }
    while (!q.empty()) ASSERT_EQ(q.pop(), expect++);
    // Every pushed value came out exactly once, in order.
    EXPECT_EQ(expect, next);
}
