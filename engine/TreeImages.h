#pragma once
// The tree's view of model 0's reconstruction: the only part of the tree logic that reads
// the cameras. A camera is named by its index in the file; it counts as current only
// while model 0's data still has that index under the same file name.
#include <string>

class Engine;

bool treeCameraCurrent(const Engine& engine, int index, const std::string& fileName);
// Sets the status line of an image item; nothing when the camera has gone.
void describeTreeCamera(Engine& engine, int index);
