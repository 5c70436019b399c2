#include "RunTask.h"

#include "CProgressWindow.h"
#include "ProgressStepper.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <new>

RunTask::Result RunTask::run(CProgressWindow* window, const Job& job, const ReportFilter& shows)
{
    RunTask task;
    QPointer<CProgressWindow> progress(window);
    ProgressStepper stepper(window);
    connect(
        &task, &RunTask::reported, &task,
        [&stepper](const QString& stage, float fraction) { stepper.show(stage, fraction); }, Qt::QueuedConnection);

    // The elapsed time moves on between the job's reports.
    QTimer clock;
    connect(&clock, &QTimer::timeout, &task, [&progress] {
        if (progress && progress->isVisible())
            progress->setPos(progress->position());
    });
    clock.start(1000);

    // The job has a thread of its own. Qt's raster painter shares large
    // strokes out to the global pool and waits for them: with the job on that
    // pool's only thread (one core gives a pool of one), no window would be
    // drawn until the job ends.
    QThreadPool jobThread;
    jobThread.setMaxThreadCount(1);
    const QFuture<Result> future = QtConcurrent::run(&jobThread, [&task, &job, &shows] {
        // Only reports that move the window cross threads: the renderer
        // reports every pixel row, the bar moves per percent.
        const char* lastMessage = nullptr;
        QString lastStage;
        int lastPercent = -1;
        const RunProgressCallback forward = [&](const RunProgress& report) {
            if (shows && !shows(report))
                return;
            const int percent = ProgressStepper::percentOf(report.fraction);
            if (report.message == lastMessage && percent == lastPercent)
                return;
            // A message may live in a buffer used again for another text.
            const QString stage = QString::fromUtf8(report.message ? report.message : "");
            if (stage == lastStage && percent == lastPercent)
                return;
            lastMessage = report.message;
            lastStage = stage;
            lastPercent = percent;
            emit task.reported(stage, report.fraction);
        };
        Result result;
        try {
            result.outcome = job(forward);
        } catch (const std::bad_alloc&) {
            result.outOfMemory = true;
        }
        return result;
    });

    if (progress)
        progress->setCancelOnEscape(true);
    QEventLoop loop;
    QFutureWatcher<Result> watcher;
    connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec(); // a finish from now on is queued for this loop
    // The last reports still queued are shown before the window goes.
    QCoreApplication::sendPostedEvents(&task, QEvent::MetaCall);
    if (progress)
        progress->setCancelOnEscape(false);
    return future.result();
}
