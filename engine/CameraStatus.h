#pragma once
// The status line after a camera move, from a command or a mouse drag alike.
class Engine;

// "Camera at x y z, looking towards yaw° pitch ±pitch°" from the renderer's scene camera.
void setCameraStatus(Engine& engine);
