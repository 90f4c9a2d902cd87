#pragma once
// Where a camera's photograph is on this machine. NVM files name photographs as the
// program that wrote them saw them: bare names beside the file, names relative to it,
// or absolute paths of another machine (on Windows "D:\work\images\IMG_0042.JPG").
// Tried in order, the first regular file wins:
//   1. the name as given: an absolute name ("/...") as it is, else joined to the NVM
//      file's folder with "/";
//   2. its last component (after the last "/" or "\") in the NVM file's folder;
//   3. that component in "images/" beside the NVM file.
// This is the only place that decides which file a photograph is.
#include <string>

struct PhotoLocation {
    std::string path;  // the file found, else the name as given (step 1)
    bool found = false;
    bool asGiven = true;  // found by step 1 (or not found at all)
};

PhotoLocation locatePhotograph(const std::string& directory, const std::string& fileName);
