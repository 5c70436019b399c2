// geoweave: generates one planet and writes its maps and data files into a
// folder. Bad options end the program with status 2 before any work; a run
// that fails, or text that cannot reach standard output, ends it with
// status 1. The files of a run are one set: a failed run leaves the
// folder's previous files as they were.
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
    // Each file is listed as it is put in place, so a list cut short by a
    // failure names exactly the files that were replaced.
    bool listed = false;
    if (!line.quiet)
        line.request.filePlaced = [&line, &listed](const OutputWriter& writer) {
            std::printf("%s/%s\n", line.request.folder.c_str(), writer.fileName().c_str());
            flushStandardOutput();
            listed = true;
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
