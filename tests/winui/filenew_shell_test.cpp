// File New as the shell runs it: the document takes the generated ground-cover
// map, or is discarded with its window when the dialog is cancelled.
#include "AppFixture.h"
#include "CNewPlanetDlg.h"
#include "CTerravoxDoc.h"
#include "CTerravoxView.h"
#include "CommandIds.h"
#include "GeneratePlanetMaps.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <functional>

using namespace testsupport;

namespace {

// Answers the next New Planet dialog from inside its modal loop.
void answerDialog(std::function<void(CNewPlanetDlg&)> answer)
{
    // A zero-delay timer fires only once an event loop runs, so this must be queued before the
    // command is triggered. The lambda keeps its own copy of the callable, because the parameter
    // is gone by then. If no New Planet dialog is the active modal widget, nothing is answered and
    // the caller's checks have to notice.
    QTimer::singleShot(0, [answer] {
        if (auto* dialog = qobject_cast<CNewPlanetDlg*>(QApplication::activeModalWidget()))
            answer(*dialog);
    });
}

} // namespace

// The tests share one directory, and Qt Test runs them in declaration order, so a bitmap written
// by one is still there for the next. A test that checks for a file's absence must run before any
// that writes it, or remove it first.
class FileNewShellTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    FileNewHooks savedHooks;

