#pragma once
// Compiles a model's geometry, marks and fitted plane into its display list.
class velModel;

// Creates the model's DisplayListHandle on first use; recompiles when the model holds
// data and leaves an earlier list alone when it does not. Needs a current GL context.
void compileModelList(velModel& model);

// Deletes the model's list and handle, if any, and clears the model's pointer.
void releaseModelList(velModel& model);
