// Bitmap documents in the running program: opening, refusing, saving,
// closing, the window sizes, copy and paste, printing, the recent-file list
// and the commands refused while a planet is being generated.
#include "AppFixture.h"
#include "CChildFrame.h"
#include "CTerravoxDoc.h"
#include "CTerravoxView.h"
#include "CommandIds.h"
#include "GenerationMonitor.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace testsupport;

namespace {

// Gives null both for a null document and for one without views, so the result of a failed
// OpenDocumentFile can be passed straight in and the caller needs one check.
CTerravoxView* viewOf(CTerravoxDoc* document)
{
    return document && !document->Views().isEmpty() ? document->Views().first() : nullptr;
}

// Counts the MDI subwindows, which lets a test show that a refused file left no empty window
// behind. The fixture must have a main frame, as frame() may return null.
int windowCount(const AppFixture& fixture)
{
    return static_cast<int>(fixture.frame()->mdiArea()->subWindowList().size());
}

} // namespace

// Tests of the running program build their own AppFixture on the stack. It starts the application,
// puts the recording message handler in place and empties its lists, so a test can compare
// Messages::texts() with just what it caused itself. Leaving the test destroys the application
// before the next one starts. A slot ending in _data fills a table, and the slot of the same name
// runs once per row.
class DocumentTest : public QObject {
    Q_OBJECT

private:
    // One folder serves the whole run and goes away with the test object. Files outlive the test
    // or row that wrote them, so a new test needs file names of its own.
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

private slots:
    // Qt Test calls this before each test function and again before each data row. Without it the
    // recent files of an earlier test would show up in the next, and the CanPaste() check before
    // the first copy could see an old clipboard.
    void init()
    {
        clearSettings();
        QGuiApplication::clipboard()->clear();
    }

    void opensEveryValidBitmap_data()
    {
        QTest::addColumn<QString>("file");
        // Each bitmap in the folder becomes a row named after the file, so a new sample is tested
        // by adding it to the folder.
        for (const QString& file : dataFiles(QStringLiteral("valid")))
            QTest::newRow(qPrintable(QFileInfo(file).fileName())) << file;
    }
    void opensEveryValidBitmap()
    {
        QFETCH(QString, file);
        AppFixture fixture;
        CTerravoxDoc* document = fixture.application().OpenDocumentFile(file);
        QVERIFY(document);
        QCOMPARE(windowCount(fixture), 1);
        QCOMPARE(document->GetTitle(), QFileInfo(file).fileName());
        QVERIFY(!document->IsModified());
        QVERIFY(!document->Image().isNull());
        // The menu follows the active window: the document menu while a bitmap is open,
        // IDR_MAINFRAME when none is.
        QCOMPARE(fixture.frame()->currentMenuId(), int(IDR_DIBTYPE));
        QVERIFY(Messages::texts().isEmpty());
    }

