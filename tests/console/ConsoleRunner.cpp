/*
 * Starts the console program in a child process, collects its output through a pipe and turns its
 * end into a status, with helpers for temporary folders and whole-file reads. The child changes
 * folder, redirects its streams and applies limits before exec, so the parent's own state stays
 * untouched. Setup failures exit with 126 and a failed exec with 127, which callers see as
 * ordinary statuses.
 */
#include "ConsoleRunner.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

ConsoleRun runConsole(
    const std::vector<std::string>& args, const std::filesystem::path& folder, const RunConditions& conditions)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        // Replaces descriptor 1 only, so standard error still reaches the captured output.
        if (!conditions.standardOutput.empty()) {
            const int out = open(conditions.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (out < 0 || dup2(out, 1) < 0)
                _exit(126);
            close(out);
        }
        if (conditions.readerGone) {
            int ends[2];
            if (pipe(ends) != 0 || dup2(ends[1], 1) < 0)
                _exit(126);
            close(ends[0]);
            close(ends[1]);
        }
        // As a shell starts it: a test runner may ignore SIGPIPE, which exec
        // keeps.
        std::signal(SIGPIPE, SIG_DFL);
        const std::pair<int, unsigned long long> limits[]
            = {{RLIMIT_AS, conditions.addressSpace}, {RLIMIT_FSIZE, conditions.fileSize}};
        for (const auto& [resource, bytes] : limits) {
            const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
            if (bytes != 0 && setrlimit(resource, &limit) != 0)
                _exit(126);
        }
        // The pointers refer into program and copies, so neither may change before execv, which
        // also needs the closing null.
        std::vector<char*> argv;
        std::string program = GEOWEAVE_CONSOLE_BINARY;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // While the parent held this write end, read would never report end of file.
    close(fds[1]);
    ConsoleRun run;
    char buffer[4096];
    ssize_t got;
    // Drain before waitpid: a child blocked on a full pipe would never exit.
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ScratchFolder::ScratchFolder()
{
    // mkdtemp overwrites the X's in place, hence the writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "geoweave-XXXXXX").string();
    if (mkdtemp(pattern.data()))
        folder = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string readFile(const std::filesystem::path& file)
{
    // A file that cannot be opened gives an empty string.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
