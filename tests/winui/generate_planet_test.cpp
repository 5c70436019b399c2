// File New end to end: the dialog answered from inside its modal loop, the
// generation in a temporary current directory, the two bitmap files, the
// elapsed-time box, and the refusals (a generation already running, a grid
// too large for this machine, a map that cannot be written).
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QStyle>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>

#include "AppFixture.h"
#include "BitmapLayout.h"
#include "CNewPlanetDlg.h"
#include "CProgressWindow.h"
#include "CTerravoxDoc.h"
#include "CommandIds.h"
#include "GeneratePlanetMaps.h"
#include "GenerationMonitor.h"
#include "MapRenderer.h"
#include "NewPlanetCommand.h"
#include "Planet.h"
#include "PlanetSettings.h"
#include "RandomSource.h"
#include "Stages.h"

namespace {
struct Shown {
    QString caption;
    QString text;
};

// Records every message box (through the message sink) and restores File
// New's hooks afterwards.
class FakeHooks {
public:
    FakeHooks()
        : saved(fileNewHooks())
    {
        testsupport::Messages::install();
    }
    ~FakeHooks() { fileNewHooks() = saved; }
    FakeHooks(const FakeHooks&) = delete;
    FakeHooks& operator=(const FakeHooks&) = delete;

    QStringList texts() const { return testsupport::Messages::texts(); }
    std::vector<Shown> shown() const
    {
        std::vector<Shown> out;
        for (qsizetype i = 0; i < testsupport::Messages::texts().size(); ++i)
            out.push_back({testsupport::Messages::captions()[i], testsupport::Messages::texts()[i]});
        return out;
    }

private:
    FileNewHooks saved;
};

// Answers the next New Planet dialog from inside its modal loop.
void answerDialog(std::function<void(CNewPlanetDlg&)> answer)
{
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<CNewPlanetDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        answer(*dialog);
    });
}

// Runs the test body with a fresh temporary directory as the current one.
class InTemporaryDirectory {
public:
    InTemporaryDirectory()
        : previous(QDir::currentPath())
    {
        QDir::setCurrent(dir.path());
    }
    ~InTemporaryDirectory() { QDir::setCurrent(previous); }
    InTemporaryDirectory(const InTemporaryDirectory&) = delete;
    InTemporaryDirectory& operator=(const InTemporaryDirectory&) = delete;
    QTemporaryDir dir;

private:
    QString previous;
};

QByteArray readAll(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint32 field32(const QByteArray& bytes, std::size_t at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<quint8>(bytes[static_cast<qsizetype>(at) + i]);
    return v;
}

// A 24-bit bitmap in the desktop layout: 58 header bytes, rows padded to 4.
void verifyDesktopBitmap(const QByteArray& bytes, quint32 width, quint32 height)
{
    QVERIFY(bytes.size() > 58);
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    const quint32 rowBytes = (width * 3 + 3) / 4 * 4;
    QCOMPARE(field32(bytes, bmp::PixelOffsetAt), 58u);
    QCOMPARE(field32(bytes, bmp::WidthAt), width);
    QCOMPARE(field32(bytes, bmp::HeightAt), height);
    QCOMPARE(field32(bytes, bmp::ImageSizeAt), rowBytes * height);
    QCOMPARE(field32(bytes, bmp::FileSizeAt), 58u + rowBytes * height);
    QCOMPARE(quint32(bytes.size()), 58u + rowBytes * height);
}

bool progressWindowLeft()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<CProgressWindow*>(w))
            return true;
    return false;
}
} // namespace

class GeneratePlanetTest : public QObject {
    Q_OBJECT

private slots:
    void parametersComeFromTheSettings();
    void defaultPlanetIsTheSameAsBefore();
    void fileNewWritesBothMapsReproducibly();
    void noSecondGenerationStartsInsideOne();
    void fileNewThroughTheMainWindow();
    void gridTooLargeForMemoryIsRefusedBeforeAllocating();
    void unwritableGroundFileIsReported();
    void unwritableCompositeKeepsTheGroundFile();
    void progressWindowIsPaintedBeforeTheFirstStage();
    void engineOutOfMemoryMakesNoPlanet();
    void timeBoxShowsItsWholeCaption();
};

