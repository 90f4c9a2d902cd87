#pragma once
// Shrinks an RGBA texel buffer to what the GL can hold by keeping every n-th texel of a
// row and every n-th row, in place. No filtering: the photograph only has to fit, and
// skipping keeps the switch between cameras fast. Kept free of GL so it can be checked
// on its own.
#include <cstdint>

// With limit m > 0: a width W above m keeps every (W / m)-th texel of each of the H rows
// and becomes m; then a height H above m keeps every (H / m)-th row and becomes m. The
// rows of the result are packed at the start of the buffer. m = 0 leaves everything
// alone. Every texel read lies inside the original W x H buffer.
void reduceTexelsToLimit(uint8_t* texels, unsigned& width, unsigned& height, unsigned limit);
