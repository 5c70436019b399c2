#pragma once
// The one way Terravox runs a long job of the run service (File New's
// generation, Export Planet): on a thread of its own (QtConcurrent::run), while
// the interface thread waits in an event loop for a QFutureWatcher, so every
// window is painted, moved and used as usual however long an engine step
// takes. The job's reports cross to the interface thread as queued signals
// and step the progress window through a ProgressStepper; Esc hides the
// window until the next step, and a clock moves its elapsed time on every
// second between reports.
//
// A job cannot be cancelled. The caller marks the generation as running
// (GenerationMonitor) so that nothing starts a second job or closes the
// windows meanwhile.
#include <QObject>
#include <QString>

#include <functional>

#include "PlanetRun.h"

class CProgressWindow;

class RunTask : public QObject {
    Q_OBJECT

public:
    using Job = std::function<RunOutcome(const RunProgressCallback& progress)>;
    // Which of the job's reports the window shows.
    using ReportFilter = std::function<bool(const RunProgress& report)>;

    struct Result {
        RunOutcome outcome;
        bool outOfMemory = false; // an allocation threw inside the job
    };

    // Runs the job off the interface thread and returns when it is done.
    // window may be null, or be closed while the job runs.
    static Result run(CProgressWindow* window, const Job& job, const ReportFilter& shows);

signals:
    // From the job's thread: a report that changes the stage or the percent.
    void reported(const QString& stage, float fraction);

private:
    RunTask() = default;
};
