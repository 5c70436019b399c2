// What a user of an MDI map tool expects: the Window menu lists the open
// windows, Ctrl+F6 and Ctrl+Tab cycle through them, Cascade keeps natural
// sizes where they fit; every view zooms on its own, and scrolling, the scroll
// keys and printing stay right at every zoom.
#include "AppFixture.h"
#include "CChildFrame.h"
#include "CTerravoxDoc.h"
#include "CTerravoxView.h"
#include "CommandIds.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>

using namespace testsupport;

namespace {

// Gives the window list as plain text, with "* " before the checked entry, so that a test can
// compare the order, the mnemonics and the active window in one go. Separators are dropped, so
// positions here differ from those in windowListActions() once a separator comes before them.
QStringList listed(const CMainFrame* frame)
{
    QStringList entries;
    for (const QAction* entry : frame->windowListActions())
        if (!entry->isSeparator())
            entries.append((entry->isChecked() ? QStringLiteral("* ") : QString()) + entry->text());
    return entries;
}

// The "[*]" is Qt's placeholder for the modified mark and is still part of windowTitle(), so it is
// cut out before comparing. An empty string means that no child window is active.
QString activeTitle(const CMainFrame* frame)
{
    return frame->activeChild() ? frame->activeChild()->windowTitle().remove(QStringLiteral("[*]")) : QString();
}

} // namespace

// Each test starts its own application through AppFixture and looks at it from the outside: it
// triggers menu actions or sends key, mouse and wheel events, then compares titles, scroll bars,
// zoom and pixels. Slots ending in _data supply the rows for the slot of the same name.
class WindowsZoomTest : public QObject {
    Q_OBJECT

private:
    // Shared by all tests of the object, so a file name used twice is written over: large.bmp is
    // 1024 x 512 in the cascade test and 3000 x 1500 in the wheel test. Each test therefore writes
    // its map before opening it.
    QTemporaryDir dir;

    // Opens maps named m1.bmp ... mN.bmp of the given size.
    QStringList openMaps(AppFixture& fixture, int count, QSize size = QSize(40, 20))
    {
        // A failure returns an empty list instead of the names gathered so far, so callers must
        // compare the size with the count they asked for. The last map opened ends up active.
        QStringList names;
        for (int i = 1; i <= count; ++i) {
            const QString file = dir.filePath(QStringLiteral("m%1.bmp").arg(i));
            if (!writeDesktopMap(file, size.width(), size.height()))
                return {};
            if (!fixture.application().OpenDocumentFile(file))
                return {};
            names.append(QStringLiteral("m%1.bmp").arg(i));
        }
        return names;
    }

private slots:
    // Qt Test calls this before every data row, so settings stored by one row do not reach the
    // next.
    void init() { clearSettings(); }

