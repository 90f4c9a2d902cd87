#pragma once
// "Fit to models": the command lines that bring every loaded model into view. The
// camera backs off from the models' centre until their bounding sphere fits the
// perspective view; the plan and profile views are zoomed and clipped to hold them as
// seen from there, and the cross-section volume is centred on the camera and made deep
// enough for them. The lines are ordinary commands (`camera set` with real coordinates,
// `view zoom|clip|offset ... set-to`), so a script replays a fit exactly, whatever the
// scene origin. Limit: a scene larger than the perspective view's far plane (10 km) is
// seen around its middle.
#include <cstdint>
#include <string>

class Engine;
class velModel;
class velRenderer;

// Which way the fitted camera looks; the pitch is kept either way (within 80 degrees).
// Keep: the camera's heading (Home). Broadside: perpendicular to the main horizontal
// axis of the models' vertices (the principal axis of their plan positions), from the
// side nearer the camera's heading, so that a long passage lies across the perspective
// view; models without a clear main axis keep the heading. The first fit of newly
// opened models uses it.
enum class FitHeading { Keep, Broadside };

// The lines for the Engine's loaded models and current view size; empty when no loaded
// model has a vertex.
std::string fitToModelsText(const Engine& engine, FitHeading heading = FitHeading::Keep);

// Runs those lines through the command language; false (and says so in the status line)
// when there is nothing to fit.
bool fitToModels(Engine& engine, FitHeading heading = FitHeading::Keep);

// Places the camera and the plan and profile views as a broadside fit to every
// stride-th of `count` records from `first` of the model would, straight in the
// renderer (no command runs, nothing is logged): a look at a model while it loads, like
// the first fit that follows it, taken back by the caller.
// False, with nothing changed, when none of those records has a finite position.
bool fitViewToRecords(velRenderer& renderer, const velModel& model, uint32_t first, uint32_t count,
                      uint32_t stride);
