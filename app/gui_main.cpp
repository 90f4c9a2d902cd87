/*
 * Starts the GUI, passing the command line to runVelmo and returning its status.
 */
#include "gui/wxVelmo.h"

int main(int argc, char** argv) { return runVelmo(argc, argv); }
