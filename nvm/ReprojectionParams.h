#pragma once
// Parameters of re-projection; the Engine owns the block, the renderer keeps a pointer.
struct ReprojectionParams {
    float minDepth = 0.0f;
    float maxDepth = 0.0f;
    float depthTolerance = 0.01f;
    float minDot = -1.0f;
    float maxDot = 1.0f;
    float rasterRange = 1.0f;
    // `set reprojection blend on`: `camera * reproject recolor-projectable` blends the
    // photographs that see a vertex (nvm/ColourBlend.h) instead of keeping the last one's
    // colour. Single cameras are not affected.
    bool blend = false;
};
