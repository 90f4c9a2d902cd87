#pragma once
// Loading a file into one of the engine's models while every real position in the scene
// stays where it was: a load may choose the scene origin or move the model's origin (see
// model/SceneOrigin.h), and then the stored matrices and the scene camera are re-expressed
// relative to the new origins.
#include "model/ModelTypes.h"

class Engine;
class velModel;

bool loadIntoScene(Engine& engine, velModel& model, const char* file, bool append,
                   const Rgba* colour);

// A real position typed before any load chose the scene origin (`camera set`) chooses
// it as a load would, so that the camera keeps its centimetres; the models, the camera
// and the dropped light keep their real places. False, with nothing changed, when the
// position is within kLargeCoordinate, the origin was chosen before, or a model has
// been moved by hand (see SceneOrigin::frozen).
bool chooseOriginAt(Engine& engine, double x, double y, double z);
