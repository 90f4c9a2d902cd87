#include "engine/CliController.h"
#include "engine/Engine.h"
#include "engine/velServer.h"
#include "gui/wxVelmo_Main.h"

// Built last among the engine objects and never torn down: nothing connects to it, but
// the controller and the Engine both expect one.
void wxVelmo_Main::AttachServer() {
    server = new velServer(controller);
    controller->server = server;
    engine->server = server;
}
