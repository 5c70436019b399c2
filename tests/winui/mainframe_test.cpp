// The shell: start-up, the two menu sets, accelerators, tool bar, status bar,
// About box and the command line. With TERRAVOX_SCREENSHOT=FILE.png set, the
// last case also saves a picture of the main window with a map open (the map
// from TERRAVOX_SCREENSHOT_MAP, or a gradient).
#include "AppFixture.h"
#include "CAboutDlg.h"
#include "CChildFrame.h"
#include "CTerravoxDoc.h"
#include "CommandIds.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QWindow>
#include <QtTest>

using namespace testsupport;

namespace {

// "text\tshortcut" per visible entry, "-" for a separator.
QStringList entries(const QMenu* menu)
{
    // Hidden actions are skipped before the separator test, so a hidden separator leaves no "-" in
    // the list. Separators are not merged: two visible ones in a row would give two "-" entries.
    QStringList list;
    for (const QAction* action : menu->actions()) {
        if (!action->isVisible())
            continue;
        if (action->isSeparator()) {
            list.append(QStringLiteral("-"));
            continue;
        }
        // shortcut() is only the first key of an action, so Undo reads "&Undo\tCtrl+Z" here
        // although it also has Alt+Backspace; hasTheAccelerators() compares the whole list.
        // PortableText keeps the key names the same on every platform and in every language.
        QString entry = action->text();
        if (!action->shortcut().isEmpty())
            entry += '\t' + action->shortcut().toString(QKeySequence::PortableText);
        list.append(entry);
    }
    return list;
}

// The caption as the window system shows it.
QString shownCaption(const QWidget* window)
{
    // windowTitle() returns the string as it was set, while the QWindow holds the title handed to
    // the window system. There is no QWindow until the native window is created; the null string
    // returned then matches no expected caption, so a QTRY_COMPARE goes on polling.
    return window->windowHandle() ? window->windowHandle()->title() : QString();
}

QStringList titles(const QList<QMenu*>& menus)
{
    QStringList list;
    for (const QMenu* menu : menus)
        list.append(menu->title());
    return list;
}

} // namespace

// Qt Test runs the private slots as cases, and a slot ending in _data supplies the rows for the
// case of the same name. Cases that need the application build it inside themselves, so windows
// and documents do not carry over from one case to the next.
class MainFrameTest : public QObject {
    Q_OBJECT

private:
    // Shared by the cases and removed with its contents when the test object goes. Cases that need
    // a map write it themselves first, so they do not depend on the order in which they run.
    QTemporaryDir dir;

private slots:
    // Qt Test calls init() before each case and again before each data row. Saved settings would
    // otherwise leak between them: startsEmptyWithoutADialog(), for one, expects the plain "Recent
    // File" entry and not a path from an earlier case.
    void init() { clearSettings(); }

    void startsEmptyWithoutADialog()
    {
        AppFixture fixture;
        QVERIFY(fixture.started);
        CMainFrame* frame = fixture.frame();
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->windowTitle(), QStringLiteral("Terravox"));
        QVERIFY(frame->mdiArea()->subWindowList().isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(frame->currentMenuId(), int(IDR_MAINFRAME));
        const QList<QMenu*> menus = frame->currentMenus();
        QCOMPARE(titles(menus), (QStringList{"&File", "&View", "&Help"}));
        // "Recent File" is the text of the entry while no file has been opened. Once one has, the
        // same place holds "&1 " and the path, as switchesMenusWithADocument() expects.
        QCOMPARE(entries(menus[0]),
            (QStringList{
                "&New\tCtrl+N", "&Open...\tCtrl+O", "-", "P&rint Setup...", "-", "Recent File", "-", "E&xit\tCtrl+Q"}));
        QCOMPARE(entries(menus[1]), (QStringList{"&Toolbar", "&Status Bar"}));
        QCOMPARE(entries(menus[2]), (QStringList{"&About Terravox..."}));
        // A QSettings made without arguments takes its names from the running application, so
        // these two lines check what start-up has set. Other names would send the settings to a
        // different store, and values saved earlier would no longer be found.
        QCOMPARE(QSettings().organizationName(), QStringLiteral("Local AppWizard-Generated Applications"));
        QCOMPARE(QSettings().applicationName(), QStringLiteral("Terravox"));
    }

