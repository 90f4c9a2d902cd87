#pragma once
// The tree's view of model 0's reconstruction: the only part of the tree logic that reads
// the cameras. A camera is named by its index in the file; it counts as current only
// while model 0's data still has that index under the same file name.
#include <string>

class Engine;

bool treeCameraCurrent(const Engine& engine, int index, const std::string& fileName);

// The camera of model 0 that set-active made active, by what its image item carries;
// index -1 when none is (after loading and after a reordering).
struct TreeActiveImage {
    const void* reconstruction = nullptr;  // model 0's NvmData, to notice a new one
    int index = -1;
    std::string fileName;
    bool operator==(const TreeActiveImage& o) const {
        return reconstruction == o.reconstruction && index == o.index && fileName == o.fileName;
    }
};
TreeActiveImage treeActiveImage(const Engine& engine);

// Tells the tree when the active camera changed, by whatever means: a key, a
// double-click, a menu, a typed command or a script. The tree asks once per tick.
class TreeImageFollower {
public:
    // True once for each change since the last call.
    bool changed(const Engine& engine);
    const TreeActiveImage& active() const { return active_; }

private:
    TreeActiveImage active_;
};
// Sets the status line of an image item; nothing when the camera has gone.
void describeTreeCamera(Engine& engine, int index);
