// The progress window and the engine's progress adapter: percentages in the
// caption, the elapsed-time line, Esc and Cancel, the saved position, and the
// adapter's stepping and event pumping.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include "CProgressWindow.h"
#include "GeneratePlanetMaps.h"

namespace {
QSettings profile()
{
    return QSettings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Terravox"));
}

void savePosition(int x, int y)
{
    QSettings settings = profile();
    settings.setValue("Settings/X", x);
    settings.setValue("Settings/Y", y);
}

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
    void adapterStepsOncePerPercentAndRestartsPerMessage();
    void adapterPumpsEventsOnlyWhenTheBarMoves();
};

void ProgressWindowTest::captionShowsThePercentage()
{
    CProgressWindow window(nullptr, Title);
    window.setRange(0, 100, 1);
    QCOMPARE(window.windowTitle(), Title);
    QCOMPARE(window.width(), 420);
    QVERIFY(!window.cancelButton());
    window.setPos(37);
    QCOMPARE(window.windowTitle(), QStringLiteral("Terravox : New Progress [37%]"));
    QCOMPARE(window.progressBar()->value(), 37);
    window.stepIt();
    QCOMPARE(window.position(), 38);
    QCOMPARE(window.windowTitle(), QStringLiteral("Terravox : New Progress [38%]"));
    window.setText("Iterating...");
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
    QTest::newRow("3725") << 3725 << "Elapsed time : 62 mins, 5 secs";
}

void ProgressWindowTest::elapsedTimeLine()
{
    QFETCH(int, seconds);
    QFETCH(QString, line);
    std::int64_t now = 1700000000;
    CProgressWindow window(nullptr, Title);
    window.setClock([&now] { return now; }); // the window's own clock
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
    QVERIFY(!window.peekAndPump(false));
    QVERIFY(window.isVisible());

    QCoreApplication::postEvent(&mainWindow, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QVERIFY(window.peekAndPump(true));
    QVERIFY(window.isCancelled());
    QVERIFY(!window.isVisible());
    QVERIFY(window.peekAndPump(true)); // stays cancelled

    window.stepIt();
    QVERIFY(window.isVisible());
    window.clear();
    QVERIFY(!window.isCancelled());

    // Closing the window is the same as Esc: it only hides.
    window.close();
    QVERIFY(window.isCancelled());
    QVERIFY(!window.isVisible());
}

void ProgressWindowTest::cancelButtonCancels()
{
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
    const QPoint placements[] = {{screen.width(), 10}, {10, screen.height()}, {-1, 10}};
    for (const QPoint& p : placements) {
        savePosition(p.x(), p.y());
        CProgressWindow window(nullptr, Title);
        QCOMPARE(window.pos(), available.center() - QPoint(window.width() / 2, window.height() / 2));
    }
}

void ProgressWindowTest::adapterStepsOncePerPercentAndRestartsPerMessage()
{
    static const char* const first = "Creating maps";
    static const char* const second = "Creating rivers";
    ReportGuiProgress(0.5f, first); // no window: nothing to do, nothing to break

    CProgressWindow window(nullptr, Title);
    window.setRange(0, 100, 1);
    setActiveProgressWindow(&window);
    ReportGuiProgress(0.0f, first);
    QCOMPARE(window.text(), QStringLiteral("Creating maps..."));
    QCOMPARE(window.position(), 0);
    ReportGuiProgress(0.059f, first);
    QCOMPARE(window.position(), 5);
    QCOMPARE(window.windowTitle(), QStringLiteral("Terravox : New Progress [5%]"));
    ReportGuiProgress(0.03f, first); // backwards: nothing moves
    QCOMPARE(window.position(), 5);
    ReportGuiProgress(0.07f, first);
    QCOMPARE(window.position(), 7);

    ReportGuiProgress(0.02f, second);
    QCOMPARE(window.text(), QStringLiteral("Creating rivers..."));
    QCOMPARE(window.position(), 2);
    QCOMPARE(window.windowTitle(), QStringLiteral("Terravox : New Progress [2%]"));
    ReportGuiProgress(1.0f, second);
    QCOMPARE(window.position(), 100);
    QCOMPARE(window.windowTitle(), QStringLiteral("Terravox : New Progress [100%]"));
    setActiveProgressWindow(nullptr);
}

void ProgressWindowTest::adapterPumpsEventsOnlyWhenTheBarMoves()
{
    static const char* const stage = "Iterating";
    CProgressWindow window(nullptr, Title);
    setActiveProgressWindow(&window);
    ReportGuiProgress(0.10f, stage);

    int handled = 0;
    QTimer::singleShot(0, [&] { ++handled; });
    ReportGuiProgress(0.105f, stage); // same percent: no step, no pumping
    QCOMPARE(handled, 0);
    ReportGuiProgress(0.11f, stage);
    QCOMPARE(handled, 1);
    setActiveProgressWindow(nullptr);
}

QTEST_MAIN(ProgressWindowTest)
#include "progress_window_test.moc"
