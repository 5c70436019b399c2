// geoweave: generates one planet and writes its maps and data files into a
// folder. Bad options end the program with status 2 before any work; a run
// that fails ends it with status 1 and leaves no partial file.
#include <cstdio>

#include <unistd.h>

#include "CommandLine.h"
#include "PlanetRun.h"
#include "ProgressBar.h"

int main(int argc, char** argv)
{
    CommandLine line = readCommandLine(argc, argv);
    switch (line.outcome) {
    case CommandLine::Outcome::Exit:
        return 0;
    case CommandLine::Outcome::BadInput:
        std::fprintf(stderr, "geoweave: %s (see geoweave --help)\n", line.reason.c_str());
        return 2;
    case CommandLine::Outcome::Run:
        break;
    }

    const bool showProgress = !line.quiet && isatty(STDERR_FILENO);
    ProgressBar bar(stderr);
    RunProgressCallback progress;
    if (showProgress)
        progress = [&bar](const RunProgress& report) { bar.show(report); };

    PlanetRun run(line.request);
    const RunOutcome outcome = run.execute(progress);
    bar.finish();
    if (!outcome) {
        std::fprintf(stderr, "geoweave: %s\n", outcome.message.c_str());
        return 1;
    }
    if (!line.quiet)
        for (const auto& writer : line.request.writers)
            std::printf("%s/%s\n", line.request.folder.c_str(), writer->fileName().c_str());
    return 0;
}
