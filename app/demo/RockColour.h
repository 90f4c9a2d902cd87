#pragma once
// The demo cave's rock: a colour for every point of space, so that the mesh's vertices
// and the photographs' pixels are coloured by one function. Limestone beds (bands a
// few decimetres thick that wave along the passage), stained patches about a metre
// across, smaller mottling of a decimetre and a speckle of a centimetre or two.
#include <cstdint>

struct RockRgb {
    uint8_t r, g, b;
};

RockRgb rockColour(double x, double y, double z);