void GeneratePlanetTest::parametersComeFromTheSettings()
{
    PlanetSettings settings;
    PlanetParams params;
    fillPlanetParams(params, settings);
    QCOMPARE(params.ratio, 0.2f);
    QCOMPARE(params.shareCap, 0.2f);
    QCOMPARE(params.seaFraction, 0.6f);
    QCOMPARE(params.turns, 80);
    QCOMPARE(params.moistureDraw, 0.02f);
    QCOMPARE(params.riverFraction, 0.05f); // river percent 0: the engine's own share
    QVERIFY(params.variant == EngineVariant::Desktop);
    QVERIFY(!params.frameCallback);

    settings.interiorPointsPerSeed = 100.0f;
    settings.shareCapNumber = 1.0f;
    settings.landPercent = 25.0f;
    settings.riverPercent = 12.5f;
    settings.iterations = 1000;
    PlanetParams changed;
    fillPlanetParams(changed, settings);
    QCOMPARE(changed.ratio, 0.01f);
    QCOMPARE(changed.shareCap, 1.0f);
    QCOMPARE(changed.seaFraction, 0.75f);
    QCOMPARE(changed.riverFraction, 0.125f);
    QCOMPARE(changed.turns, 1000);
}

// The planet behind the default maps, pinned by the figures a user sees.
void GeneratePlanetTest::defaultPlanetIsTheSameAsBefore()
{
    PlanetSettings settings; // the dialog's presets: 320 pixels at zoom 1.00
    PlanetParams params;
    fillPlanetParams(params, settings);
    Planet planet;
    planet.random.seedRandom(settings.seed);
    QVERIFY(planet.configure(320, 1.0f) == ConfigureResult::Ok);
    QVERIFY(planet.generate(params, nullptr));
    // Strict equality is demanded here.
    QCOMPARE(params.waterFlowing, 0.000553474412f);
    QCOMPARE(params.riverFlowLow, 4.94502601e-05f);
    QCOMPARE(params.riverList.count / 2, 866);
}

void GeneratePlanetTest::fileNewWritesBothMapsReproducibly()
{
    FakeHooks hooks;
    InTemporaryDirectory here;
    QByteArray firstGround;
    QByteArray firstComposite;
    for (int run = 0; run < 2; ++run) {
        PlanetSettings application; // the defaults: presets 320x160 and 1.00x
        PlanetSettings document;
        answerDialog([](CNewPlanetDlg& dialog) { dialog.generate(); });
        QVERIFY(runNewPlanetCommand(application, document, nullptr));

        QCOMPARE(application.width, 320);
        QCOMPARE(application.zoom, 1.0f);
        QCOMPARE(document.width, 320);
        QCOMPARE(document.seed, 19800518u);
        QCOMPARE(QString::fromLatin1(document.fileName), QStringLiteral("grnd.bmp"));
        QVERIFY(!GenerationMonitor::instance().isGenerating());
        QVERIFY(!progressWindowLeft());

        const QByteArray ground = readAll("grnd.bmp");
        const QByteArray composite = readAll("all.bmp");
        verifyDesktopBitmap(ground, 320, 160);
        verifyDesktopBitmap(composite, 640, 480);
        if (run == 0) {
            firstGround = ground;
            firstComposite = composite;
            QFile::remove("grnd.bmp");
            QFile::remove("all.bmp");
        } else {
            QVERIFY(ground == firstGround);
            QVERIFY(composite == firstComposite);
        }
        // The default planet's maps, pinned: a change here changes the
        // pictures every user gets from the same seed.
        QCOMPARE(QCryptographicHash::hash(ground, QCryptographicHash::Md5).toHex(),
            QByteArray("b9752bff37a8933625e88dad77b35782"));
        QCOMPARE(QCryptographicHash::hash(composite, QCryptographicHash::Md5).toHex(),
            QByteArray("cddc96775a06e7bb09dddfb9440f77de"));
    }
    QCOMPARE(hooks.shown().size(), std::size_t(2));
    for (const Shown& s : hooks.shown()) {
        QCOMPARE(s.caption, QStringLiteral("Terravox : Time"));
        QVERIFY2(s.text.startsWith("Elapsed time : "), qPrintable(s.text));
    }
}

