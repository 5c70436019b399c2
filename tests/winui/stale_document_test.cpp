// Documents never show or write back a stale file. A document remembers the
// size and modification time of its file when it loads or saves it, and:
//   (a) opening a path it shows (directly, from the recent files, by drag and
//       drop) brings it forward only while the file is unchanged; a changed
//       file is read again, after a question when the document is modified;
//   (b) File New reads again the documents showing the files it writes, and
//       asks first when one of them is modified (Cancel keeps the dialog);
//   (c) saving over a file that changed on disk since it was read asks first.
#include "AppFixture.h"
#include "BitmapLayout.h"
#include "CChildFrame.h"
#include "CNewPlanetDlg.h"
#include "CTerravoxDoc.h"
#include "CTerravoxView.h"
#include "CommandIds.h"
#include "GeneratePlanetMaps.h"

#include <QAction>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

using namespace testsupport;

namespace {

const QString Reload = QStringLiteral("%1 has changed on disk. Reload it and lose your changes?");
const QString Overwrite = QStringLiteral(
    "%1 has unsaved changes, and the new planet will be written over it. Generate and lose your changes?");
const QString SaveOver = QStringLiteral("%1 has changed on disk since it was opened. Replace it with this document?");

// Writes a map of another size and gives the file another modification time.
bool changeOnDisk(const QString& path, int width, int height)
{
    if (!writeDesktopMap(path, width, height))
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
        && file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
}

int storedWidth(const QString& path)
{
    const auto bytes = readBytes(path);
    return bytes.size() < bmp::HeightAt ? -1 : bytes[bmp::WidthAt] | bytes[bmp::WidthAt + 1] << 8;
}

// Drags the file over the window's middle and drops it there.
void dropOn(QWidget* target, const QString& path)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint middle = target->rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target->windowHandle(), &enter);
    QDropEvent drop(QPointF(middle), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target->windowHandle(), &drop);
}

} // namespace

class StaleDocumentTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    FileNewHooks savedHooks;
    QString path(const QString& name) const { return dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QDir::setCurrent(dir.path());
        savedHooks = fileNewHooks();
    }
    void cleanupTestCase() { fileNewHooks() = savedHooks; }
    void init()
    {
        clearSettings();
        QFile::remove(path(QStringLiteral("grnd.bmp")));
        QFile::remove(path(QStringLiteral("all.bmp")));
    }

    // (a) Opening a path that an open document shows.
    void openingAnOpenPath_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stillModified");
        const QString routes[] = {QStringLiteral("open"), QStringLiteral("recent"), QStringLiteral("drop")};
        for (const QString& route : routes) {
            const auto row
                = [&](const char* name) -> QTestData& { return QTest::addRow("%s, %s", qPrintable(route), name); };
            row("unchanged") << route << false << false << int(QMessageBox::Yes) << false << 8 << false;
            row("unchanged, modified") << route << false << true << int(QMessageBox::Yes) << false << 8 << true;
            row("changed: reloads") << route << true << false << int(QMessageBox::Yes) << false << 16 << false;
            row("changed, modified, Yes") << route << true << true << int(QMessageBox::Yes) << true << 16 << false;
            row("changed, modified, No") << route << true << true << int(QMessageBox::No) << true << 8 << true;
        }
    }
    void openingAnOpenPath()
    {
        QFETCH(QString, route);
        QFETCH(bool, changed);
        QFETCH(bool, modified);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(int, width);
        QFETCH(bool, stillModified);

        const QString file = path(QStringLiteral("map.bmp"));
        QVERIFY(writeDesktopMap(file, 8, 4));
        AppFixture fixture;
        CTerravoxDoc* document = fixture.application().OpenDocumentFile(file);
        QVERIFY(document);
        // Another window is active, so that bringing the map forward shows.
        QVERIFY(fixture.application().OpenDocumentFile(dataPath(QStringLiteral("valid/pal8_4x4.bmp"))));
        QVERIFY(fixture.frame()->activeDocument() != document);
        document->SetModifiedFlag(modified);
        if (changed)
            QVERIFY(changeOnDisk(file, 16, 8));

        Messages::answer() = static_cast<QMessageBox::StandardButton>(answer);
        if (route == QLatin1String("open"))
            QCOMPARE(fixture.application().OpenDocumentFile(file), document);
        else if (route == QLatin1String("recent"))
            fixture.frame()->action(ID_FILE_MRU_FILE1 + 1)->trigger(); // the map is the second entry
        else
            dropOn(fixture.frame(), file);

        QCOMPARE(Messages::texts(), asked ? QStringList{Reload.arg("map.bmp")} : QStringList{});
        QCOMPARE(fixture.application().Documents().size(), 2);
        QCOMPARE(fixture.frame()->activeDocument(), document);
        QCOMPARE(document->Dib().Width(), width);
        QCOMPARE(document->Image().width(), width);
        QCOMPARE(document->Views().first()->GetTotalSize().width(), width);
        QCOMPARE(document->IsModified(), stillModified);
    }

    // (b) File New writes files that open documents show.
    void fileNewOverOpenFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("generated");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("documents");
        QTest::newRow("grnd.bmp unmodified")
            << "grnd.bmp" << false << int(QMessageBox::Yes) << false << true << 320 << 1;
        QTest::newRow("all.bmp unmodified") << "all.bmp" << false << int(QMessageBox::Yes) << false << true << 640 << 2;
        QTest::newRow("grnd.bmp modified, Yes")
            << "grnd.bmp" << true << int(QMessageBox::Yes) << true << true << 320 << 1;
        QTest::newRow("all.bmp modified, Yes")
            << "all.bmp" << true << int(QMessageBox::Yes) << true << true << 640 << 2;
        QTest::newRow("grnd.bmp modified, Cancel")
            << "grnd.bmp" << true << int(QMessageBox::Cancel) << true << false << 8 << 1;
        QTest::newRow("other.bmp modified")
            << "other.bmp" << true << int(QMessageBox::Cancel) << false << true << 8 << 2;
    }
    void fileNewOverOpenFiles()
    {
        QFETCH(QString, name);
        QFETCH(bool, modified);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, generated);
        QFETCH(int, width);
        QFETCH(int, documents);

        const QString file = path(name);
        QVERIFY(writeDesktopMap(file, 8, 4));
        AppFixture fixture;
        CTerravoxDoc* document = fixture.application().OpenDocumentFile(file);
        QVERIFY(document);
        document->SetModifiedFlag(modified);
        Messages::answer() = static_cast<QMessageBox::StandardButton>(answer);

        // Generate with 3 iterations; when it is refused the dialog must still
        // be there with that value, and is then cancelled.
        bool keptOpen = false;
        QString keptIterations;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CNewPlanetDlg*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->iterationsEdit()->setText(QStringLiteral("3"));
            dialog->generate();
            keptOpen = dialog->isVisible() && dialog->result() != QDialog::Accepted;
            keptIterations = dialog->iterationsEdit()->text();
            if (keptOpen)
                dialog->reject();
        });
        CTerravoxDoc* made = fixture.application().OnFileNew();

        QCOMPARE(Messages::questions(), asked ? QStringList{Overwrite.arg(name)} : QStringList{});
        QCOMPARE(bool(made), generated);
        QCOMPARE(keptOpen, !generated);
        if (!generated) {
            QCOMPARE(keptIterations, QStringLiteral("3"));
            QVERIFY(!QFile::exists(path(QStringLiteral("all.bmp"))));
        }
        QCOMPARE(storedWidth(file), generated && name != QLatin1String("other.bmp") ? width : 8);
        QCOMPARE(document->Dib().Width(), width);
        QCOMPARE(document->IsModified(), modified && !(generated && name != QLatin1String("other.bmp")));
        QCOMPARE(fixture.application().Documents().size(), documents);
        if (generated) {
            // One document per file: the ground-cover map is shown once, and is active.
            QCOMPARE(fixture.frame()->activeDocument(), made);
            QCOMPARE(made->GetTitle(), QStringLiteral("grnd.bmp"));
            QCOMPARE(made->Dib().Width(), 320);
            QCOMPARE(made->Settings().iterations, 3);
            QCOMPARE(fixture.frame()->mdiArea()->subWindowList().size(), documents);
        }
    }

    // (c) Saving over the document's own file.
    void savingOverAChangedFile_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("saved");
        QTest::newRow("unchanged") << false << int(QMessageBox::Cancel) << false << true;
        QTest::newRow("changed, Yes") << true << int(QMessageBox::Yes) << true << true;
        QTest::newRow("changed, Cancel") << true << int(QMessageBox::Cancel) << true << false;
    }
    void savingOverAChangedFile()
    {
        QFETCH(bool, changed);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, saved);

        const QString file = path(QStringLiteral("saved.bmp"));
        QVERIFY(writeDesktopMap(file, 8, 4));
        AppFixture fixture;
        CTerravoxDoc* document = fixture.application().OpenDocumentFile(file);
        QVERIFY(document);
        document->SetModifiedFlag();
        if (changed)
            QVERIFY(changeOnDisk(file, 16, 8));
        Messages::answer() = static_cast<QMessageBox::StandardButton>(answer);

        fixture.frame()->action(ID_FILE_SAVE)->trigger();
        QCOMPARE(Messages::texts(), asked ? QStringList{SaveOver.arg("saved.bmp")} : QStringList{});
        QCOMPARE(storedWidth(file), saved ? 8 : 16);
        QCOMPARE(document->IsModified(), !saved);
        // Once saved, the document knows the file as it is now.
        QCOMPARE(document->IsChangedOnDisk(), !saved);
        Messages::clear();
        QCOMPARE(fixture.application().OpenDocumentFile(file), document);
        QCOMPARE(document->Dib().Width(), 8);
    }
};

QTEST_MAIN(StaleDocumentTest)
#include "stale_document_test.moc"