    void refusesMalformedFilesWithoutAWindow_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString& file : dataFiles(QStringLiteral("malformed")))
            QTest::newRow(qPrintable(QFileInfo(file).fileName())) << file;
    }
    void refusesMalformedFilesWithoutAWindow()
    {
        QFETCH(QString, file);
        AppFixture fixture;
        QVERIFY(!fixture.application().OpenDocumentFile(file));
        // The main text is the same for every malformed file. The file's path, in native
        // separators, opens the secondary text, which is why the two are checked apart.
        QCOMPARE(Messages::texts(), QStringList{QStringLiteral("Cannot load DIB")});
        QVERIFY2(Messages::details().value(0).startsWith(QDir::toNativeSeparators(file)),
            qPrintable(Messages::details().value(0)));
        QCOMPARE(windowCount(fixture), 0);
        QVERIFY(fixture.application().Documents().isEmpty());
        QCOMPARE(fixture.frame()->currentMenuId(), int(IDR_MAINFRAME));
        // A file that could not be loaded must not enter the recent-file list, where it would only
        // fail again.
        QVERIFY(fixture.application().RecentFiles().entries().isEmpty());
    }

    // Only regular files are read: a FIFO without a writer, a device and a
    // folder are refused at once, naming the file.
    void refusesWhatIsNotAFile_data()
    {
        QTest::addColumn<QString>("file");
        const QString fifo = path(QStringLiteral("pipe.bmp"));
        // mkfifo fails if the name already exists, so a leftover pipe is removed first.
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Opening a FIFO for reading normally blocks until a writer appears, so a program that
        // tried it would hang here instead of failing the test.
        QTest::newRow("FIFO") << fifo;
        // Reading this device never reaches an end, so the refusal has to come before the contents
        // are read.
        QTest::newRow("device") << QStringLiteral("/dev/zero");
        QTest::newRow("folder") << dir.path();
    }
    void refusesWhatIsNotAFile()
    {
        QFETCH(QString, file);
        AppFixture fixture;
        QVERIFY(!fixture.application().OpenDocumentFile(file));
        // Here the path and the reason stand in the main text, unlike the malformed bitmaps, whose
        // reason is in the secondary text.
        QCOMPARE(Messages::texts().size(), 1);
        const QString text = Messages::texts().first();
        QVERIFY2(text.startsWith(QLatin1String("Failed to open document."))
                && text.contains(QDir::toNativeSeparators(file)) && text.contains(QLatin1String("not a regular file")),
            qPrintable(text));
        QCOMPARE(windowCount(fixture), 0);
    }

    // A bitmap above the pixel limit is refused from its header: here a
    // run-length encoded file of about a kilobyte that asks for 16385 x 16384
    // pixels (1 GB once decoded).
    void refusesABitmapAboveThePixelLimit()
    {
        // 14 bytes of file header, 40 of info header, 1024 of palette (256 entries of 4 bytes) and
        // 4 of pixel data: 1082 bytes in all.
        std::vector<std::uint8_t> file(14 + 40 + 1024 + 4, 0);
        // Stores a value as four bytes, lowest first, as BMP headers need: 16385 (0x4001) becomes
        // 01 40 00 00.
        auto put32 = [&file](std::size_t at, std::uint32_t value) {
            for (std::size_t i = 0; i < 4; ++i)
                file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        };
        file[0] = 'B';
        file[1] = 'M';
        put32(2, static_cast<std::uint32_t>(file.size()));
        // The pixel data starts right after the palette, at byte 1078.
        put32(10, 14 + 40 + 1024);
        put32(14, 40);
        // 16385 x 16384 is 268451840 pixels, just one column of 16384 above the limit of 268435456
        // named in the message, so the test sits close to the boundary.
        put32(18, 16385);
        put32(22, 16384);
        file[26] = 1; // planes
        file[28] = 8; // bits per pixel
        file[30] = 1; // RLE8
        put32(34, 4); // image size: end of line, end of bitmap
        // In RLE8 the pair 0, 0 ends a line and the pair 0, 1 ends the bitmap. The data is
        // therefore well formed, and the size alone is left as a reason to refuse it.
        file[14 + 40 + 1024 + 1] = 0;
        file[14 + 40 + 1024 + 3] = 1;
        const QString huge = path(QStringLiteral("huge_rle8.bmp"));
        QVERIFY(writeBytes(huge, file));
        AppFixture fixture;
        QVERIFY(!fixture.application().OpenDocumentFile(huge));
        QCOMPARE(Messages::texts(), QStringList{QStringLiteral("Cannot load DIB")});
        QVERIFY2(Messages::details().value(0).contains(QLatin1String("268435456 pixels")),
            qPrintable(Messages::details().value(0)));
    }

    // PNG and JPEG pictures open as bitmap documents: 24-bit bitmaps in
    // memory, saved as BMP.
    void opensPngAndJpegPictures_data()
    {
        QTest::addColumn<QString>("name");
        // PNG keeps every pixel, so the opened image must equal the source. JPEG is lossy, so for
        // it only size and depth are compared with the source.
        QTest::addColumn<bool>("exact");
        QTest::newRow("PNG") << "picture.png" << true;
        QTest::newRow("JPEG") << "picture.jpg" << false;
    }
    void opensPngAndJpegPictures()
    {
        QFETCH(QString, name);
        QFETCH(bool, exact);
        QImage picture(30, 20, QImage::Format_RGB32);
        // The factors keep the channels within a byte: 8 * 29 is 232 and 12 * 19 is 228.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                picture.setPixel(x, y, qRgb(8 * x, 12 * y, 100));
        const QString file = path(name);
        QVERIFY(picture.save(file));
        AppFixture fixture;
        CTerravoxDoc* document = fixture.application().OpenDocumentFile(file);
        QVERIFY(document);
        QCOMPARE(document->GetTitle(), name);
        QCOMPARE(document->Dib().BitCount(), 24);
        QCOMPARE(document->Dib().Width(), 30);
        QCOMPARE(document->Dib().Height(), 20);
        if (exact)
            QCOMPARE(document->Image(), picture);
        // The suffix is added to the full name, giving picture.png.bmp and picture.jpg.bmp, so the
        // source picture is not overwritten.
        const QString saved = path(name + QStringLiteral(".bmp"));
        QVERIFY(document->DoSave(saved));
        CDib reread;
        QVERIFY(reread.Read(readBytes(saved)) > 0);
        QCOMPARE(reread.BitCount(), 24);
        // Compared with the document's own bits and not with the source picture, so this holds for
        // JPEG too: the saving must add no loss of its own.
        QVERIFY(reread.Bits() == document->Dib().Bits());
    }

    void reportsAFileThatCannotBeOpened()
    {
        AppFixture fixture;
        // A missing file fails at opening, before there is any content to judge, hence a different
        // text from "Cannot load DIB".
        QVERIFY(!fixture.application().OpenDocumentFile(path(QStringLiteral("missing.bmp"))));
        QCOMPARE(Messages::texts().size(), 1);
        QVERIFY(Messages::texts().first().startsWith(QLatin1String("Failed to open document.")));
        QCOMPARE(windowCount(fixture), 0);
    }

    void fitsTheFrameToTheBitmap_data()
    {
        QTest::addColumn<QSize>("bitmap");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("320x160 fits exactly") << QSize(320, 160) << false;
        QTest::newRow("1024x512 scrolls") << QSize(1024, 512) << true;
        // The bitmap is as wide as the client area, but the child frame's borders take part of
        // that width, so the view is narrower than 800 and has to scroll.
        QTest::newRow("800x400 is too wide with its borders") << QSize(800, 400) << true;
    }
    void fitsTheFrameToTheBitmap()
    {
        QFETCH(QSize, bitmap);
        QFETCH(bool, scrolls);
        AppFixture fixture;
        // The sizes below assume this client area. The fixture gives up after three attempts to
        // reach it, so a miss is reported here and not as a wrong frame size.
        QCOMPARE(fixture.frame()->mdiArea()->viewport()->size(), QSize(800, 600));
        const QString file = path(QStringLiteral("map.bmp"));
        QVERIFY(writeDesktopMap(file, bitmap.width(), bitmap.height()));
        CTerravoxView* view = viewOf(fixture.application().OpenDocumentFile(file));
        QVERIFY(view);
        auto* frame = qobject_cast<QMdiSubWindow*>(view->parentWidget());
        QCOMPARE(frame->pos(), QPoint(0, 0));
        QCOMPARE(view->GetTotalSize(), bitmap);
        if (scrolls) {
            // A frame that cannot show the whole bitmap is held to the client area in both
            // directions.
            QCOMPARE(frame->size(), QSize(800, 600));
            QTRY_VERIFY(view->horizontalScrollBar()->isVisible()); // shown by a queued call
            QCOMPARE(view->horizontalScrollBar()->maximum(), bitmap.width() - view->viewport()->width());
            // The 400-row bitmap may be lower than the view, which would make the difference
            // negative; the range is then 0. The width needs no such clamp, since both scrolling
            // rows are too wide.
            QCOMPARE(view->verticalScrollBar()->maximum(), qMax(0, bitmap.height() - view->viewport()->height()));
        } else {
            QCOMPARE(view->viewport()->size(), bitmap);
            // Scroll bars are shown by a queued call, so the queue is run first; otherwise bars
            // that appear late would go unnoticed.
            QCoreApplication::processEvents();
            QVERIFY(!view->horizontalScrollBar()->isVisible());
            QVERIFY(!view->verticalScrollBar()->isVisible());
        }
    }

    void savesWhatItOpened_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("1 bit") << "pal1_10x3.bmp";
        QTest::newRow("4 bits") << "pal4_5x2.bmp";
        QTest::newRow("8 bits") << "pal8_4x4.bmp";
        QTest::newRow("24 bits") << "console24_3x2.bmp";
        QTest::newRow("RLE8") << "rle8_4x2.bmp";
    }
    void savesWhatItOpened()
    {
        QFETCH(QString, name);
        AppFixture fixture;
        const QString source = dataPath(QStringLiteral("valid/") + name);
        CTerravoxDoc* document = fixture.application().OpenDocumentFile(source);
        QVERIFY(document);
        const QString target = path(QStringLiteral("saved-") + name);
        QVERIFY(document->DoSave(target));
        // The saved file must match its source byte for byte. For the RLE8 row this means the
        // compressed data is written back as it was, not decoded.
        QCOMPARE(readBytes(target), readBytes(source));
        // After DoSave the document belongs to the new path, and its title follows.
        QCOMPARE(document->GetPathName(), QFileInfo(target).absoluteFilePath());
        QCOMPARE(document->GetTitle(), QFileInfo(target).fileName());
        QVERIFY(Messages::texts().isEmpty());
    }

    void savesThroughALinkIntoItsTarget()
    {
        AppFixture fixture;
        const QString source = dataPath(QStringLiteral("valid/pal8_4x4.bmp"));
        const QString target = path(QStringLiteral("linked-target.bmp"));
        const QString link = path(QStringLiteral("link.bmp"));
        // The target starts with a different picture, so the later comparison proves that it was
        // really rewritten.
        QVERIFY(writeDesktopMap(target, 2, 2));
        QVERIFY(QFile::link(target, link));
        CTerravoxDoc* document = fixture.application().OpenDocumentFile(source);
        QVERIFY(document);
        QVERIFY(document->DoSave(link));
        // The picture the link names is saved; the link itself stays a link.
        QCOMPARE(readBytes(target), readBytes(source));
        // Saving by writing a new file and renaming it over the given path would replace the link
        // with a plain file; this check catches that.
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(Messages::texts().isEmpty());
    }

    void reportsSaveFailuresAndKeepsTheFile()
    {
        AppFixture fixture;
        CTerravoxDoc* document = fixture.application().OpenDocumentFile(dataPath(QStringLiteral("valid/pal8_4x4.bmp")));
        // Sets the flag so that the check after the failed save means something: unsaved changes
        // must still count as unsaved.
        document->SetModifiedFlag();
        QVERIFY(!document->OnSaveDocument(path(QStringLiteral("no/such/folder/x.bmp"))));
        QCOMPARE(Messages::texts().size(), 1);
        QVERIFY(Messages::texts().first().startsWith(QLatin1String("Failed to save document.")));
        QVERIFY(document->IsModified());

        // A document without a bitmap writes nothing: the file stays as it was.
        Messages::clear();
        const QString existing = path(QStringLiteral("existing.bmp"));
        QVERIFY(writeDesktopMap(existing, 2, 2));
        const auto before = readBytes(existing);
        // This document never opened anything, so it holds no bitmap. The refusal must come before
        // the existing file is truncated.
        CTerravoxDoc empty;
        QVERIFY(!empty.OnSaveDocument(existing));
        QCOMPARE(Messages::texts(), QStringList{QStringLiteral("Cannot save DIB")});
        QCOMPARE(readBytes(existing), before);
    }

    void asksBeforeClosingAModifiedDocument()
    {
        AppFixture fixture;
        const QString file = path(QStringLiteral("asked.bmp"));
        QVERIFY(writeDesktopMap(file, 4, 4));
        CTerravoxDoc* document = fixture.application().OpenDocumentFile(file);
        CChildFrame* frame = fixture.frame()->activeChild();
        document->SetModifiedFlag();

        // The answer holds for every following box until Messages::clear() puts Ok back, so it
        // also serves the question asked by the main frame below.
        Messages::answer() = QMessageBox::Cancel;
        QVERIFY(!frame->close());
        QCOMPARE(Messages::texts(), QStringList{QStringLiteral("Save changes to asked.bmp?")});
        QCOMPARE(windowCount(fixture), 1);
        QVERIFY(!fixture.frame()->close()); // Exit asks the same question
        QVERIFY(fixture.frame()->isVisible());

        // Yes saves in the 54-byte layout, then the window closes.
        Messages::clear();
        // Must come after clear(), which resets the answer to Ok.
        Messages::answer() = QMessageBox::Yes;
        QVERIFY(frame->close());
        // The closed window is deleted by a deferred event. Sending it now takes the window off
        // the MDI area's list before the count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(windowCount(fixture), 0);
        // Four pixels of 3 bytes make a 12-byte row that needs no padding, so four rows and the
        // header give 102 bytes. The file was written with a 58-byte header, so the size also
        // shows that the layout changed.
        QCOMPARE(readBytes(file).size(), std::size_t{54 + 4 * 12});
        QCOMPARE(fixture.frame()->currentMenuId(), int(IDR_MAINFRAME));
    }

    void copyAndPasteReproduceTheBitmap()
    {
        AppFixture fixture;
        CTerravoxDoc* source
            = fixture.application().OpenDocumentFile(dataPath(QStringLiteral("valid/pal8_used12_6x3.bmp")));
        CTerravoxDoc* target
            = fixture.application().OpenDocumentFile(dataPath(QStringLiteral("valid/console24_3x2.bmp")));
        QVERIFY(source && target);
        // Holds because init() emptied the clipboard; it gives the same call after the copy its
        // meaning.
        QVERIFY(!CTerravoxView::CanPaste());
        viewOf(source)->OnEditCopy();
        QVERIFY(CTerravoxView::CanPaste());
        viewOf(target)->OnEditPaste();
        QVERIFY(target->IsModified());
        QVERIFY(!source->IsModified());
        // Comparing the saved forms covers headers and palette as well as pixels, which the image
        // comparison alone would not.
        QVERIFY(target->Dib().Save() == source->Dib().Save());
        QCOMPARE(target->Image(), source->Image());
        // The target was 3 x 2 before, so the view must have taken over the size of the pasted
        // bitmap.
        QCOMPARE(viewOf(target)->GetTotalSize(), QSize(6, 3));
        QVERIFY(viewOf(target)->RealizePalette(false) == 0);
    }

    void pastesPicturesFromOtherPrograms()
    {
        AppFixture fixture;
        CTerravoxDoc* document = fixture.application().OpenDocumentFile(dataPath(QStringLiteral("valid/pal4_5x2.bmp")));
        // An odd width on purpose: 7 pixels take 21 bytes, and a 24-bit row is padded to 24, so a
        // mistake in the padding would shift the rows.
        QImage picture(7, 5, QImage::Format_RGB32);
        picture.fill(qRgb(1, 2, 3));
        QGuiApplication::clipboard()->setImage(picture);
        viewOf(document)->OnEditPaste();
        QVERIFY(document->IsModified());
        QCOMPARE(document->Dib().BitCount(), 24);
        QCOMPARE(document->Image(), picture);

        // A broken bitmap on the clipboard pastes nothing and says nothing.
        document->SetModifiedFlag(false);
        auto* mime = new QMimeData;
        // The length is given because the data contains zero bytes, at which a plain string would
        // end. These 14 bytes are a bare file header whose pixel offset is 0x7fffffff, far past
        // the end of the data.
        mime->setData(QStringLiteral("image/bmp"), QByteArray("BM\x10\0\0\0\0\0\0\0\xff\xff\xff\x7f", 14));
        // The clipboard takes ownership of the object, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(mime);
        viewOf(document)->OnEditPaste();
        QVERIFY(!document->IsModified());
        QCOMPARE(document->Image(), picture);
        QVERIFY(Messages::texts().isEmpty());
    }

    void printsAcrossThePageWidth_data()
    {
        QTest::addColumn<int>("dpiX");
        QTest::addColumn<int>("dpiY");
        QTest::addColumn<QRect>("destination");
        QTest::newRow("square pixels") << 600 << 600 << QRect(0, 0, 4800, 2400);
        // The height follows the bitmap's shape and the ratio of the resolutions: 4800 * 160 / 320
        // is 2400 rows, and 300 / 600 of that is 1200. Without the second factor the picture would
        // print twice as tall.
        QTest::newRow("half as many rows per inch") << 600 << 300 << QRect(0, 0, 4800, 1200);
    }
    void printsAcrossThePageWidth()
    {
        QFETCH(int, dpiX);
        QFETCH(int, dpiY);
        QFETCH(QRect, destination);
        QCOMPARE(CTerravoxView::PrintDestination(4800, dpiX, dpiY, QSize(320, 160)), destination);
    }

    void printsOnePageToAPdf()
    {
        AppFixture fixture;
        const QString file = path(QStringLiteral("print.bmp"));
        QVERIFY(writeDesktopMap(file, 320, 160));
        CTerravoxView* view = viewOf(fixture.application().OpenDocumentFile(file));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path(QStringLiteral("print.pdf")));
        QVERIFY(view->PrintOn(printer));
        // The file is read while the printer object still exists, so PrintOn must have finished
        // the painting by itself.
        const auto pdf = readBytes(printer.outputFileName());
        // Latin-1 turns each byte into one character, so the binary parts of the PDF cannot upset
        // the search.
        const QString text
            = QString::fromLatin1(reinterpret_cast<const char*>(pdf.data()), static_cast<qsizetype>(pdf.size()));
        // The last part of the pattern leaves out "/Pages", the node that holds the page list, so
        // only real pages are counted.
        QCOMPARE(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), 1);
        const QRect destination = CTerravoxView::PrintDestination(
            printer.width(), printer.logicalDpiX(), printer.logicalDpiY(), QSize(320, 160));
        QCOMPARE(destination.width(), printer.width());
        QCOMPARE(destination.height(), printer.width() / 2);
    }

    void keepsFourRecentFiles()
    {
        QStringList files;
        // Five files for a list of four, so the oldest has to drop out.
        for (int i = 1; i <= 5; ++i) {
            files.append(path(QStringLiteral("recent%1.bmp").arg(i)));
            QVERIFY(writeDesktopMap(files.last(), i, 1));
        }
        {
            // The block ends this first run before the settings are read and before a second
            // application starts from them.
            AppFixture fixture;
            for (const QString& file : files)
                QVERIFY(fixture.application().OpenDocumentFile(file));
            QVERIFY(fixture.application().OpenDocumentFile(files[2])); // already open: comes to the top
            QVERIFY(Messages::texts().isEmpty());
        }
        // Opens the program's own store, because clearSettings() in init() set the same
        // organization and application names.
        QSettings settings;
        settings.beginGroup(QStringLiteral("Recent File List"));
        QCOMPARE(settings.childKeys(), (QStringList{"File1", "File2", "File3", "File4"}));
        // The list runs from newest to oldest: recent5, recent4, recent3, recent2. Opening recent3
        // a second time did not move it to the front, and recent1 is gone.
        QCOMPARE(settings.value("File1").toString(), files[4]);
        QCOMPARE(settings.value("File4").toString(), files[1]);

        // The next start shows them, and a file that has gone leaves the list.
        AppFixture fixture;
        QAction* first = fixture.frame()->action(ID_FILE_MRU_FILE1);
        QVERIFY(first->isVisible());
        QCOMPARE(first->text(), QStringLiteral("&1 ") + QDir::toNativeSeparators(files[4]));
        QVERIFY(QFile::remove(files[4]));
        // The file no longer exists, so no window opens and the entry is dropped, leaving three of
        // four.
        first->trigger();
        QCOMPARE(windowCount(fixture), 0);
        QCOMPARE(fixture.application().RecentFiles().entries().size(), 3);
        // The remaining entries have moved up, so the same command now stands for recent4.
        fixture.frame()->action(ID_FILE_MRU_FILE1)->trigger();
        QCOMPARE(windowCount(fixture), 1);
        QCOMPARE(fixture.frame()->activeDocument()->GetPathName(), files[3]);
    }

    // A document is a leaf: it opens, changes and saves without the
    // application, and says so through its signals.
    void documentsNeedNoApplication()
    {
        // Relies on the fixtures of earlier tests being gone, as each is local to its test.
        QVERIFY(!CTerravoxApp::instance());
        // No AppFixture does this here, so the recorder is installed and emptied by hand.
        Messages::install();
        const QString file = path(QStringLiteral("leaf.bmp"));
        QVERIFY(writeDesktopMap(file, 6, 3));
        CTerravoxDoc document;
        // The spies must exist before the document is opened, as they record only signals sent
        // after their creation.
        QSignalSpy paths(&document, &CTerravoxDoc::pathChanged);
        QSignalSpy titles(&document, &CTerravoxDoc::titleChanged);
        QSignalSpy contents(&document, &CTerravoxDoc::contentsChanged);
        QSignalSpy modified(&document, &CTerravoxDoc::modifiedChanged);
        QVERIFY(document.OnOpenDocument(file));
        QCOMPARE(paths.size(), 1);
        QCOMPARE(paths[0][0].toString(), QFileInfo(file).absoluteFilePath());
        QCOMPARE(paths[0][1].toBool(), true);
        QCOMPARE(titles.size(), 1);
        QCOMPARE(contents.size(), 1);
        QCOMPARE(document.GetTitle(), QStringLiteral("leaf.bmp"));

        document.SetModifiedFlag();
        // Exactly one signal in total, so opening the file must not have reported a change of the
        // modified state.
        QCOMPARE(modified.size(), 1);
        const QString copy = path(QStringLiteral("leaf-copy.bmp"));
        QVERIFY(document.DoSave(copy));
        QCOMPARE(paths.size(), 2);
        QCOMPARE(paths[1][0].toString(), QFileInfo(copy).absoluteFilePath());
        QCOMPARE(document.GetTitle(), QStringLiteral("leaf-copy.bmp"));
        QVERIFY(!document.IsModified());
        // Six pixels take 18 bytes, padded to 20; three such rows and the 54-byte header make 114
        // bytes.
        QCOMPARE(readBytes(copy).size(), std::size_t{54 + 3 * 20});
        QVERIFY(Messages::texts().isEmpty());
    }

    void refusesDestructiveCommandsWhileGenerating()
    {
        AppFixture fixture;
        const QString file = path(QStringLiteral("busy.bmp"));
        QVERIFY(writeDesktopMap(file, 8, 8));
        CTerravoxDoc* document = fixture.application().OpenDocumentFile(file);
        QVERIFY(document);
        CMainFrame* frame = fixture.frame();
        const int guarded[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_MRU_FILE1, ID_FILE_CLOSE, ID_APP_EXIT};
        {
            // The program counts as generating for as long as this object lives, so the end of the
            // block lifts the guard again.
            GenerationMonitor::Scope generating;
            for (int id : guarded)
                QVERIFY2(!frame->action(id)->isEnabled(), qPrintable(QString::number(id)));
            QVERIFY(frame->action(ID_FILE_SAVE)->isEnabled());
            // Triggered anyway (a queued shortcut, say): nothing happens.
            for (int id : guarded)
                frame->action(id)->trigger();
            // Closing a window directly goes past the menu commands, so disabling them is not
            // enough: the windows must refuse too.
            QVERIFY(!frame->activeChild()->close());
            QVERIFY(!frame->close());
            QCOMPARE(windowCount(fixture), 1);
            QVERIFY(frame->isVisible());
            QCOMPARE(fixture.application().Documents().size(), 1);
            QVERIFY(Messages::texts().isEmpty());
        }
        // The guard must leave nothing disabled behind. The close commands below then show that
        // they work again, not just that they look enabled.
        for (int id : guarded)
            QVERIFY(frame->action(id)->isEnabled());
        frame->action(ID_FILE_CLOSE)->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(windowCount(fixture), 0);
        QVERIFY(frame->close());
    }
};

// Creates the QApplication that widgets and the clipboard need, also for the tests that build no
// AppFixture.
QTEST_MAIN(DocumentTest)
#include "document_test.moc"
