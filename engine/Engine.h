#pragma once
// The program's one central state object: model slots, re-projection parameters, camera
// steps, the redraw flag and the status text, with links to the renderer, the
// CliController, the GUI's command thread and the command server.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nvm/ReprojectionParams.h"

class velModel;
class velRenderer;
class CliController;
class velCliThread;
class velServer;
class EditJournal;
struct ReprojectWorkspace;

class Engine {
public:
    explicit Engine(velRenderer* renderer);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Feed command text to the GUI's command thread; return what it captured.
    std::string runText(const char* text);
    std::string runFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Feeds a script file to the GUI's command thread; false (logged) when it cannot be
    // opened.
    bool runScript(const char* path);
    // Runs "velmo2.txt" of the working directory, as the program does when it starts.
    bool runStartupScript();
    // Writes the commands that rebuild the models, points, display modes, camera and
    // views. False (with lastError) when nothing could be written, or when the project
    // was written without the saved points whose names a command cannot carry; then
    // `incomplete`, when given, is set.
    bool saveProject(const char* path, bool* incomplete = nullptr);
    bool addModelFromFile(const char* path);
    void setStatus(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Camera motion on the renderer's scene camera (single precision throughout).
    void walk(float d);
    void strafe(float d);
    void turn(float d);
    void tilt(float d);

    // Mouse drags: map a canvas pixel to view coordinates of the current view.
    bool screenToView(int px, int py, float& vx, float& vy) const;
    void screenDragAction(int code, float value, int px1, int py1, int px2, int py2);
    void dragAction(int code, float value, float x1, float y1, float x2, float y2);

    std::vector<std::unique_ptr<velModel>> models;
    ReprojectionParams reprojection;
    // Set by `set reprojection cache enable|disable`; no depth map is kept between
    // re-projections, so nothing reads it.
    bool depthMapCache = false;
    // Buffers of re-projection (depth map, projected vertices), kept from command to
    // command so that a 12-megapixel camera does not allocate 48 MB each time.
    std::unique_ptr<ReprojectWorkspace> reprojectWork;
    // Undo and redo of the models' data edits (see EditJournal.h); never null.
    std::unique_ptr<EditJournal> journal;
    float walkStep = 0.5f;
    float rotateStep = 0.034906585f;
    float zoomFactor = 1.1f;
    velServer* server = nullptr;
    CliController* controller = nullptr;
    velCliThread* thread = nullptr;
    velRenderer* renderer = nullptr;
    uint8_t redraw = 1;
    char statusText[256] = {0};
    bool statusChanged = false;
    // Called with the new text after every setStatus (velmo-cli echoes it to stderr).
    std::function<void(const char*)> statusListener;
};