    void switchesMenusWithADocument()
    {
        const QString file = dir.filePath(QStringLiteral("menus.bmp"));
        // A map of 8 by 4 pixels is enough here, as only names, menus and command states are
        // compared.
        QVERIFY(writeDesktopMap(file, 8, 4));
        AppFixture fixture({file}); // the command line opens the file
        CMainFrame* frame = fixture.frame();
        QCOMPARE(frame->mdiArea()->subWindowList().size(), 1);
        QCOMPARE(frame->activeDocument()->GetTitle(), QStringLiteral("menus.bmp"));
        QCOMPARE(frame->currentMenuId(), int(IDR_DIBTYPE));
        const QList<QMenu*> menus = frame->currentMenus();
        QCOMPARE(titles(menus), (QStringList{"&File", "&Edit", "&View", "&Window", "&Help"}));
        // The recent file entry shows the path with the platform's own separators, so the expected
        // text has to be converted in the same way. The file is in the list at once, although it
        // came from the command line and not from the Open dialog.
        QCOMPARE(entries(menus[0]),
            (QStringList{"&New\tCtrl+N", "&Open...\tCtrl+O", "&Close\tCtrl+W", "&Save\tCtrl+S", "Save &As...",
                "Export &Picture...", "Export Pla&net...", "Open in &Browser", "-", "&Print...\tCtrl+P",
                "Print Pre&view", "P&rint Setup...", "-", "&1 " + QDir::toNativeSeparators(file), "-",
                "E&xit\tCtrl+Q"}));
        QCOMPARE(
            entries(menus[1]), (QStringList{"&Undo\tCtrl+Z", "-", "Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Paste\tCtrl+V"}));
        QCOMPARE(entries(menus[2]),
            (QStringList{"&Toolbar", "&Status Bar", "-", "Zoom &In\tCtrl++", "Zoom &Out\tCtrl+-",
                "&Actual Size\tCtrl+0", "Zoom to &Fit\tCtrl+9", "-", "&Globe\tCtrl+G"}));
        QCOMPARE(entries(menus[3]),
            (QStringList{"&New Window", "&Cascade", "&Tile", "&Arrange Icons", "-", "&1 menus.bmp"}));
        // A map that has just been opened has nothing to undo. Cut is disabled while Copy is
        // enabled, so the two must not share one enabling rule.
        QVERIFY(!frame->action(ID_EDIT_UNDO)->isEnabled());
        QVERIFY(!frame->action(ID_EDIT_CUT)->isEnabled());
        QVERIFY(frame->action(ID_EDIT_COPY)->isEnabled());

        // A second window on the document numbers both titles; closing the
        // last window brings menu 128 back.
        frame->action(ID_WINDOW_NEW)->trigger();
        QStringList windowTitles;
        for (QMdiSubWindow* child : frame->mdiArea()->subWindowList())
            windowTitles.append(child->windowTitle());
        // "[*]" is Qt's placeholder for the modified mark and stays in the string that
        // windowTitle() returns. subWindowList() gives creation order by default, so ":1" comes
        // first even though the new window is the active one.
        QCOMPARE(windowTitles, (QStringList{"menus.bmp:1[*]", "menus.bmp:2[*]"}));
        // One Close command is enough for both windows, because it closes the document and not
        // just the active view.
        frame->action(ID_FILE_CLOSE)->trigger();
        // Carries out pending deleteLater() calls now, so that the checks below meet a frame from
        // which such objects are already gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE(frame->currentMenuId(), int(IDR_MAINFRAME));
        QVERIFY(fixture.application().Documents().isEmpty());
    }

    // The caption names the active document as the platform's MDI frames do.
    void captionNamesTheActiveDocument_data()
    {
        // The values of each row must follow the order and the exact types of these columns, and
        // the QFETCH names must match them; Qt Test checks this only at run time.
        QTest::addColumn<int>("windows");    // map windows opened (the second a new window on the first)
        QTest::addColumn<bool>("maximised"); // the active one
        QTest::addColumn<QString>("caption");
        QTest::newRow("no document") << 0 << false << "Terravox";
        QTest::newRow("one window") << 1 << false << "Terravox - grnd.bmp";
        QTest::newRow("one window, maximised") << 1 << true << "Terravox - [grnd.bmp]";
        // The number of a window shows only in the maximised form. A normal second window gives
        // the document's name, "grnd.bmp"; maximised, its own title goes in brackets,
        // "[grnd.bmp:2]".
        QTest::newRow("second window on it") << 2 << false << "Terravox - grnd.bmp";
        QTest::newRow("second window, maximised") << 2 << true << "Terravox - [grnd.bmp:2]";
    }
    void captionNamesTheActiveDocument()
    {
        QFETCH(int, windows);
        QFETCH(bool, maximised);
        QFETCH(QString, caption);
        const QString file = dir.filePath(QStringLiteral("grnd.bmp"));
        QVERIFY(writeDesktopMap(file, 8, 4));
        AppFixture fixture;
        CMainFrame* frame = fixture.frame();
        if (windows > 0)
            QVERIFY(fixture.application().OpenDocumentFile(file));
        if (windows > 1)
            frame->action(ID_WINDOW_NEW)->trigger();
        // With two windows the active child is the newer one, which is why the last row expects
        // ":2".
        if (maximised)
            frame->activeChild()->showMaximized();
        QTRY_COMPARE(shownCaption(frame), caption);
        // QTRY_COMPARE stops at the first match. Handling the events still waiting and comparing
        // again catches a caption that is right for a moment and then overwritten by a later
        // update.
        QCoreApplication::processEvents();
        QCOMPARE(shownCaption(frame), caption);
        // The steps below use the active child and its document, and this row has neither.
        if (windows == 0)
            return;

        // Restoring the window, renaming the document and closing every window follow.
        frame->activeChild()->showNormal();
        // Back at normal size the brackets go, and in the rows with two windows the ":2" goes as
        // well.
        QTRY_COMPARE(shownCaption(frame), QStringLiteral("Terravox - grnd.bmp"));
        frame->activeDocument()->SetTitle(QStringLiteral("renamed.bmp"));
        QTRY_COMPARE(shownCaption(frame), QStringLiteral("Terravox - renamed.bmp"));
        frame->action(ID_FILE_CLOSE)->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE(shownCaption(frame), QStringLiteral("Terravox"));
    }

