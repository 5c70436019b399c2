// File New as the shell runs it: the document takes the generated ground-cover
// map, or is discarded with its window when the dialog is cancelled.
#include "AppFixture.h"
#include "CNewPlanetDlg.h"
#include "CTerravoxDoc.h"
#include "CTerravoxView.h"
#include "CommandIds.h"
#include "GeneratePlanetMaps.h"

#include <QAction>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace testsupport;

namespace {

// Answers the next New Planet dialog from inside its modal loop.
void answerDialog(std::function<void(CNewPlanetDlg&)> answer)
{
    QTimer::singleShot(0, [answer] {
        if (auto* dialog = qobject_cast<CNewPlanetDlg*>(QApplication::activeModalWidget()))
            answer(*dialog);
    });
}

} // namespace

class FileNewShellTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    FileNewHooks savedHooks;

private slots:
    void initTestCase()
    {
        QDir::setCurrent(dir.path());
        savedHooks = fileNewHooks();
        // The elapsed-time box would wait for a click.
        fileNewHooks().showMessage = [](QWidget*, const QString&, const QString&, QMessageBox::Icon) {};
    }
    void cleanupTestCase() { fileNewHooks() = savedHooks; }
    void init() { clearSettings(); }

    void cancelLeavesNoDocument()
    {
        AppFixture fixture;
        answerDialog([](CNewPlanetDlg& dialog) { dialog.reject(); });
        fixture.frame()->action(ID_FILE_NEW)->trigger();
        QVERIFY(fixture.frame()->mdiArea()->subWindowList().isEmpty());
        QVERIFY(fixture.application().Documents().isEmpty());
        QVERIFY(Messages::texts().isEmpty());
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
        QCOMPARE(document->Settings().width, 320);
        QCOMPARE(fixture.application().Settings().width, 320);
        QCOMPARE(document->Dib().Width(), 320);
        QCOMPARE(document->Dib().Height(), 160);
        QCOMPARE(document->Views().first()->viewport()->size(), QSize(320, 160));
        QCOMPARE(fixture.application().RecentFiles().entries(), QStringList{document->GetPathName()});
        QVERIFY(Messages::texts().isEmpty());
    }
};

QTEST_MAIN(FileNewShellTest)
#include "filenew_shell_test.moc"
