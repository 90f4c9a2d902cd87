#pragma once
// The editing steps of the executor's model block: selection, recolouring, registration
// and transforms. Each runs only when its leading token was matched, and reads its
// arguments from the thread's matched tokens.
class Engine;
class velCliThread;
class velModel;

struct ModelCommandContext {
    Engine& engine;
    velCliThread& thread;
    velModel& model;
    unsigned slot;
};

// `transform to V [compose]` (token 108).
void runTransformToCommand(ModelCommandContext& ctx);
// `selection ...` except `selection save` (token 75).
void runSelectionCommand(ModelCommandContext& ctx);
// `recolor ...` (token 66).
void runRecolorCommand(ModelCommandContext& ctx);
// `transform scale|pitch|yaw|roll|translate|matrix` (token 86).
void runTransformCommand(ModelCommandContext& ctx);
