// geoweave: generates one planet and writes its maps and data files into a
// folder. Bad options end the program with status 2 before any work; a run
// that fails, or text that cannot reach standard output, ends it with
// status 1. The files of a run are one set: a failed run leaves the
// folder's previous files as they were, and status 0 says the new set is
// in place.
#include <csignal>
#include <cstdio>

#include <unistd.h>

#include "CommandLine.h"
#include "PlanetRun.h"
#include "ProgressBar.h"
#include "StandardStreams.h"

int main(int argc, char** argv)
{
    guardStandardStreams();
    // Past a file-size limit a write fails with EFBIG ("File too large") and
    // is reported like any other failed write, instead of the signal killing
    // the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader that goes away (| head -1) makes a write fail with EPIPE,
    // handled like any failed write, instead of killing the run while it
    // puts its files in place.
    std::signal(SIGPIPE, SIG_IGN);

    CommandLine line = readCommandLine(argc, argv);
    switch (line.outcome) {
    case CommandLine::Outcome::Exit:
        return standardOutputReached(true) ? 0 : 1;
    case CommandLine::Outcome::BadInput:
        std::fprintf(stderr, "geoweave: %s (see geoweave --help)\n", line.reason.c_str());
        return 2;
    case CommandLine::Outcome::Failed:
        std::fprintf(stderr, "geoweave: %s\n", line.reason.c_str());
        return 1;
    case CommandLine::Outcome::Run:
        break;
    }

    const bool showProgress = !line.quiet && isatty(STDERR_FILENO);
    ProgressBar bar(stderr);
    RunProgressCallback progress;
    if (showProgress)
        progress = [&bar](const RunProgress& report) { bar.show(report); };
    // The files are listed once all are complete, just before they are put
    // in place: a list that cannot reach standard output (a full device, a
    // closed one, a reader gone) stops the run with the old set as it was.
    bool listed = false;
    if (!line.quiet)
        line.request.beforePlacing = [&line, &listed, &bar] {
            bar.clear();
            for (const auto& writer : line.request.writers)
                printStandardOutput(line.request.folder + "/" + writer->fileName() + "\n");
            listed = true;
            std::string problem = standardOutputProblem(true);
            bar.redraw();
            return problem;
        };

    PlanetRun run(line.request);
    const RunOutcome outcome = run.execute(progress);
    bar.finish();
    if (!outcome) {
        std::fprintf(stderr, "geoweave: %s\n", outcome.message.c_str());
        return 1;
    }
    return standardOutputReached(listed) ? 0 : 1;
}