    // A globe window is named by its own title, and the caption follows it
    // back to the map.
    void captionNamesTheActiveGlobe()
    {
        const QString file = dir.filePath(QStringLiteral("grnd.bmp"));
        QVERIFY(writeDesktopMap(file, 8, 4));
        AppFixture fixture;
        CMainFrame* frame = fixture.frame();
        QVERIFY(fixture.application().OpenDocumentFile(file));
        // Taken before the globe is opened, since the globe then becomes the active window and the
        // map could no longer be found this way.
        QMdiSubWindow* map = frame->mdiArea()->activeSubWindow();
        frame->action(ID_VIEW_GLOBE)->trigger();
        QMdiSubWindow* globe = frame->mdiArea()->activeSubWindow();
        // Without this check a command that opened nothing would leave the map in both pointers,
        // and the steps below would run on the wrong window.
        QVERIFY(globe && globe != map);
        QTRY_COMPARE(shownCaption(frame), QStringLiteral("Terravox - grnd.bmp - Globe"));
        globe->showMaximized();
        QTRY_COMPARE(shownCaption(frame), QStringLiteral("Terravox - [grnd.bmp - Globe]"));
        globe->showNormal();
        // With the globe in front, activeDocument() is still the map's document. Renaming it must
        // reach the globe's title too, giving "renamed.bmp - Globe".
        frame->activeDocument()->SetTitle(QStringLiteral("renamed.bmp"));
        QTRY_COMPARE(shownCaption(frame), QStringLiteral("Terravox - renamed.bmp - Globe"));
        frame->mdiArea()->setActiveSubWindow(map);
        QTRY_COMPARE(shownCaption(frame), QStringLiteral("Terravox - renamed.bmp"));
        frame->mdiArea()->setActiveSubWindow(globe);
        QTRY_COMPARE(shownCaption(frame), QStringLiteral("Terravox - renamed.bmp - Globe"));
    }

    void hasTheAccelerators_data()
    {
        // The column is declared as int, so the rows cast their command identifiers to int; a
        // value of another type would be rejected when the row is built.
        QTest::addColumn<int>("command");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("New") << int(ID_FILE_NEW) << QStringList{"Ctrl+N"};
        QTest::newRow("Open") << int(ID_FILE_OPEN) << QStringList{"Ctrl+O"};
        QTest::newRow("Save") << int(ID_FILE_SAVE) << QStringList{"Ctrl+S"};
        QTest::newRow("Print") << int(ID_FILE_PRINT) << QStringList{"Ctrl+P"};
        // The order counts: the first key is the one the menu shows, and the others work without
        // being shown.
        QTest::newRow("Undo") << int(ID_EDIT_UNDO) << QStringList{"Ctrl+Z", "Alt+Backspace"};
        QTest::newRow("Cut") << int(ID_EDIT_CUT) << QStringList{"Ctrl+X", "Shift+Del"};
        QTest::newRow("Copy") << int(ID_EDIT_COPY) << QStringList{"Ctrl+C", "Ctrl+Ins"};
        QTest::newRow("Paste") << int(ID_EDIT_PASTE) << QStringList{"Ctrl+V", "Shift+Ins"};
        QTest::newRow("Close") << int(ID_FILE_CLOSE) << QStringList{"Ctrl+W"};
        QTest::newRow("Exit") << int(ID_APP_EXIT) << QStringList{"Ctrl+Q"};
        QTest::newRow("Zoom to Fit") << int(ID_VIEW_ZOOM_FIT) << QStringList{"Ctrl+9"};
        QTest::newRow("Next window") << int(ID_WINDOW_NEXT) << QStringList{"Ctrl+F6", "Ctrl+Tab"};
        QTest::newRow("Next pane") << int(ID_NEXT_PANE) << QStringList{"F6"};
        QTest::newRow("Previous pane") << int(ID_PREV_PANE) << QStringList{"Shift+F6"};
    }
    void hasTheAccelerators()
    {
        QFETCH(int, command);
        QFETCH(QStringList, keys);
        AppFixture fixture;
        QStringList shortcuts;
        for (const QKeySequence& key : fixture.frame()->action(command)->shortcuts())
            shortcuts.append(key.toString(QKeySequence::PortableText));
        QCOMPARE(shortcuts, keys);
    }

