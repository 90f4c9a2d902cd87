#pragma once
// Drawing of the passage walls of survey models (model/PassageWalls.h): one display list
// per model, compiled from its wall mesh when first drawn after the model changed, in
// the light grey of an uncoloured scan. The renderer decides the shading and applies
// the model's transform; everything here needs the renderer's GL context current.
#include <unordered_map>

class velModel;

class WallLists {
public:
    WallLists() = default;
    WallLists(const WallLists&) = delete;
    WallLists& operator=(const WallLists&) = delete;

    // Whether the model has walls to draw and wants them drawn.
    static bool shown(const velModel& model);
    // The model's walls may have changed: its list is compiled anew when next drawn.
    void invalidate(const velModel* model);
    // The model is emptied or destroyed: its list goes. Without a context
    // (contextReady false) only the bookkeeping goes; the name is left to the GL.
    void release(const velModel* model, bool contextReady);
    // Draws the model's walls (compiling their list when needed); returns whether a
    // list was compiled.
    bool draw(const velModel& model);

private:
    struct Entry {
        unsigned name = 0;
        bool stale = true;
    };
    std::unordered_map<const velModel*, Entry> lists_;
};
