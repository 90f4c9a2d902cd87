#include "gui/wxVelmo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/MessageLog.h"
#include "gui/GuiPch.h"
#include "gui/StatusEcho.h"
#include "gui/wxVelmo_Main.h"

std::vector<std::string> wxVelmo::startupFiles;

wxIMPLEMENT_APP_NO_MAIN(wxVelmo);

namespace {

// About the height of a title bar, a menu bar and a status bar together.
constexpr int kBarsHeight = 80;

// The frame's client size when it is not maximised: most of the screen, at most 1280 x 960
// with room for the title, menu and status bars, so that un-maximising (or a display
// without a window manager, where maximising does nothing) leaves a window to work in.
// Setting the client size, not the outer size, also makes the toolkit show the frame at
// once: it otherwise defers the first show until the window manager reports its frame
// extents and lays the frame out at 2 x 1 pixels meanwhile, which GTK reports as
// negative sizes (Gtk-CRITICAL) and pixman as an invalid rectangle.
wxSize normalClientSize() {
    const wxRect screen = wxGetClientDisplayRect();
    const int width = std::min(1280, screen.width * 9 / 10);
    const int height = std::min(960, screen.height * 9 / 10) - kBarsHeight;
    return wxSize(std::max(width, 450), std::max(height, 340 - kBarsHeight));
}

// Maximises the frame once the window system has mapped it at its normal size (its first
// size event while on screen); maximising earlier leaves a window manager no normal size
// to go back to. Without a window manager maximising does nothing.
void maximiseWhenMapped(wxFrame* frame) {
    frame->Bind(wxEVT_SIZE, [frame](wxSizeEvent& event) {
        event.Skip();
        static bool done = false;
        if (done || !frame->IsShownOnScreen()) return;
        done = true;
        frame->CallAfter([frame] { frame->Maximize(true); });
    });
}

}  // namespace

bool wxVelmo::OnInit() {
    auto* frame = new wxVelmo_Main("wxVelmo", wxPoint(50, 50), wxDefaultSize);
    frame->SetMinSize(wxSize(450, 340));
    frame->SetClientSize(normalClientSize());
    frame->startupFiles = startupFiles;
    setLogLevel(2);
    frame->Show(true);
    // Maximised only once the window system has shown it at its normal size: a frame
    // maximised before that has no normal size for the window manager to go back to.
    maximiseWhenMapped(frame);
    return true;
}

namespace {

void printUsage(FILE* out) {
    std::fputs(
        "Usage: velmo [OPTION]... [FILE]...\n"
        "View and edit 3-D cave survey data: meshes and point clouds (.off, .ply, .las),\n"
        "survey centre lines (.3d) and photogrammetric reconstructions (.nvm).\n"
        "\n"
        "Runs the start-up script velmo2.txt from the current folder, then loads each\n"
        "FILE into the next model slot.\n"
        "\n"
        "  --trace      copy status-bar texts, message-log lines and console output to\n"
        "               standard error\n"
        "  --help       show this help and exit\n"
        "  --version    show the version and exit\n",
        out);
}

bool haveDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

int runVelmo(int argc, char** argv) {
    bool trace = false;
    std::vector<std::string> files;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!optionsDone && std::strcmp(arg, "--") == 0) {
            optionsDone = true;
        } else if (!optionsDone &&
                   (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            printUsage(stdout);
            return 0;
        } else if (!optionsDone && std::strcmp(arg, "--version") == 0) {
            std::puts("velmo 2.0.0");
            return 0;
        } else if (!optionsDone && std::strcmp(arg, "--trace") == 0) {
            trace = true;
        } else if (!optionsDone && arg[0] == '-' && arg[1] != 0) {
            std::fprintf(stderr, "velmo: unknown option '%s'\n", arg);
            printUsage(stderr);
            return 2;
        } else {
            files.emplace_back(arg);
        }
    }
    if (!haveDisplay()) {
        std::fputs("velmo: no display (DISPLAY is not set); velmo-cli renders without one\n",
                   stderr);
        return 1;
    }
    setTraceEnabled(trace);
    wxVelmo::startupFiles = files;
    // The toolkit gets only the program name: file names are ours, not its options.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    return wxEntry(toolkitArgc, toolkitArgv);
}
