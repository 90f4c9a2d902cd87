// velmo-cli: runs Velmo commands headless, from -c lines, script files, a pipe or an
// interactive console.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/cli_options.h"
#include "app/cli_session.h"
#include "engine/FitToModels.h"
#include "engine/MessageLog.h"

namespace {

// `projectProblem` is null when no project was asked for or it was saved whole. A command
// that failed has said why through the log's error path (echoed to stderr already); a
// line printed at level 0 (summaries, `camera log`) is no failure.
int finish(CliSession& session, unsigned missingScripts, const char* projectProblem) {
    const unsigned failures = session.thread.rejectedLines;
    const unsigned errors = loggedErrors();
    std::fflush(stdout);
    if (failures)
        std::fprintf(stderr, "velmo-cli: %u line%s could not be parsed\n", failures,
                     failures == 1 ? "" : "s");
    if (missingScripts)
        std::fprintf(stderr, "velmo-cli: %u script%s could not be opened\n", missingScripts,
                     missingScripts == 1 ? "" : "s");
    if (projectProblem) std::fprintf(stderr, "velmo-cli: %s\n", projectProblem);
    if (errors)
        std::fprintf(stderr, "velmo-cli: %u failure%s reported\n", errors, errors == 1 ? "" : "s");
    return failures || missingScripts || projectProblem || errors ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    CliOptions options;
    std::string error;
    if (!parseCliOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "velmo-cli: %s\nTry 'velmo-cli --help'.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kCliUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::puts("velmo-cli 2.0.0");
        return 0;
    }

    CliSession session(options);
    if (options.startup) session.engine.runStartupScript();
    // The fit is made of ordinary command lines, run where --fit stood.
    const bool fitAfterScripts = options.fit && options.fitAfterLines == 0;
    for (size_t i = 0; i < options.lines.size(); ++i) {
        if (session.thread.exitRequested) break;
        session.runLine(options.lines[i]);
        if (options.fit && !fitAfterScripts && i + 1 == options.fitAfterLines)
            fitToModels(session.engine, FitHeading::Broadside);
    }
    unsigned missingScripts = 0;
    for (const std::string& script : options.scripts) {
        if (session.thread.exitRequested) break;
        if (!session.runScriptFile(script)) ++missingScripts;
    }
    if (options.lines.empty() && options.scripts.empty()) {
        if (isatty(STDIN_FILENO)) session.runConsole();
        else session.runStream(stdin);
    }
    if (fitAfterScripts && !session.thread.exitRequested)
        fitToModels(session.engine, FitHeading::Broadside);
    const char* projectProblem = nullptr;
    bool incomplete = false;
    if (!options.saveProject.empty() &&
        !session.engine.saveProject(options.saveProject.c_str(), &incomplete))
        projectProblem =
            incomplete ? "the project was saved incomplete" : "the project was not saved";
    return finish(session, missingScripts, projectProblem);
}