    void windowMenuListsTheWindows_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("none") << 0 << QStringList{};
        QTest::newRow("one") << 1 << QStringList{"* &1 m1.bmp"};
        QTest::newRow("three, the last active") << 3 << QStringList{"&1 m1.bmp", "&2 m2.bmp", "* &3 m3.bmp"};
        QStringList nine;
        // The ninth map is opened last and is therefore the active one: i = 9 gives "* &9 m9.bmp",
        // i = 1 gives "&1 m1.bmp". The second arg() fills both places marked %2.
        for (int i = 1; i <= 9; ++i)
            nine.append(QStringLiteral("%1&%2 m%2.bmp").arg(i == 9 ? "* " : "").arg(i));
        QTest::newRow("nine") << 9 << nine;
        // With eleven windows the active one is m11.bmp, which is not among the nine listed. The
        // ninth entry is therefore added again without its star, and no entry is checked.
        QStringList more = nine.mid(0, 8);
        more << "&9 m9.bmp"
             << "&More Windows...";
        QTest::newRow("eleven: More Windows") << 11 << more;
    }
    void windowMenuListsTheWindows()
    {
        QFETCH(int, count);
        QFETCH(QStringList, entries);
        AppFixture fixture;
        QCOMPARE(openMaps(fixture, count).size(), count);
        CMainFrame* frame = fixture.frame();
        if (count > 0) {
            QMenu* windowMenu = frame->currentMenus().value(3);
            QVERIFY(windowMenu);
            // Sends by hand the signal Qt emits just before a menu opens, so that the list can be
            // brought up to date without a popup on the screen.
            emit windowMenu->aboutToShow();
        }
        QCOMPARE(listed(frame), entries);
        // With a single window there is no other one to switch to, so the activation part needs at
        // least two.
        if (count < 2)
            return;
        // Choosing an entry activates its window, and the list follows.
        frame->windowListActions()[1]->trigger(); // after the separator: "&1 m1.bmp"
        QCOMPARE(activeTitle(frame), QStringLiteral("m1.bmp"));
        // The list is read here without another aboutToShow(), so the check mark has to move with
        // the activation itself.
        QVERIFY(listed(frame).first().startsWith(QLatin1String("* &1")));
    }

    void controlF6AndControlTabCycle_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QStringList>("visited");
        // Three maps and the globe of the third, the globe active: every
        // window in the order they were opened, round and round.
        const QStringList forward{"m1.bmp", "m2.bmp", "m3.bmp", "m3.bmp - Globe", "m1.bmp", "m2.bmp"};
        // Six steps over four windows, so that the cycle has to wrap. Going back from the globe,
        // the fourth window, visits m3, m2 and m1, then wraps to the globe and starts again with
        // m3.
        const QStringList backward{"m3.bmp", "m2.bmp", "m1.bmp", "m3.bmp - Globe", "m3.bmp", "m2.bmp"};
        QTest::newRow("Ctrl+F6") << QKeyCombination(Qt::CTRL, Qt::Key_F6) << forward;
        QTest::newRow("Ctrl+Tab") << QKeyCombination(Qt::CTRL, Qt::Key_Tab) << forward;
        QTest::newRow("Ctrl+Shift+F6") << QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_F6) << backward;
        // Qt reports Tab pressed with Shift as Key_Backtab, so this row sends that key and not
        // Key_Tab.
        QTest::newRow("Ctrl+Shift+Tab") << QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Backtab) << backward;
    }
    void controlF6AndControlTabCycle()
    {
        QFETCH(QKeyCombination, key);
        QFETCH(QStringList, visited);
        AppFixture fixture;
        QCOMPARE(openMaps(fixture, 3).size(), 3);
        CMainFrame* frame = fixture.frame();
        // The globe belongs to the active map, m3.bmp, and becomes the active window. The first
        // step forward therefore already wraps to m1.bmp.
        frame->action(ID_VIEW_GLOBE)->trigger();
        frame->activateWindow();
        // Window shortcuts work only in the active window, so the keys must not be sent before the
        // frame is active.
        QVERIFY(QTest::qWaitForWindowActive(frame));
        QStringList seen;
        for (qsizetype i = 0; i < visited.size(); ++i) {
            QMdiSubWindow* active = frame->mdiArea()->activeSubWindow();
            QVERIFY(active);
            // The target is looked up again on each turn, because the key before it moved the
            // activation to another window.
            QTest::keyClick(active->widget(), key.key(), key.keyboardModifiers());
            seen.append(frame->mdiArea()->activeSubWindow()->windowTitle().remove(QStringLiteral("[*]")));
        }
        QCOMPARE(seen, visited);
    }

    void cascadeKeepsNaturalSizes()
    {
        AppFixture fixture; // an 800 x 600 client area
        QCOMPARE(openMaps(fixture, 3, QSize(200, 100)).size(), 3);
        const QString large = dir.filePath(QStringLiteral("large.bmp"));
        QVERIFY(writeDesktopMap(large, 1024, 512));
        // Opened after the three small maps, so it is the last window in the list below and the
        // active one.
        QVERIFY(fixture.application().OpenDocumentFile(large));
        CMainFrame* frame = fixture.frame();
        frame->action(ID_WINDOW_CASCADE)->trigger();

        // The default order of subWindowList() is the order of creation, which lets index 3 stand
        // for the large map whatever the stacking order is.
        const QList<QMdiSubWindow*> windows = frame->mdiArea()->subWindowList();
        QCOMPARE(windows.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QMdiSubWindow* child = windows[i];
            // Each window is moved as far down as across, and further than the one before it.
            QCOMPARE(child->pos().x(), child->pos().y());
            if (i > 0)
                QVERIFY(child->pos().x() > windows[i - 1]->pos().x());
            auto* view = qobject_cast<CChildFrame*>(child)->View();
            // The 200 x 100 maps fit at their natural size; 1024 x 512 is wider than the 800 pixel
            // area. QRect::bottomRight() is the last pixel inside the rectangle, so the corner of
            // an 800 x 600 area is 799, 599.
            if (i < 3) {
                QCOMPARE(view->viewport()->size(), QSize(200, 100)); // the whole map, no scroll bars
            } else {
                // Too large: it fills the room from its place to the corner.
                QCOMPARE(child->geometry().bottomRight(), QPoint(799, 599));
            }
        }
        // Cascading must not change which window is active.
        QCOMPARE(activeTitle(frame), QStringLiteral("large.bmp"));
    }

    void zoomCommands_data()
    {
        QTest::addColumn<QList<int>>("commands");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("pane");
        QTest::newRow("start") << QList<int>{} << 1.0 << "100%";
        QTest::newRow("in") << QList<int>{ID_VIEW_ZOOM_IN} << 1.5 << "150%";
        QTest::newRow("in twice") << QList<int>{ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_IN} << 2.0 << "200%";
        QTest::newRow("out") << QList<int>{ID_VIEW_ZOOM_OUT} << 2.0 / 3 << "66.7%";
        QTest::newRow("out three times") << QList<int>{ID_VIEW_ZOOM_OUT, ID_VIEW_ZOOM_OUT, ID_VIEW_ZOOM_OUT} << 1.0 / 3
                                         << "33.3%";
        QTest::newRow("in, then actual size") << QList<int>{ID_VIEW_ZOOM_IN, ID_VIEW_ACTUAL_SIZE} << 1.0 << "100%";
        // A zoom of -1 marks the row whose zoom and pane text depend on the size of the view; the
        // test works them out itself.
        QTest::newRow("fit") << QList<int>{ID_VIEW_ZOOM_FIT} << -1.0 << "";
        // Thirty steps are more than enough to reach the lower limit, so the row shows that the
        // zoom stops there. The limit of 1/16 is 6.25%, shown as 6.3%.
        QList<int> far(30, ID_VIEW_ZOOM_OUT);
        QTest::newRow("out to the end") << far << 1.0 / 16 << "6.3%";
    }
    void zoomCommands()
    {
        QFETCH(QList<int>, commands);
        QFETCH(double, zoom);
        QFETCH(QString, pane);
        AppFixture fixture;
        const QString file = dir.filePath(QStringLiteral("ground.bmp"));
        QVERIFY(writeDesktopMap(file, 3072, 1536));
        CTerravoxDoc* document = fixture.application().OpenDocumentFile(file);
        QVERIFY(document);
        CMainFrame* frame = fixture.frame();
        CTerravoxView* view = frame->activeView();
        for (int command : commands)
            frame->action(command)->trigger();
        // maximumViewportSize() is the room without scroll bars. The smaller of the two ratios
        // keeps both sides inside: a view of 780 x 560 gives 780 / 3072 = 0.254 across and 560 /
        // 1536 = 0.365 down, so 0.254 is used.
        if (zoom < 0) {
            // The whole map in the view without scroll bars.
            zoom = std::min(double(view->maximumViewportSize().width()) / 3072,
                double(view->maximumViewportSize().height()) / 1536);
            pane = CTerravoxView::ZoomText(zoom);
            QCoreApplication::processEvents();
            QVERIFY(view->GetTotalSize().width() <= view->viewport()->width());
            QVERIFY(view->GetTotalSize().height() <= view->viewport()->height());
            QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
            QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        }
        QCOMPARE(view->Zoom(), zoom);
        QCOMPARE(frame->zoomPane()->text(), pane);
        // The picture size is rounded down to whole pixels. The 1e-6 keeps a product such as 3072
        // * (1.0 / 3) from losing a pixel when it comes out a hair under 1024.
        const QSize total(int(std::floor(3072 * zoom + 1e-6)), int(std::floor(1536 * zoom + 1e-6)));
        QCOMPARE(view->GetTotalSize(), total);
        // The scroll range is the part of the picture that does not fit, and zero when it all
        // fits.
        QCOMPARE(view->horizontalScrollBar()->maximum(), qMax(0, total.width() - view->viewport()->width()));
        QCOMPARE(view->verticalScrollBar()->maximum(), qMax(0, total.height() - view->viewport()->height()));
    }

    void zoomIsPerViewAndKeepsTheMiddle()
    {
        AppFixture fixture;
        const QString file = dir.filePath(QStringLiteral("composite.bmp"));
        // Large enough to scroll at both zooms: at 2/3 it is still 4096 x 3072. On a map that
        // fitted, the scroll bars would stop at their ends and the middle would move.
        QVERIFY(writeDesktopMap(file, 6144, 4608));
        QVERIFY(fixture.application().OpenDocumentFile(file));
        CMainFrame* frame = fixture.frame();
        CTerravoxView* first = frame->activeView();
        frame->action(ID_WINDOW_NEW)->trigger();
        CTerravoxView* second = frame->activeView();
        QVERIFY(first != second);

        // The point in the middle stays in the middle.
        QScrollBar* across = second->horizontalScrollBar();
        QScrollBar* down = second->verticalScrollBar();
        across->setValue(3000);
        down->setValue(2000);
        // Measured once and used after zooming as well, since both scroll bars stay and the
        // viewport keeps its size.
        const QSize page = second->viewport()->size();
        // In a view 600 pixels wide the middle lies at 3000 + 300 = 3300. At 2/3 that point is at
        // 2200, so the bar should stand at 2200 - 300 = 1900. One pixel of difference is allowed
        // because scroll bars hold whole numbers.
        const double middleX = (3000 + page.width() / 2.0);
        const double middleY = (2000 + page.height() / 2.0);
        frame->action(ID_VIEW_ZOOM_OUT)->trigger(); // 2/3
        QCOMPARE(second->Zoom(), 2.0 / 3);
        QVERIFY(std::abs(across->value() + page.width() / 2.0 - middleX * 2 / 3) <= 1);
        QVERIFY(std::abs(down->value() + page.height() / 2.0 - middleY * 2 / 3) <= 1);
        QCOMPARE(first->Zoom(), 1.0);

        // The pane follows the active view.
        QCOMPARE(frame->zoomPane()->text(), QStringLiteral("66.7%"));
        frame->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(first->parentWidget()));
        QCOMPARE(frame->zoomPane()->text(), QStringLiteral("100%"));
        // Two windows show this document; closing the file has to leave no active view, and with
        // it an empty pane.
        frame->action(ID_FILE_CLOSE)->trigger();
        // Objects given to deleteLater() go away only when this event is delivered, and a running
        // test does not return to the event loop by itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE(frame->zoomPane()->text(), QString());
    }

    // Ctrl+wheel zooms about the pointer: the bitmap point under it stays
    // there. Dragging with the left or middle button pans; the plain wheel
    // still scrolls.
    void wheelZoomsAboutThePointerAndDragPans()
    {
        AppFixture fixture;
        const QString file = dir.filePath(QStringLiteral("large.bmp"));
        QVERIFY(writeDesktopMap(file, 3000, 1500));
        QVERIFY(fixture.application().OpenDocumentFile(file));
        CTerravoxView* view = fixture.frame()->activeView();
        // Away from the left and top edges, so that zooming about the pointer and the later drags
        // have room. At an edge the bars would be held at their limit and the point would slip.
        view->horizontalScrollBar()->setValue(700);
        view->verticalScrollBar()->setValue(300);
        const QPointF pointer(123.0, 77.0);
        // One notch of a common wheel is an angle delta of 120; positive turns away from the user.
        const auto wheel = [&](int notches, Qt::KeyboardModifiers modifiers) {
            QWheelEvent event(pointer, view->viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, 120 * notches),
                Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &event);
        };
        // The steps multiply: 1.25, then 1.953, 0.8 and 0.64 times the starting zoom. That covers
        // both directions and turns of several notches in one event.
        for (int notches : {1, 2, -4, -1}) {
            const QPointF before = view->BitmapPointAt(pointer);
            const double zoom = view->Zoom();
            wheel(notches, Qt::ControlModifier);
            QVERIFY(qFuzzyCompare(view->Zoom(), zoom * std::pow(1.25, notches)));
            // The distance is in bitmap pixels, and one screen pixel covers 1 / zoom of them. The
            // limit allows one screen pixel on each axis: at zoom 0.64 that is 2 / 0.64 = 3.125.
            const QPointF after = view->BitmapPointAt(pointer);
            // Scroll positions are whole screen pixels.
            QVERIFY2((after - before).manhattanLength() <= 2 / view->Zoom(),
                qPrintable(
                    QStringLiteral("%1,%2 -> %3,%4").arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())));
        }
        const double zoom = view->Zoom();
        const int down = view->verticalScrollBar()->value();
        // Without Ctrl the same event must leave the zoom alone and scroll down, which raises the
        // bar's value.
        wheel(-1, Qt::NoModifier);
        QCOMPARE(view->Zoom(), zoom);
        QVERIFY(view->verticalScrollBar()->value() > down);

        for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
            // Read again for each button, because the first drag has already moved the picture.
            const QPoint across(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
            // The picture follows the pointer: dragging right and down shows
            // more of its left and top.
            QTest::mousePress(view->viewport(), button, Qt::NoModifier, QPoint(150, 170));
            // A move event has no button of its own; the one held down goes into the set of
            // pressed buttons, and that makes it a drag. From 150, 170 to 200, 200 is 50 across
            // and 30 down, so the bars fall by 50 and 30.
            QMouseEvent move(QEvent::MouseMove, QPointF(200, 200), view->viewport()->mapToGlobal(QPointF(200, 200)),
                Qt::NoButton, button, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &move);
            QTest::mouseRelease(view->viewport(), button, Qt::NoModifier, QPoint(200, 200));
            QCOMPARE(QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value()),
                across - QPoint(50, 30));
        }
    }

    // A map read again at another size fits its window again, as on first
    // opening: larger than the client area it fills it, zoomed to fit.
    void reloadedMapFitsItsWindow()
    {
        AppFixture fixture; // an 800 x 600 client area
        const QString file = dir.filePath(QStringLiteral("reloaded.bmp"));
        QVERIFY(writeDesktopMap(file, 320, 160));
        CTerravoxDoc* document = fixture.application().OpenDocumentFile(file);
        QVERIFY(document);
        CTerravoxView* view = fixture.frame()->activeView();
        QCOMPARE(view->viewport()->size(), QSize(320, 160));

        QVERIFY(writeDesktopMap(file, 3072, 1536));
        QCOMPARE(fixture.application().OpenDocumentFile(file), document); // changed on disk: read again
        QCOMPARE(document->Dib().Width(), 3072);
        const QMdiSubWindow* frame = fixture.frame()->activeChild();
        QCOMPARE(frame->geometry(), QRect(QPoint(0, 0), fixture.frame()->mdiArea()->viewport()->size()));
        // The area is 800 pixels wide, so the zoom can be at most 800 / 3072, about 0.26.
        QVERIFY(view->Zoom() < 1);
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0); // the whole map shows
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        QCOMPARE(fixture.frame()->zoomPane()->text(), CTerravoxView::ZoomText(view->Zoom()));

        // Going back to a small map checks that neither the reduced zoom nor the large window is
        // kept.
        QVERIFY(writeDesktopMap(file, 200, 100));
        QVERIFY(fixture.application().OpenDocumentFile(file));
        QCOMPARE(view->Zoom(), 1.0);
        QCOMPARE(view->viewport()->size(), QSize(200, 100));
    }

    void scrollKeysAtEveryZoom_data()
    {
        QTest::addColumn<double>("zoom");
        // Here the map is only 384 x 192 pixels and may fit the view, the case where the keys have
        // nothing to scroll.
        QTest::newRow("1/8") << 1.0 / 8;
        QTest::newRow("1/2") << 0.5;
        QTest::newRow("1") << 1.0;
        QTest::newRow("3") << 3.0;
    }
    void scrollKeysAtEveryZoom()
    {
        QFETCH(double, zoom);
        AppFixture fixture;
        const QString file = dir.filePath(QStringLiteral("big.bmp"));
        QVERIFY(writeDesktopMap(file, 3072, 1536));
        QVERIFY(fixture.application().OpenDocumentFile(file));
        CTerravoxView* view = fixture.frame()->activeView();
        view->SetZoom(zoom);
        QCoreApplication::processEvents();
        QScrollBar* across = view->horizontalScrollBar();
        QScrollBar* down = view->verticalScrollBar();

        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(across->value(), across->maximum());
        QCOMPARE(down->value(), down->maximum());
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(across->value(), 0);
        QCOMPARE(down->value(), 0);
        // Without a vertical range Page Down has nowhere to go, so paging is checked only when the
        // map is taller than the view.
        if (down->maximum() > 0) {
            QTest::keyClick(view, Qt::Key_PageDown);
            // A page is the height of the viewport, cut off at the end of the range.
            QCOMPARE(down->value(), qMin(down->maximum(), view->viewport()->height()));
            QTest::keyClick(view, Qt::Key_Right);
            // An arrow key moves a tenth of the viewport's width, at least one pixel: 70 in a view
            // 700 wide.
            QCOMPARE(across->value(), qMin(across->maximum(), qMax(1, view->viewport()->width() / 10)));
        }

        // What shows at the top-left corner after End is the bitmap's last
        // columns and rows at this zoom.
        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(
            across->value() + view->viewport()->width(), qMax(view->GetTotalSize().width(), view->viewport()->width()));
        const QImage shown = view->viewport()->grab().toImage();
        // Below full size a screen pixel blends several bitmap pixels, so an exact comparison
        // holds only from zoom 1 upwards. At zoom 3 the corner pixel still lies inside the last
        // bitmap pixel.
        if (zoom >= 1) {
            const QImage& bitmap = fixture.frame()->activeDocument()->Image();
            const QPoint last(shown.width() - 1, shown.height() - 1);
            QCOMPARE(shown.pixel(last), bitmap.pixel(bitmap.width() - 1, bitmap.height() - 1));
        }

        // Printing ignores the zoom: the whole map across the page width, one page.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("zoom.pdf")));
        QVERIFY(view->PrintOn(printer));
        const auto pdf = readBytes(printer.outputFileName());
        // Latin-1 turns every byte into one character, so binary parts of the PDF do no harm to
        // the search.
        const QString text
            = QString::fromLatin1(reinterpret_cast<const char*>(pdf.data()), static_cast<qsizetype>(pdf.size()));
        // The [^s] leaves out the /Pages node of the page tree, so only real pages are counted.
        QCOMPARE(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), 1);
        QCOMPARE(CTerravoxView::PrintDestination(
                     printer.width(), printer.logicalDpiX(), printer.logicalDpiY(), QSize(3072, 1536))
                     .width(),
            printer.width());
    }

    void drawsTheZoomedPicture()
    {
        AppFixture fixture;
        const QString file = dir.filePath(QStringLiteral("small.bmp"));
        QVERIFY(writeDesktopMap(file, 60, 30));
        QVERIFY(fixture.application().OpenDocumentFile(file));
        CTerravoxView* view = fixture.frame()->activeView();
        const QImage& bitmap = fixture.frame()->activeDocument()->Image();
        view->SetZoom(3);
        // Setting the zoom does not give the window its new natural size here, so the test does:
        // 60 x 30 at zoom 3 needs a viewport of 180 x 90.
        view->parentWidget()->resize(view->NaturalFrameSize());
        QCoreApplication::processEvents();
        QCOMPARE(view->viewport()->size(), QSize(180, 90));
        const QImage shown = view->viewport()->grab().toImage();
        // Each bitmap pixel becomes a block of 3 x 3, and adding 1 picks its centre: 10, 7 is
        // looked up at 31, 22. The mask leaves the alpha byte out of the comparison.
        for (const QPoint& p : {QPoint(0, 0), QPoint(10, 7), QPoint(59, 29), QPoint(33, 21)})
            QCOMPARE(shown.pixel(p.x() * 3 + 1, p.y() * 3 + 1) & 0xffffff, bitmap.pixel(p) & 0xffffff);
    }

    // Zoomed out, a picture is filtered: one-pixel black and white stripes
    // at half size are grey, not a speckle of either.
    void zoomedOutPicturesAreFiltered()
    {
        AppFixture fixture;
        QImage stripes(64, 32, QImage::Format_RGB32);
        for (int x = 0; x < 64; ++x)
            for (int y = 0; y < 32; ++y)
                stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        // PNG is lossless, so the stripes arrive as pure black and white.
        const QString file = dir.filePath(QStringLiteral("stripes.png"));
        QVERIFY(stripes.save(file));
        QVERIFY(fixture.application().OpenDocumentFile(file));
        CTerravoxView* view = fixture.frame()->activeView();
        // Each screen pixel now covers one black and one white column, about 127 when averaged.
        // Picking a single column would give 0 or 255, both outside the range accepted below.
        view->SetZoom(0.5);
        const QImage shown = view->viewport()->grab().toImage();
        for (const QPoint& p : {QPoint(3, 3), QPoint(10, 7), QPoint(20, 12)}) {
            const int grey = qGreen(shown.pixel(p));
            QVERIFY2(grey > 0x30 && grey < 0xD0, qPrintable(QString::number(grey)));
        }
    }
};

// Supplies main() with a QApplication. The class is declared in a .cpp file, so the code moc
// generates for it has to be included after it.
QTEST_MAIN(WindowsZoomTest)
#include "windows_zoom_test.moc"
