#pragma once
// Runs the built console program in a folder and captures what it prints.
#include <filesystem>
#include <string>
#include <vector>

struct ConsoleRun {
    std::string output; // standard output and standard error, in order
    int status = -1;    // exit status, or -1 when it did not exit normally
};

// What the child runs under, besides its folder.
struct RunConditions {
    unsigned long long addressSpace = 0; // RLIMIT_AS in bytes, 0 to leave it
    unsigned long long fileSize = 0;     // RLIMIT_FSIZE in bytes, 0 to leave it
    std::string standardOutput;          // a file to send standard output to instead of capturing it
    bool readerGone = false;             // standard output a pipe whose reader has closed it
};

ConsoleRun runConsole(
    const std::vector<std::string>& args, const std::filesystem::path& folder, const RunConditions& conditions = {});

// A fresh empty folder, removed when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::filesystem::path& path() const { return folder; }

private:
    std::filesystem::path folder;
};

std::string readFile(const std::filesystem::path& file);
