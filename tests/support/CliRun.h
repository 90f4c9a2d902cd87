/*
 * Launches velmo-cli with posix_spawnp, redirecting descriptors 0, 1 and 2 to files in the scratch
 * folder and starting the child in that folder. It waits for the child, then reads both output
 * files back into a Result.
 */
#pragma once
// Runs the built velmo-cli in a scratch folder with stdin from a text and reads back its
// stdout, stderr and exit status. `launcher` words go before the program (a shell that
// sets limits first, say).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScratchDir.h"

extern char** environ;

namespace cli_run {

struct Result {
    // A status of -1 is left when the spawn call fails.
    int status = -1;
    std::string out, err;
};

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline const std::string kCli = std::string(VELMO_BINARY_DIR) + "/app/velmo-cli";

inline Result runCli(const ScratchDir& dir, std::vector<std::string> args,
                     const std::string& input = "", std::vector<std::string> launcher = {}) {
    std::string in = dir.write("stdin.txt", input);
    std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path.c_str());
    args.insert(args.begin(), kCli);
    // The launcher words end up before the program path, so argv[0] becomes the launcher's first
    // word. posix_spawnp then searches PATH for it.
    args.insert(args.begin(), launcher.begin(), launcher.end());
    std::vector<char*> argv;
    // argv points into args's own strings, so args must stay alive and unchanged until the spawn
    // returns.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Result r;
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A normal exit gives its exit code. A child killed by a signal gives 128 plus the signal
        // number.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = readAll(out);
    r.err = readAll(err);
    return r;
}

}  // namespace cli_run
