#pragma once
// Centre-line legs of a kind (surface, duplicate, splay; velModel::legFlags) drawn in the
// model's list apart from its ordinary legs, which stay degenerate triangles drawn as
// edges. Surface legs are orange, a colour the views' own marks do not use (the scale
// bar and camera line are red, the cross-section plane cyan, the marker and camera
// green, selections yellow, fitted planes blue); splays are thin and at half the
// brightness; duplicates are dashed. Kinds combine: a surface splay is thin and orange.
#include <cstdint>
#include <vector>

class velModel;

enum class LegDraw {
    AsFace,  // not a leg of a kind, or kinds are not shown in this display mode
    ByKind,  // drawn by drawLegsByKind
    Hidden,  // a splay while splays are hidden
};

// How the model's face is drawn; kinds apply only while the model shows edges.
LegDraw legDraw(const velModel& model, uint32_t face);

// Draws the given faces (all ByKind) as lines, grouped by kind; reorders `faces`. Leaves
// line width 1 and no stipple behind. Inside a display list being compiled.
void drawLegsByKind(const velModel& model, std::vector<uint32_t>& faces);
