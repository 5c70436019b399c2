// The progress window and the stepper that shows a job's reports on it:
// percentages in the caption, the elapsed-time line, Esc and Cancel, the
// saved position, the stepping, and a job run off the interface thread.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include "CProgressWindow.h"
#include "ProgressStepper.h"
#include "RunTask.h"

#include <QThread>

namespace {
// The names are spelled out because this test does not start the application that would set them.
// QSettings can be neither copied nor moved, so it has to be returned directly as a temporary; a
// named local would not compile.
QSettings profile()
{
    return QSettings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Terravox"));
}

// Has to run before the window is constructed, as that is when the position is read. QSettings
// objects for the same names share their values within a process, so the window sees these at
// once.
void savePosition(int x, int y)
{
    QSettings settings = profile();
    settings.setValue("Settings/X", x);
    settings.setValue("Settings/Y", y);
}

// The base caption; the window appends the percentage to it, as in "Terravox : New Progress
// [37%]".
const QString Title = QStringLiteral("Terravox : New Progress");
} // namespace

class ProgressWindowTest : public QObject {
    Q_OBJECT

private slots:
    void captionShowsThePercentage();
    void elapsedTimeLine_data();
    void elapsedTimeLine();
    void escapeHidesUntilTheNextStep();
    void cancelButtonCancels();
    void positionIsRestoredAndSaved();
    void positionOffTheScreenIsCentred();
    void stepperStepsOncePerPercentAndRestartsPerStage();
    void taskShowsItsReportsWhileTheInterfaceRuns();
};

void ProgressWindowTest::captionShowsThePercentage()
{
    CProgressWindow window(nullptr, Title);
    window.setRange(0, 100, 1);
    // Setting the range does not count as progress: the caption stays bare until a position is
    // set.
    QCOMPARE(window.windowTitle(), Title);
    QCOMPARE(window.width(), 420);
    QVERIFY(!window.cancelButton());
    window.setPos(37);
    QCOMPARE(window.windowTitle(), QStringLiteral("Terravox : New Progress [37%]"));
    QCOMPARE(window.progressBar()->value(), 37);
    // Advances by the step given to setRange(), here 1, so 37 becomes 38.
    window.stepIt();
    QCOMPARE(window.position(), 38);
    QCOMPARE(window.windowTitle(), QStringLiteral("Terravox : New Progress [38%]"));
    window.setText("Iterating...");
    // Empties the text and goes back to 0, but the caption then reads "[0%]" and not the bare
    // title of a new window.
    window.clear();
    QCOMPARE(window.position(), 0);
    QCOMPARE(window.text(), QString());
    QCOMPARE(window.windowTitle(), QStringLiteral("Terravox : New Progress [0%]"));
}

void ProgressWindowTest::elapsedTimeLine_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("line");
    QTest::newRow("0") << 0 << "Elapsed time : 0 secs";
    QTest::newRow("59") << 59 << "Elapsed time : 59 secs";
    QTest::newRow("60") << 60 << "Elapsed time : 1 mins, 0 secs";
    QTest::newRow("61") << 61 << "Elapsed time : 1 mins, 1 secs";
    // Minutes are the largest unit: 3725 is 62 * 60 + 5, so the line reads 62 mins, 5 secs and
    // never turns to hours.
    QTest::newRow("3725") << 3725 << "Elapsed time : 62 mins, 5 secs";
}

void ProgressWindowTest::elapsedTimeLine()
{
    QFETCH(int, seconds);
    QFETCH(QString, line);
    // Declared before the window because the clock lambda holds a reference to it; locals are
    // destroyed in reverse order, so the window goes first.
    std::int64_t now = 1700000000;
    CProgressWindow window(nullptr, Title);
    window.setClock([&now] { return now; }); // the window's own clock
    // Moves the clock by hand instead of waiting. The elapsed time counts from the setClock()
    // call, so only this increment shows up in the line that setPos() refreshes.
    now += seconds;
    window.setPos(1);
    QCOMPARE(window.secondaryText(), line);
    QCOMPARE(elapsedTimeText(seconds), line);
}

