#pragma once
// Compiles a model's geometry, marks and fitted plane into its display list.
#include <cstdint>

class velModel;
struct DisplayListHandle;

// What goes into a list besides the model's faces, marks and plane.
enum class ListPoints {
    Drawn,     // the points, when the model shows points
    Splatted,  // none: the renderer draws them on the processor (PointSplatter.h)
};

// Vertices that neither the file nor a command coloured are drawn in a light grey, so
// that a plain scan shows on the black background; the records themselves stay as read.
constexpr uint8_t kUncolouredGrey = 200;

// Creates the model's DisplayListHandle on first use; recompiles when the model holds
// data and leaves an earlier list alone when it does not. Needs a current GL context.
void compileModelList(velModel& model, ListPoints points = ListPoints::Drawn);

// Compiles the loaded model into `handle` (whose name is reserved) at decimation level
// `rate`: the model's own list at its own level, or a coarser one drawn while the view
// moves. A large model is compiled in parts with progress reported between them (see
// DisplayListHandle), never while a list is open. A list without its points holds the
// same plane patch as one with them.
void compileModelListAt(const velModel& model, DisplayListHandle& handle, uint32_t rate,
                        ListPoints points = ListPoints::Drawn);

// Deletes the parts of a handle's list, if any (the list itself stays).
void releaseListParts(DisplayListHandle& handle);

// Deletes the model's list and handle, if any, and clears the model's pointer.
void releaseModelList(velModel& model);
