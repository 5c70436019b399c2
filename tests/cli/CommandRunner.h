#pragma once
// Runs a built program in a folder, standard output and standard error kept
// apart.
#include <filesystem>
#include <string>
#include <vector>

#include "TestNames.h" // the table tests name their cases

struct CommandRun {
    std::string out;
    std::string err;
    int status = -1; // exit status, or -1 when it did not exit normally
};

CommandRun runCommand(
    const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& folder);

// The pseudo-terminal of runCommandOnTerminal.
struct TerminalSize {
    int columns = 0;                       // what the terminal reports; 0: no size
    const char* columnsVariable = nullptr; // COLUMNS in the program's environment; unset when null
    bool outputToo = false;                // standard output on the terminal as well (else /dev/null)
};

// The same with standard error on a pseudo-terminal, as a user's shell has
// it; what the terminal received is in err.
CommandRun runCommandOnTerminal(const std::string& program, const std::vector<std::string>& args,
    const std::filesystem::path& folder, const TerminalSize& size = {});
