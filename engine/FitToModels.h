#pragma once
// "Fit to models": the command lines that bring every loaded model into view. The
// camera keeps its direction and backs off from the models' centre until their bounding
// sphere fits the perspective view; the plan and profile views are zoomed and clipped to
// hold them as seen from there, and the cross-section plane is put through their centre.
// The lines are ordinary commands (`camera set`, `view zoom|clip|offset ... set-to`), so
// a script replays a fit exactly. Limit: a scene larger than the perspective view's far
// plane (10 km) is cut off there.
#include <cstdint>
#include <string>

class Engine;
class velModel;
class velRenderer;

// The lines for the Engine's loaded models and current view size; empty when no loaded
// model has a vertex.
std::string fitToModelsText(const Engine& engine);

// Runs those lines through the command language; false (and says so in the status line)
// when there is nothing to fit.
bool fitToModels(Engine& engine);

// Places the camera and the plan and profile views as a fit to every stride-th of
// `count` records from `first` of the model would, straight in the renderer (no command
// runs, nothing is logged): a look at a model while it loads, taken back by the caller.
// False, with nothing changed, when none of those records has a finite position.
bool fitViewToRecords(velRenderer& renderer, const velModel& model, uint32_t first, uint32_t count,
                      uint32_t stride);