    // The main window's size and place come back at the next start.
    void geometryIsRestored()
    {
        // Declared outside the block so that it outlives the first run of the application. The
        // block ends that run before the second one starts.
        QRect placed;
        {
            AppFixture fixture;
            fixture.frame()->setGeometry(QRect(40, 50, 640, 480));
            // Read back instead of reusing the rectangle above, because the window system may
            // adjust what was asked for; the restored geometry has to equal what the window really
            // had.
            placed = fixture.frame()->geometry();
            QVERIFY(fixture.frame()->close());
        }
        CTerravoxApp again; // as started, without the fixture's sizing
        QVERIFY(again.InitInstance({}));
        QCOMPARE(again.MainFrame()->geometry(), placed);
    }

    void hasTheToolBarAndStatusBar()
    {
        AppFixture fixture;
        CMainFrame* frame = fixture.frame();
        QStringList buttons;
        // Each button is described by the command number in its data() and its tool tip, for
        // example "57600 New". This catches a button with the right tip that is tied to the wrong
        // command.
        for (const QAction* action : frame->toolBar()->actions())
            buttons.append(action->isSeparator()
                    ? QStringLiteral("-")
                    : QStringLiteral("%1 %2").arg(action->data().toInt()).arg(action->toolTip()));
        QCOMPARE(buttons,
            (QStringList{"57600 New", "57601 Open", "57603 Save", "-", "57635 Cut", "57634 Copy", "57637 Paste", "-",
                "57607 Print", "-", "57664 About"}));
        QCOMPARE(frame->toolBar()->iconSize(), QSize(16, 15));
        QCOMPARE(frame->action(ID_FILE_NEW)->statusTip(), QStringLiteral("Create a new document"));

        QCOMPARE(frame->messagePane()->text(), QStringLiteral("Ready"));
        QStringList panes;
        // The texts are expected whatever the state of the lock keys, which the test does not set.
        for (const QLabel* pane : frame->indicatorPanes())
            panes.append(pane->text());
        QCOMPARE(panes, (QStringList{"CAP", "NUM", "SCRL"}));

        frame->action(ID_VIEW_TOOLBAR)->trigger();
        QVERIFY(!frame->toolBar()->isVisible());
        frame->action(ID_VIEW_STATUS_BAR)->trigger();
        QVERIFY(!frame->statusBar()->isVisible());
    }

    void aboutBoxShowsTheVersion()
    {
        QCOMPARE(CAboutDlg::versionText(), QStringLiteral("Version 1.00"));
        CAboutDlg about;
        QCOMPARE(about.windowTitle(), QStringLiteral("About Terravox"));
        // The label is found by its object name, so renaming it in the dialog breaks this lookup.
        // findChild() returns null when there is no match, hence the check before the text is
        // read.
        auto* version = about.findChild<QLabel*>(QStringLiteral("IDC_VERSION_1000"));
        QVERIFY(version);
        QCOMPARE(version->text(), QStringLiteral("Version 1.00"));
    }

    void takesAScreenshotWhenAsked()
    {
        // An unset variable reads as an empty string, so an ordinary run reports this case as
        // skipped and writes no file.
        const QString target = QString::fromLocal8Bit(qgetenv("TERRAVOX_SCREENSHOT"));
        if (target.isEmpty())
            QSKIP("set TERRAVOX_SCREENSHOT=FILE.png to save a picture of the main window");
        QString map = QString::fromLocal8Bit(qgetenv("TERRAVOX_SCREENSHOT_MAP"));
        if (map.isEmpty()) {
            map = dir.filePath(QStringLiteral("grnd.bmp"));
            QVERIFY(writeDesktopMap(map, 640, 320));
        }
        AppFixture fixture({map}, QSize(720, 420));
        QVERIFY(fixture.frame()->activeDocument());
        // Lets waiting layout and paint events finish before the picture is taken.
        QCoreApplication::processEvents();
        // grab() renders the widget itself and not the screen, so other windows cannot cover it.
        // save() picks the format from the file's suffix and returns false if it cannot write,
        // which fails the case.
        QVERIFY(fixture.frame()->grab().save(target));
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(MainFrameTest)
#include "mainframe_test.moc"
