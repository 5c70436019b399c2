// Output goes to files rather than pipes, so neither stream can fill up and
// stall the program while the other is read.
#include "CommandRunner.h"

#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/ConsoleRunner.h"

namespace {

// Runs in the forked child and never returns: a failed chdir ends it with 126, a failed execv with
// 127, which the parent sees as the exit status. _exit skips the exit handlers and stdio buffers
// copied from the parent.
[[noreturn]] void execIn(
    const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& folder)
{
    if (chdir(folder.c_str()) != 0)
        _exit(126);
    // execv wants writable char pointers. argv points into these strings, so they must stay
    // unchanged until the call.
    std::vector<std::string> copies = args;
    std::string name = program;
    std::vector<char*> argv{name.data()};
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // No PATH search; a relative program path is resolved against folder, because chdir came
    // first.
    execv(program.c_str(), argv.data());
    _exit(127);
}

// Blocks until the child ends and reaps it; death by a signal gives -1.
int statusOf(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

CommandRun runCommand(
    const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& folder)
{
    ScratchFolder streams;
    const std::filesystem::path outFile = streams.path() / "out";
    const std::filesystem::path errFile = streams.path() / "err";
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0)
            _exit(125);
        dup2(out, 1);
        dup2(err, 2);
        execIn(program, args, folder);
    }
    CommandRun run;
    // Wait first: the files are complete only once the program has ended.
    run.status = statusOf(pid);
    run.out = readFile(outFile);
    run.err = readFile(errFile);
    return run;
}

CommandRun runCommandOnTerminal(const std::string& program, const std::vector<std::string>& args,
    const std::filesystem::path& folder, const TerminalSize& size)
{
    int terminal = -1;
    winsize window{};
    window.ws_row = size.columns > 0 ? 24 : 0;
    window.ws_col = static_cast<unsigned short>(size.columns);
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, &window);
    if (pid == 0) {
        if (size.columnsVariable)
            setenv("COLUMNS", size.columnsVariable, 1);
        else
            unsetenv("COLUMNS");
        // Standard output off the terminal, so the terminal holds only the bar,
        // unless the test looks at the two together.
        if (!size.outputToo) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
        }
        execIn(program, args, folder);
    }
    CommandRun run;
    char buffer[4096];
    ssize_t got;
    // Reading ends with an error (EIO) once the program has closed the terminal.
    while ((got = read(terminal, buffer, sizeof buffer)) > 0)
        run.err.append(buffer, static_cast<size_t>(got));
    close(terminal);
    run.status = statusOf(pid);
    return run;
}
