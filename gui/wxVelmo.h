#pragma once
// The toolkit application: builds and shows the main frame.
#include <string>
#include <vector>

#include <wx/app.h>

class wxVelmo : public wxApp {
public:
    bool OnInit() override;

    // Model files named on the command line; set before the toolkit starts.
    static std::vector<std::string> startupFiles;
};

// The desktop program's entry: options that need no display are answered here, before
// the toolkit (which exits when no display can be opened) is started.
int runVelmo(int argc, char** argv);
