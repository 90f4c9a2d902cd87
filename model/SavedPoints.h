#pragma once
#include <string>

#include "model/velModel.h"

struct SceneCamera;

void setSavedPoint(velModel& model, const std::string& name, float x, float y, float z);
void deleteSavedPoint(velModel& model, const std::string& name);
// Places the scene camera 3 world units before the point, keeping yaw and pitch.
void seeSavedPoint(const velModel& model, const std::string& name, SceneCamera& camera);
