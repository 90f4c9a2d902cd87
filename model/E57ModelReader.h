#pragma once
// Loads the scans of an E57 file into one model: every scan of `data3D`, its pose applied,
// Cartesian or spherical coordinates, colours (or intensity as grey), normals when the
// file has them; points marked invalid are left out. The file's x, y, z (east, north,
// up) become the model's z, x, y, as for centre lines, and positions go through the
// model origin in double (see SceneOrigin.h).
//
// The file is checked whole (header, every page's checksum, the XML, every scan's count
// against the bytes it could occupy, every packet's header and the bytes each field's
// stream holds) before the model is touched, so a refused file leaves the model as it was.
#include <cstddef>
#include <cstdint>

#include "model/velModel.h"

// `colour` (may be null) is the load's colour, as for the other readers.
bool loadE57Model(velModel& model, const char* fileName, bool append, const Rgba* colour);
// The same on bytes already in memory; `name` becomes the model's file name.
bool loadE57Bytes(velModel& model, const char* name, const uint8_t* data, size_t size, bool append);