void GeneratePlanetTest::noSecondGenerationStartsInsideOne()
{
    FakeHooks hooks;
    InTemporaryDirectory here;
    PlanetSettings settings;
    settings.width = 320;
    settings.zoom = 1.0f;
    settings.iterations = 5;

    // Fires at the first event pump inside the generation, as a click on
    // File New would.
    bool ranInside = false;
    bool nestedCommand = true;
    bool nestedGeneration = true;
    QTimer::singleShot(0, [&] {
        ranInside = GenerationMonitor::instance().isGenerating();
        PlanetSettings application;
        PlanetSettings document;
        // Should the dialog be shown after all, it is cancelled instead of hanging the test.
        QTimer::singleShot(200, [] {
            if (auto* dialog = qobject_cast<CNewPlanetDlg*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        nestedCommand = static_cast<bool>(runNewPlanetCommand(application, document, nullptr));
        nestedGeneration = static_cast<bool>(GeneratePlanetMaps(settings, nullptr));
    });
    QVERIFY(GeneratePlanetMaps(settings, nullptr));

    QVERIFY(ranInside);
    QVERIFY(!nestedCommand);
    QVERIFY(!nestedGeneration);
    const QString refusal = QStringLiteral("A planet is being generated. Please wait until it is done.");
    QCOMPARE(hooks.texts().mid(0, 2), (QStringList{refusal, refusal}));
    verifyDesktopBitmap(readAll("grnd.bmp"), 320, 160);
    verifyDesktopBitmap(readAll("all.bmp"), 640, 480);
    QVERIFY(!GenerationMonitor::instance().isGenerating());
}

void GeneratePlanetTest::fileNewThroughTheMainWindow()
{
    FakeHooks hooks;
    InTemporaryDirectory here;
    testsupport::AppFixture started;
    QVERIFY(started.started);
    CMainFrame* frame = started.frame();

    // Once the generation runs, the commands that would start another one or
    // take the window away are tried from inside it.
    bool newEnabled = true;
    bool exitEnabled = true;
    bool frameStillOpen = false;
    CTerravoxDoc* nestedDocument = reinterpret_cast<CTerravoxDoc*>(1);
    const auto connection
        = QObject::connect(&GenerationMonitor::instance(), &GenerationMonitor::generatingChanged, [&](bool on) {
              if (!on)
                  return;
              QTimer::singleShot(0, [&] {
                  newEnabled = frame->action(ID_FILE_NEW)->isEnabled();
                  exitEnabled = frame->action(ID_APP_EXIT)->isEnabled();
                  frame->close();
                  frameStillOpen = frame->isVisible();
                  nestedDocument = started.application().OnFileNew();
              });
          });
    answerDialog([](CNewPlanetDlg& dialog) { dialog.generate(); });
    CTerravoxDoc* document = started.application().OnFileNew();
    QObject::disconnect(connection);

    QVERIFY(!newEnabled);
    QVERIFY(!exitEnabled);
    QVERIFY(frameStillOpen);
    QVERIFY(!nestedDocument);
    QVERIFY(document);
    QCOMPARE(document->Dib().Width(), 320);
    QCOMPARE(document->Dib().Height(), 160);
    QCOMPARE(QFileInfo(document->GetPathName()).fileName(), QStringLiteral("grnd.bmp"));
    QCOMPARE(started.application().Documents().size(), 1);
    QVERIFY(frame->action(ID_FILE_NEW)->isEnabled());
    QCOMPARE(started.application().Settings().width, 320);
}

void GeneratePlanetTest::gridTooLargeForMemoryIsRefusedBeforeAllocating()
{
    FakeHooks hooks;
    InTemporaryDirectory here;
    PlanetSettings settings;
    settings.widthChoice = 9;
    settings.zoomChoice = 9;
    settings.width = 3072;
    settings.zoom = 0.1f;
    const double needed = Planet::bytesNeeded(Planet::gridSizeFor(3072, 0.1f)) + MapRenderer::bytesNeeded(3072, 1536);
    if (needed <= Planet::availableMemory())
        QSKIP("this machine has the memory for the largest grid");

    QVERIFY(!GeneratePlanetMaps(settings, nullptr));
    QCOMPARE(hooks.shown().size(), std::size_t(1));
    QVERIFY2(hooks.shown()[0].text.contains("needs about") && hooks.shown()[0].text.contains("MB of memory"),
        qPrintable(hooks.shown()[0].text));
    QVERIFY(!QFile::exists("grnd.bmp"));
    QVERIFY(!QFile::exists("all.bmp"));
    QVERIFY(!progressWindowLeft());
    QVERIFY(!GenerationMonitor::instance().isGenerating());
}

void GeneratePlanetTest::unwritableGroundFileIsReported()
{
    FakeHooks hooks;
    InTemporaryDirectory here;
    PlanetSettings settings;
    settings.width = 320;
    settings.zoom = 1.0f;
    settings.iterations = 2;
    std::strcpy(settings.fileName, "missing-folder/grnd.bmp");

    // The planet is made and its ground-cover map comes back to be saved
    // elsewhere; the message names the whole path, in the system's words.
    GenerationResult result = GeneratePlanetMaps(settings, nullptr);
    QVERIFY(!result);
    QVERIFY(result.made);
    QVERIFY(!result.groundWritten);
    QCOMPARE(result.ground.Width(), 320);
    QCOMPARE(result.ground.Height(), 160);
    QCOMPARE(result.ground.BitCount(), 24);
    QCOMPARE(hooks.shown().size(), std::size_t(2));
    const QString path = QDir::toNativeSeparators(QDir(here.dir.path()).absoluteFilePath("missing-folder/grnd.bmp"));
    QVERIFY2(hooks.shown()[0].text.startsWith("Cannot write \"" + path + "\": "), qPrintable(hooks.shown()[0].text));
    QVERIFY2(hooks.shown()[0].text.contains("untitled document"), qPrintable(hooks.shown()[0].text));
    QCOMPARE(hooks.shown()[1].caption, QStringLiteral("Terravox : Time"));
    QVERIFY(!QFile::exists("all.bmp")); // the composite is not tried after the ground map failed
    QVERIFY(!progressWindowLeft());
    QVERIFY(!GenerationMonitor::instance().isGenerating());

    // The pixels are those the file would have held, byte for byte.
    std::strcpy(settings.fileName, "grnd.bmp");
    QVERIFY(GeneratePlanetMaps(settings, nullptr));
    const QByteArray file = readAll("grnd.bmp");
    QVERIFY(result.ground.Bits() == std::vector<std::uint8_t>(file.begin() + 58, file.end()));
}

// The ground map is written before the composite fails: it stays, and the
// planet is made and kept as after a success.
void GeneratePlanetTest::unwritableCompositeKeepsTheGroundFile()
{
    FakeHooks hooks;
    InTemporaryDirectory here;
    QVERIFY(QDir(here.dir.path()).mkdir("all.bmp")); // a folder where the composite goes
    PlanetSettings settings;
    settings.width = 320;
    settings.zoom = 1.0f;
    settings.iterations = 2;

    GenerationResult result = GeneratePlanetMaps(settings, nullptr);
    QVERIFY(!result);
    QVERIFY(result.made);
    QVERIFY(result.groundWritten);
    QVERIFY(result.planet);
    QVERIFY(!result.ground.HasBitmap()); // the document opens the file
    verifyDesktopBitmap(readAll("grnd.bmp"), 320, 160);
    QCOMPARE(hooks.shown().size(), std::size_t(2));
    const QString path = QDir::toNativeSeparators(QDir(here.dir.path()).absoluteFilePath("all.bmp"));
    QCOMPARE(
        hooks.shown()[0].text, "Cannot write \"" + path + "\": " + QString::fromLocal8Bit(std::strerror(EISDIR)) + ".");
    QCOMPARE(hooks.shown()[1].caption, QStringLiteral("Terravox : Time"));
    QVERIFY(!progressWindowLeft());
}

namespace {
// Records, on the interface thread, every text a label of the progress window
// was painted with and every caption the window was painted under, and
// whether the New Planet dialog was on the screen at the time.
class PaintLog : public QObject {
public:
    PaintLog() { qApp->installEventFilter(this); }
    ~PaintLog() override { qApp->removeEventFilter(this); }
    QStringList entries()
    {
        std::lock_guard lock(mutex);
        return painted;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* window = widget ? qobject_cast<CProgressWindow*>(widget->window()) : nullptr;
        if (!window)
            return false;
        bool dialogShown = false;
        for (QWidget* top : QApplication::topLevelWidgets())
            dialogShown = dialogShown || (qobject_cast<CNewPlanetDlg*>(top) && top->isVisible());
        QString entry;
        if (auto* label = qobject_cast<QLabel*>(widget))
            entry = QStringLiteral("text ") + label->text();
        else if (widget == window)
            entry = QStringLiteral("caption ") + window->windowTitle();
        if (entry.isEmpty())
            return false;
        if (dialogShown)
            entry += QStringLiteral(" (under the dialog)");
        std::lock_guard lock(mutex);
        painted.append(entry);
        return false;
    }

private:
    std::mutex mutex;
    QStringList painted;
};
} // namespace

void GeneratePlanetTest::progressWindowIsPaintedBeforeTheFirstStage()
{
    FakeHooks hooks;
    InTemporaryDirectory here;
    PaintLog log;
    // A slow engine: its first step takes a while before it reports, and two
    // stage texts follow within one percent.
    QStringList beforeTheFirstStage;
    QStringList afterTwoStages;
    std::atomic<bool> interfacePumped{false};
    bool pumpedWithinASecond = false;
    fileNewHooks().generate = [&](Planet& planet, PlanetParams& params, ProgressCallback progress) {
        QThread::msleep(300);
        beforeTheFirstStage = log.entries();
        progress(0.01f, "Creating roughness");
        QThread::msleep(300);
        progress(0.015f, "Calibrating sea level");
        QThread::msleep(300);
        afterTwoStages = log.entries();
        // The interface thread handles its events while the engine is busy.
        QMetaObject::invokeMethod(
            qApp, [&] { interfacePumped = true; }, Qt::QueuedConnection);
        QThread::msleep(1000);
        pumpedWithinASecond = interfacePumped;
        return planet.generate(params, progress);
    };
    answerDialog([](CNewPlanetDlg& dialog) {
        dialog.iterationsEdit()->setText(QStringLiteral("2"));
        dialog.generate();
    });
    PlanetSettings application;
    PlanetSettings document;
    QVERIFY(runNewPlanetCommand(application, document, nullptr));

    QVERIFY2(beforeTheFirstStage.contains("text Initializing..."), qPrintable(beforeTheFirstStage.join('|')));
    QVERIFY2(beforeTheFirstStage.contains("caption Terravox : New Progress [0%]")
            || beforeTheFirstStage.contains("caption Terravox : New Progress"),
        qPrintable(beforeTheFirstStage.join('|')));
    QVERIFY2(!beforeTheFirstStage.join('|').contains("under the dialog"), qPrintable(beforeTheFirstStage.join('|')));
    QVERIFY2(afterTwoStages.contains("text Creating roughness..."), qPrintable(afterTwoStages.join('|')));
    QVERIFY2(afterTwoStages.contains("text Calibrating sea level..."), qPrintable(afterTwoStages.join('|')));
    QVERIFY(pumpedWithinASecond);
    verifyDesktopBitmap(readAll("grnd.bmp"), 320, 160);
}

void GeneratePlanetTest::engineOutOfMemoryMakesNoPlanet()
{
    FakeHooks hooks;
    InTemporaryDirectory here;
    PlanetSettings settings;
    settings.width = 320;
    settings.zoom = 1.0f;
    bool called = false;
    fileNewHooks().generate = [&](Planet& planet, PlanetParams& params, ProgressCallback progress) {
        called = true;
        progress(0.0f, "Prestoring neighbors and move fractions");
        Q_UNUSED(planet);
        Q_UNUSED(params);
        return false; // a stage could not get its memory
    };
    GenerationResult result = GeneratePlanetMaps(settings, nullptr);
    QVERIFY(called);
    QVERIFY(!result);
    QVERIFY(!result.made);
    QVERIFY(!result.ground.HasBitmap());
    QCOMPARE(hooks.texts(), QStringList{"Not enough memory to generate the planet"});
    QVERIFY(!QFile::exists("grnd.bmp"));
    QVERIFY(!QFile::exists("all.bmp"));
    QVERIFY(!progressWindowLeft());
    QVERIFY(!GenerationMonitor::instance().isGenerating());
}

void GeneratePlanetTest::timeBoxShowsItsWholeCaption()
{
    const QString caption = QStringLiteral("Terravox : Time");
    for (const QString& text : {QStringLiteral("Elapsed time : 0 secs"), QStringLiteral("x")}) {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
        fitCaption(box);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QFont titleFont = box.font();
        titleFont.setBold(true);
        const int captionWidth = QFontMetrics(titleFont).horizontalAdvance(caption);
        // Room for the caption and the title bar's icon and three buttons.
        QVERIFY2(box.width() >= captionWidth + 4 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight),
            qPrintable(QStringLiteral("%1 < %2").arg(box.width()).arg(captionWidth)));
    }
}

QTEST_MAIN(GeneratePlanetTest)
#include "generate_planet_test.moc"
