#pragma once
// Passage walls of a survey: the cross-sections measured at its stations (left, right,
// up and down, in passages of consecutive stations) and the tube of triangles drawn
// through them. They are for display only: no command selects, edits, saves, counts or
// re-projects them, and the model's vertices and faces know nothing of them.
//
// The tube follows the usual survey drawing: at each station a rectangle stands
// upright across the passage, its left-right axis level and square to the bisector of
// the legs in plan (the leg itself at a passage's ends); neighbouring rectangles are
// joined by four quadrilaterals and the passage's ends are capped. A leg without a
// length in plan (a pitch) keeps the previous direction; where the passage turns round
// on the way down a pitch, the sides of the rectangles above and below are joined
// crosswise so that the tube does not twist through itself.
#include <cstddef>
#include <cstdint>
#include <vector>

// Cross-section flag: the last station of a passage.
constexpr uint32_t kSectionEndsPassage = 0x01;

struct CrossSection {
    float x, y, z;                // the station, model coordinates (y up)
    float left, right, up, down;  // metres, 0 where the survey has no reading
    uint32_t flags;
};
static_assert(sizeof(CrossSection) == 32, "CrossSection is 32 bytes");

struct WallVertex {
    float x, y, z;     // model coordinates
    float nx, ny, nz;  // unit normal of its triangle, by its winding (mostly outwards)
};
static_assert(sizeof(WallVertex) == 24, "WallVertex is 24 bytes");

struct PassageWalls {
    std::vector<CrossSection> sections;  // in passages, each ended by kSectionEndsPassage
    // Triangles, three vertices each, in pairs that make the quadrilaterals of the tube.
    std::vector<WallVertex> mesh;
    void clear() {
        sections.clear();
        mesh.clear();
    }
};

// Rebuilds walls.mesh from walls.sections. A passage of a single station has no walls.
void buildPassageWalls(PassageWalls& walls);

// Triangles the mesh of `count` sections in one passage takes at most (for tests and
// reservations): four sides of two per joint and two caps of two.
size_t passageTriangleCount(size_t count);
