#pragma once
// The file dialogs' filter for model files, made from the table of readers, so that a
// new format is offered where File > Open and the tree look for files. The text is the
// toolkit's wildcard form: label|patterns pairs joined by '|', patterns by ';'.
#include <string>

// "All supported types (OFF, PLY, ...)|*.off;*.ply;...|OFF files (*.off)|*.off|..."
std::string modelFileFilter();