private slots:
    void initTestCase()
    {
        // Relative names such as grnd.bmp resolve against the current directory, so the generated
        // maps land in the temporary folder.
        QDir::setCurrent(dir.path());
        savedHooks = fileNewHooks(); // every message box is recorded by AppFixture
    }
    void cleanupTestCase() { fileNewHooks() = savedHooks; }
    // Qt Test calls this before each test and again before each data row, so no row starts from
    // settings stored by the one before.
    void init() { clearSettings(); }

    void cancelLeavesNoDocument()
    {
        AppFixture fixture;
        answerDialog([](CNewPlanetDlg& dialog) { dialog.reject(); });
        // The dialog's modal loop runs inside trigger(), so the answer has already been given when
        // it returns and the checks can follow directly.
        fixture.frame()->action(ID_FILE_NEW)->trigger();
        QVERIFY(fixture.frame()->mdiArea()->subWindowList().isEmpty());
        QVERIFY(fixture.application().Documents().isEmpty());
        QVERIFY(Messages::texts().isEmpty());
        // This holds because no earlier test has generated a map in the shared directory.
        QVERIFY(!QFile::exists(QStringLiteral("grnd.bmp")));
    }

    void generateOpensTheGroundCoverMap()
    {
        AppFixture fixture;
        answerDialog([](CNewPlanetDlg& dialog) { dialog.generate(); }); // presets 320x160, 1.00x
        fixture.frame()->action(ID_FILE_NEW)->trigger();
        QCOMPARE(fixture.frame()->mdiArea()->subWindowList().size(), 1);
        CTerravoxDoc* document = fixture.frame()->activeDocument();
        QVERIFY(document);
        QCOMPARE(document->GetTitle(), QStringLiteral("grnd.bmp"));
        QCOMPARE(document->GetPathName(), QDir(dir.path()).absoluteFilePath(QStringLiteral("grnd.bmp")));
        QVERIFY(!document->IsModified());
        // The size is looked for in both the document's and the application's settings, since File
        // New has to update the two of them.
        QCOMPARE(document->Settings().width, 320);
        QCOMPARE(fixture.application().Settings().width, 320);
        QCOMPARE(document->Dib().Width(), 320);
        QCOMPARE(document->Dib().Height(), 160);
        // The viewport matches the bitmap pixel for pixel, so the window was sized to the map.
        QCOMPARE(document->Views().first()->viewport()->size(), QSize(320, 160));
        QCOMPARE(fixture.application().RecentFiles().entries(), QStringList{document->GetPathName()});
        QCOMPARE(Messages::captions(), QStringList{"Terravox : Time"});
        QVERIFY(Messages::questions().isEmpty());
    }

    // A ground-cover map that cannot be written opens as an untitled,
    // modified document, to be saved elsewhere; the time box still shows.
    void unwritableMapOpensUntitled()
    {
        AppFixture fixture;
        // The folder is never created, so writing the ground-cover map fails while the generation
        // itself succeeds.
        std::strcpy(fixture.application().Settings().fileName, "no-such-folder/grnd.bmp");
        answerDialog([](CNewPlanetDlg& dialog) {
            dialog.iterationsEdit()->setText(QStringLiteral("2"));
            dialog.generate();
        });
        fixture.frame()->action(ID_FILE_NEW)->trigger();
        // The boxes are copied out and the record cleared, so that the last check of this test
        // sees only what saving showed.
        QStringList fileNewBoxes;
        for (qsizetype i = 0; i < Messages::texts().size(); ++i)
            fileNewBoxes << Messages::captions()[i] + ": " + Messages::texts()[i];
        Messages::clear();

        QCOMPARE(fileNewBoxes.size(), 2);
        const QString path = QDir::toNativeSeparators(QDir(dir.path()).absoluteFilePath("no-such-folder/grnd.bmp"));
        // The system's reason follows the colon and varies, so only the text up to it is compared.
        // The path is expected absolute although the setting was relative.
        QVERIFY2(fileNewBoxes[0].startsWith("Terravox: Cannot write \"" + path + "\": "), qPrintable(fileNewBoxes[0]));
        QVERIFY2(fileNewBoxes[1].startsWith("Terravox : Time: Elapsed time : "), qPrintable(fileNewBoxes[1]));
        CTerravoxDoc* document = fixture.frame()->activeDocument();
        QVERIFY(document);
        QCOMPARE(document->GetTitle(), QStringLiteral("Dib1"));
        QVERIFY(document->GetPathName().isEmpty());
        QVERIFY(document->IsModified());
        QCOMPARE(document->Dib().Width(), 320);
        QCOMPARE(document->Image().size(), QSize(320, 160));
        QVERIFY(fixture.application().RecentFiles().entries().isEmpty());

        // It saves where the user chooses.
        const QString elsewhere = QDir(dir.path()).absoluteFilePath("elsewhere.bmp");
        QVERIFY(document->DoSave(elsewhere));
        QVERIFY(!document->IsModified());
        QCOMPARE(document->GetTitle(), QStringLiteral("elsewhere.bmp"));
        // A row of 320 pixels takes 320 * 3 = 960 bytes, already a multiple of 4, so no padding is
        // added: 54 + 960 * 160 = 153654 bytes with the header.
        QCOMPARE(readBytes(elsewhere).size(), std::size_t{54 + 960 * 160});
        QVERIFY(Messages::texts().isEmpty());
    }

    // A planet too large for the memory is refused inside the dialog, which
    // keeps every value and puts the focus on the custom width or zoom.
    void memoryRefusalKeepsTheDialog_data()
    {
        QTest::addColumn<int>("widthChoice");
        QTest::addColumn<int>("zoomChoice");
        QTest::addColumn<QString>("focused");
        // Choice 9 is the custom button in either group, and lower numbers are presets. Width is
        // expected to get the focus unless zoom alone is custom.
        QTest::newRow("presets") << 2 << 3 << "width";
        QTest::newRow("custom width") << 9 << 3 << "width";
        QTest::newRow("custom zoom") << 2 << 9 << "zoom";
        QTest::newRow("both custom") << 9 << 9 << "width";
    }
    void memoryRefusalKeepsTheDialog()
    {
        QFETCH(int, widthChoice);
        QFETCH(int, zoomChoice);
        QFETCH(QString, focused);
        // Reporting one megabyte forces the refusal whatever memory the machine really has.
        fileNewHooks().availableMemory = [] { return 1024.0 * 1024.0; };
        // An earlier test may have left this file, which would defeat the absence check at the
        // end.
        QFile::remove(QStringLiteral("all.bmp"));
        AppFixture fixture;
        bool keptOpen = false;
        QString focus;
        QStringList before;
        QStringList after;
        // Capturing locals by reference works because the answer runs before trigger() returns,
        // while they are still alive.
        answerDialog([&](CNewPlanetDlg& dialog) {
            dialog.widthButton(widthChoice)->click();
            dialog.zoomButton(zoomChoice)->click();
            if (widthChoice == 9)
                dialog.customWidthEdit()->setText(QStringLiteral("2000"));
            if (zoomChoice == 9)
                dialog.customZoomEdit()->setText(QStringLiteral("0.75"));
            dialog.landPercentEdit()->setText(QStringLiteral("33"));
            dialog.seedNumberEdit()->setText(QStringLiteral("4242"));
            dialog.generate();
            // These are read after the refused generate(), so they show that the typed values
            // survived it.
            before = QStringList{dialog.landPercentEdit()->text(), dialog.seedNumberEdit()->text()};
            keptOpen = dialog.isVisible() && dialog.result() != QDialog::Accepted;
            focus = dialog.focusWidget() == dialog.customWidthEdit() ? QStringLiteral("width")
                : dialog.focusWidget() == dialog.customZoomEdit()    ? QStringLiteral("zoom")
                                                                     : QStringLiteral("elsewhere");
            after = QStringList{dialog.customWidthEdit()->text(), dialog.customZoomEdit()->text(),
                QString::number(dialog.zoomButton(zoomChoice)->isChecked())};
            // The refusal leaves the dialog open, so it has to be closed here or the modal loop
            // would never return to the test.
            dialog.reject();
        });
        fixture.frame()->action(ID_FILE_NEW)->trigger();
        // The hooks go back before the first check, because a failing check returns at once and
        // would leave the fake in place for later tests.
        fileNewHooks() = savedHooks;
        const QStringList fileNewBoxes = Messages::texts();

        QVERIFY(keptOpen);
        QCOMPARE(fileNewBoxes.size(), 1);
        QVERIFY2(fileNewBoxes[0].contains("MB of memory"), qPrintable(fileNewBoxes[0]));
        QCOMPARE(focus, focused);
        QCOMPARE(before, (QStringList{"33", "4242"}));
        QCOMPARE(after[0], widthChoice == 9 ? QStringLiteral("2000") : QStringLiteral("480")); // preset 2: 480
        QCOMPARE(after[2], QStringLiteral("1"));
        if (zoomChoice == 9)
            QCOMPARE(after[1], QStringLiteral("0.75"));
        QVERIFY(fixture.frame()->mdiArea()->subWindowList().isEmpty());
        QVERIFY(!QFile::exists(QStringLiteral("all.bmp")));
    }

    // An engine that runs out of memory makes no planet and opens no document.
    void engineOutOfMemoryOpensNoDocument()
    {
        // The stub fails without touching the planet or reporting progress, standing for an engine
        // that could not get its memory.
        fileNewHooks().generate = [](Planet&, PlanetParams&, ProgressCallback) { return false; };
        QFile::remove(QStringLiteral("grnd.bmp"));
        QFile::remove(QStringLiteral("all.bmp"));
        AppFixture fixture;
        answerDialog([](CNewPlanetDlg& dialog) { dialog.generate(); });
        fixture.frame()->action(ID_FILE_NEW)->trigger();
        fileNewHooks() = savedHooks;

        // The comparison covers the whole list, so it also proves that no elapsed-time box
        // followed the failure.
        QCOMPARE(Messages::texts(), QStringList{"Not enough memory to generate the planet"});
        QVERIFY(fixture.frame()->mdiArea()->subWindowList().isEmpty());
        QVERIFY(fixture.application().Documents().isEmpty());
        QVERIFY(!QFile::exists(QStringLiteral("grnd.bmp")));
        QVERIFY(!QFile::exists(QStringLiteral("all.bmp")));
    }
};

QTEST_MAIN(FileNewShellTest)
#include "filenew_shell_test.moc"