void ProgressWindowTest::escapeHidesUntilTheNextStep()
{
    QWidget mainWindow;
    mainWindow.show();
    CProgressWindow window(&mainWindow, Title);
    QVERIFY(window.isVisible());

    // Esc without cancelOnEsc is left to the application.
    QCoreApplication::postEvent(&mainWindow, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    // peekAndPump() handles the waiting events and returns whether the window is cancelled. This
    // uses up the posted key, so a second one is posted for the next check.
    QVERIFY(!window.peekAndPump(false));
    QVERIFY(window.isVisible());

    // The key goes to the main window and not to the progress window, and with cancelOnEsc it
    // still cancels.
    QCoreApplication::postEvent(&mainWindow, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QVERIFY(window.peekAndPump(true));
    QVERIFY(window.isCancelled());
    QVERIFY(!window.isVisible());
    QVERIFY(window.peekAndPump(true)); // stays cancelled

    window.stepIt();
    QVERIFY(window.isVisible());
    // Cancelling lasts until it is reset, and clear() resets it; without that, the close() check
    // below would pass on the old state.
    window.clear();
    QVERIFY(!window.isCancelled());

    // Closing the window is the same as Esc: it only hides.
    window.close();
    QVERIFY(window.isCancelled());
    QVERIFY(!window.isVisible());
}

void ProgressWindowTest::cancelButtonCancels()
{
    // The last argument asks for the Cancel button, which a window made without it does not have.
    CProgressWindow window(nullptr, Title, false, true);
    QVERIFY(window.cancelButton());
    QCOMPARE(window.cancelButton()->text(), QStringLiteral(" Cancel "));
    window.cancelButton()->click();
    QVERIFY(window.isCancelled());
    QVERIFY(!window.isVisible());
}

void ProgressWindowTest::positionIsRestoredAndSaved()
{
    savePosition(100, 50);
    {
        CProgressWindow window(nullptr, Title);
        QCOMPARE(window.pos(), QPoint(100, 50));
        // The new position must be in the settings once the window has been destroyed, so the
        // block ends before they are read.
        window.move(130, 70);
    }
    QSettings settings = profile();
    QCOMPARE(settings.value("Settings/X").toInt(), 130);
    QCOMPARE(settings.value("Settings/Y").toInt(), 70);
}

void ProgressWindowTest::positionOffTheScreenIsCentred()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Each point is just outside the screen: with the left edge at 0, a width of 1920 has columns
    // 0 to 1919, so x = 1920 is the first one off it.
    const QPoint placements[] = {{screen.width(), 10}, {10, screen.height()}, {-1, 10}};
    for (const QPoint& p : placements) {
        savePosition(p.x(), p.y());
        CProgressWindow window(nullptr, Title);
        // Centring uses the available area, which leaves out task bars, while the points above
        // come from the full screen size.
        QCOMPARE(window.pos(), available.center() - QPoint(window.width() / 2, window.height() / 2));
    }
}

void ProgressWindowTest::stepperStepsOncePerPercentAndRestartsPerStage()
{
    ProgressStepper noWindow(nullptr);
    QVERIFY(!noWindow.show(QStringLiteral("Creating maps"), 0.5f)); // nothing to do, nothing to break

    CProgressWindow window(nullptr, Title);
    window.setRange(0, 100, 1);
    ProgressStepper stepper(&window);
    // Each row: stage, fraction, then the window's text, position and caption.
    const struct {
        const char* stage;
        float fraction;
        const char* text;
        int position;
        const char* caption;
    } steps[] = {
        {"Creating maps", 0.0f, "Creating maps...", 0, "Terravox : New Progress"}, // no percent shown yet
        {"Creating maps", 0.059f, "Creating maps...", 5, "Terravox : New Progress [5%]"},
        {"Creating maps", 0.03f, "Creating maps...", 5, "Terravox : New Progress [5%]"}, // backwards: nothing moves
        {"Creating maps", 0.07f, "Creating maps...", 7, "Terravox : New Progress [7%]"},
        {"Creating rivers", 0.02f, "Creating rivers...", 2, "Terravox : New Progress [2%]"},
        {"Creating rivers", 1.0f, "Creating rivers...", 100, "Terravox : New Progress [100%]"},
    };
    // The rows build on each other, as the stepper remembers the stage and the last percentage.
    // 0.059 is cut to 5, not rounded to 6; 0.03 is then behind 5 and ignored; a new stage starts
    // again, so 0.02 gives 2 although 7 was reached before.
    for (const auto& step : steps) {
        stepper.show(QString::fromLatin1(step.stage), step.fraction);
        QCOMPARE(window.text(), QString::fromLatin1(step.text));
        QCOMPARE(window.position(), step.position);
        QCOMPARE(window.windowTitle(), QString::fromLatin1(step.caption));
    }
    // Esc hides the window; the next step shows it again.
    window.cancel();
    QVERIFY(!window.isVisible());
    // A new stage is needed here: "Creating rivers" already stands at 100, so a small fraction of
    // it would cause no step and the window would stay hidden.
    stepper.show(QStringLiteral("Iterating"), 0.01f);
    QVERIFY(window.isVisible());
}

// A job's reports reach the window from another thread while the interface
// thread handles its events; the job's result and an allocation failure come
// back.
void ProgressWindowTest::taskShowsItsReportsWhileTheInterfaceRuns()
{
    CProgressWindow window(nullptr, Title);
    window.setRange(0, 100, 1);
    bool interfaceRan = false;
    bool jobOffTheInterfaceThread = false;
    // Fires only when this thread handles events, and between here and the check only run() can do
    // that.
    QTimer::singleShot(0, [&] { interfaceRan = true; });
    const RunTask::Result done = RunTask::run(
        &window,
        [&](const RunProgressCallback& report) {
            jobOffTheInterfaceThread = QThread::currentThread() != window.thread();
            // The first number is the one shown: 0.25 becomes position 25. Had the filtered report
            // got through, the window would end at 50 with the text of the Write phase.
            report({RunProgress::Phase::Generate, "Iterating", 0.25f, 0.2f});
            report({RunProgress::Phase::Write, "Writing grnd.bmp", 0.5f, 0.9f}); // filtered out
            // Keeps the job running for a while, so that the interface thread has time to handle
            // events before the result is there.
            QThread::msleep(200);
            RunOutcome outcome;
            outcome.filesWritten = 2;
            return outcome;
        },
        [](const RunProgress& report) { return report.phase != RunProgress::Phase::Write; });
    QVERIFY(interfaceRan);
    QVERIFY(jobOffTheInterfaceThread);
    QCOMPARE(done.outcome.filesWritten, 2);
    QVERIFY(!done.outOfMemory);
    QCOMPARE(window.text(), QStringLiteral("Iterating..."));
    QCOMPARE(window.position(), 25);

    // The return type has to be written out, because a lambda that only throws would be deduced as
    // returning void. run() turns the exception into a flag in the result instead of passing it on
    // to the caller.
    const RunTask::Result failed
        = RunTask::run(&window, [](const RunProgressCallback&) -> RunOutcome { throw std::bad_alloc(); }, {});
    QVERIFY(failed.outOfMemory);
}

QTEST_MAIN(ProgressWindowTest)
#include "progress_window_test.moc"
