/*
 * Runs the main window of an MDI program: one action for each command id, shared by menus, tool
 * bar and shortcuts, and child windows that show maps or globes. LoadFrame must run after
 * construction; it creates the actions first, because the menus and bars look them up by id. From
 * then on signals drive the frame: an activated child, a generation starting or ending, a changed
 * clipboard or an opening menu leads to updateActions, which enables commands and picks the menu
 * set. Commands find their target through activeView or activeDocument when they run, so nothing
 * keeps a pointer to the current document. While a planet is being generated, opening, closing and
 * leaving are refused.
 */
#include "CMainFrame.h"

#include "BrowserPage.h"
#include "CAboutDlg.h"
#include "CChildFrame.h"
#include "CGlobeView.h"
#include "CTerravoxApp.h"
#include "CTerravoxDoc.h"
#include "CTerravoxView.h"
#include "CommandIds.h"
#include "ExportCommands.h"
#include "GenerationMonitor.h"
#include "NativePath.h"
#include "ProgramIcon.h"
#include "ToolbarIcons.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

namespace {
// Read by readSettings and written by writeSettings; both must use the same key or the window
// forgets its place.
const QString GeometryKey = QStringLiteral("MainWindow/Geometry");
} // namespace

// Sets up only the window and its empty MDI area; the commands come in LoadFrame. setWindowTitle
// already raises a title change here before area is assigned, which is one reason changeEvent
// tests area.
CMainFrame::CMainFrame(CTerravoxApp& application)
    : app(application)
{
    setWindowTitle(QStringLiteral("Terravox"));
    setWindowIcon(programIcon());
    setAcceptDrops(true);
    area = new QMdiArea(this);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(area);
    resize(900, 700);
}

CMainFrame::~CMainFrame()
{
    // Destroying the child windows activates the others one by one and
    // changes their states; this frame is no longer there to follow.
    disconnect(area, nullptr, this, nullptr);
    // The children still exist at this point: the base class deletes them only after this body has
    // run. Each one is cut off separately because its title and state signals are connected to
    // this frame as well.
    for (QMdiSubWindow* child : area->subWindowList())
        disconnect(child, nullptr, this, nullptr);
}

// Second step of construction. The order matters: createActions fills the table that action(id)
// reads in the next three calls, and readSettings loads the recent files before
// updateRecentFileActions shows them.
bool CMainFrame::LoadFrame()
{
    createActions();
    createMenus();
    createToolBar();
    createStatusBar();
    readSettings();

    connect(area, &QMdiArea::subWindowActivated, this, &CMainFrame::updateActions);
    // The child is null when no window is active any more; caption, zoom pane and window list are
    // then brought up to date all the same.
    connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* child) {
        // The caption follows the active window's title and state.
        if (child && !child->property("followedByCaption").toBool()) {
            // A window is activated many times but must be connected once. The mark is kept on the
            // window itself, so it goes away with it and no list of known windows is needed.
            child->setProperty("followedByCaption", true);
            connect(child, &QWidget::windowTitleChanged, this, &CMainFrame::updateCaption);
            connect(child, &QMdiSubWindow::windowStateChanged, this, &CMainFrame::updateCaption);
        }
        updateCaption();
        updateZoomPane();
        updateWindowList();
        // The export commands follow the planet of the active window's document.
        if (CTerravoxDoc* document = activeDocument(); document && !document->property("followedByActions").toBool()) {
            // The mark is on the document, not the window, so two windows of one document still
            // give a single connection.
            document->setProperty("followedByActions", true);
            connect(document, &CTerravoxDoc::planetChanged, this, &CMainFrame::updateActions);
        }
    });
    connect(&GenerationMonitor::instance(), &GenerationMonitor::generatingChanged, this, &CMainFrame::updateActions);
    // Whether Paste is possible depends on the clipboard, which other programs can change at any
    // time.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &CMainFrame::updateActions);
    connect(&app, &CTerravoxApp::recentFilesChanged, this, &CMainFrame::updateRecentFileActions);
    // No signal has arrived yet, so the first state of the commands is set by hand.
    updateRecentFileActions();
    updateActions();
    return tools != nullptr && statusBar() != nullptr;
}

// Creates the action and files it under its id, where action(id) finds it later. The frame owns
// it, and every menu and bar shows this same object, so one setEnabled or setText reaches them
// together.
QAction* CMainFrame::addCommand(
    int commandId, const QString& text, const QString& prompt, const QList<QKeySequence>& shortcuts)
{
    auto* command = new QAction(text, this);
    command->setData(commandId);
    // The prompt is "status-bar text\ntool tip", as in the command resources.
    const QStringList parts = prompt.split('\n');
    // "Print the active document\nPrint" gives the status text "Print the active document" and the
    // tool tip "Print". A prompt with no second part, as the recent files have, leaves the tool
    // tip to Qt.
    command->setStatusTip(parts.value(0));
    if (parts.size() > 1)
        command->setToolTip(parts.value(1));
    command->setShortcuts(shortcuts);
    actions.insert(commandId, command);
    addAction(command); // accelerators work whichever menu set is shown
    return command;
}

// Has to run before any call of action(id). Undo, Cut and the two pane commands get no slot here,
// and updateActions keeps them disabled.
void CMainFrame::createActions()
{
    using K = QKeySequence;
    addCommand(ID_FILE_NEW, tr("&New"), tr("Create a new document\nNew"), {K(Qt::CTRL | Qt::Key_N)});
    addCommand(ID_FILE_OPEN, tr("&Open..."), tr("Open an existing document\nOpen"), {K(Qt::CTRL | Qt::Key_O)});
    addCommand(ID_FILE_CLOSE, tr("&Close"), tr("Close the active document\nClose"), {K(Qt::CTRL | Qt::Key_W)});
    addCommand(ID_FILE_SAVE, tr("&Save"), tr("Save the active document\nSave"), {K(Qt::CTRL | Qt::Key_S)});
    addCommand(ID_FILE_SAVE_AS, tr("Save &As..."), tr("Save the active document with a new name\nSave As"));
    addCommand(ID_FILE_EXPORT_PICTURE, tr("Export &Picture..."), tr("Write the picture as PNG or BMP\nExport Picture"));
    addCommand(ID_FILE_EXPORT_PLANET, tr("Export Pla&net..."),
        tr("Write the planet's maps and data in a chosen projection\nExport Planet"));
    addCommand(ID_FILE_OPEN_IN_BROWSER, tr("Open in &Browser"),
        tr("Show the planet as a web page with a turning globe\nOpen in Browser"));
    addCommand(ID_FILE_PRINT, tr("&Print..."), tr("Print the active document\nPrint"), {K(Qt::CTRL | Qt::Key_P)});
    addCommand(ID_FILE_PRINT_PREVIEW, tr("Print Pre&view"), tr("Display full pages\nPrint Preview"));
    addCommand(ID_FILE_PRINT_SETUP, tr("P&rint Setup..."), tr("Change the printer and printing options\nPrint Setup"));
    addCommand(ID_APP_EXIT, tr("E&xit"), tr("Quit the application; prompts to save documents\nExit"),
        {K(Qt::CTRL | Qt::Key_Q)});
    addCommand(ID_EDIT_UNDO, tr("&Undo"), tr("Undo the last action\nUndo"),
        {K(Qt::CTRL | Qt::Key_Z), K(Qt::ALT | Qt::Key_Backspace)});
    addCommand(ID_EDIT_CUT, tr("Cu&t"), tr("Cut the selection and put it on the Clipboard\nCut"),
        {K(Qt::CTRL | Qt::Key_X), K(Qt::SHIFT | Qt::Key_Delete)});
    addCommand(ID_EDIT_COPY, tr("&Copy"), tr("Copy the selection and put it on the Clipboard\nCopy"),
        {K(Qt::CTRL | Qt::Key_C), K(Qt::CTRL | Qt::Key_Insert)});
    addCommand(ID_EDIT_PASTE, tr("&Paste"), tr("Insert Clipboard contents\nPaste"),
        {K(Qt::CTRL | Qt::Key_V), K(Qt::SHIFT | Qt::Key_Insert)});
    addCommand(ID_VIEW_TOOLBAR, tr("&Toolbar"), tr("Show or hide the toolbar\nToggle ToolBar"));
    addCommand(ID_VIEW_STATUS_BAR, tr("&Status Bar"), tr("Show or hide the status bar\nToggle StatusBar"));
    // Plus is the shifted = key on many keyboards, so Ctrl+= is accepted too and zooming in needs
    // no Shift.
    addCommand(ID_VIEW_ZOOM_IN, tr("Zoom &In"), tr("Show the map larger\nZoom In"),
        {K(Qt::CTRL | Qt::Key_Plus), K(Qt::CTRL | Qt::Key_Equal)});
    addCommand(ID_VIEW_ZOOM_OUT, tr("Zoom &Out"), tr("Show the map smaller\nZoom Out"), {K(Qt::CTRL | Qt::Key_Minus)});
    addCommand(ID_VIEW_ACTUAL_SIZE, tr("&Actual Size"), tr("Show the map one screen pixel per map pixel\nActual Size"),
        {K(Qt::CTRL | Qt::Key_0)});
    addCommand(ID_VIEW_ZOOM_FIT, tr("Zoom to &Fit"), tr("Show the whole map in the window\nZoom to Fit"),
        {K(Qt::CTRL | Qt::Key_9)});
    addCommand(ID_WINDOW_NEXT, tr("Next Window"), tr("Switch to the next document window\nNext Window"),
        {K(Qt::CTRL | Qt::Key_F6), K(Qt::CTRL | Qt::Key_Tab)});
    // Qt reports Tab pressed with Shift as Key_Backtab, so Ctrl+Shift+Tab has to be registered in
    // that form.
    addCommand(ID_WINDOW_PREV, tr("Previous Window"), tr("Switch to the previous document window\nPrevious Window"),
        {K(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), K(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)});
    addCommand(ID_VIEW_GLOBE, tr("&Globe"), tr("Show the map on a turning globe\nGlobe"), {K(Qt::CTRL | Qt::Key_G)});
    addCommand(ID_WINDOW_NEW, tr("&New Window"), tr("Open another window for the active document\nNew Window"));
    addCommand(ID_WINDOW_CASCADE, tr("&Cascade"), tr("Arrange windows so they overlap\nCascade Windows"));
    addCommand(ID_WINDOW_TILE_HORZ, tr("&Tile"), tr("Arrange windows as non-overlapping tiles\nTile Windows"));
    addCommand(ID_WINDOW_ARRANGE, tr("&Arrange Icons"), tr("Arrange icons at the bottom of the window\nArrange Icons"));
    addCommand(
        ID_APP_ABOUT, tr("&About Terravox..."), tr("Display program information, version number and copyright\nAbout"));
    // Pane switching has no panes to switch between in these windows.
    addCommand(ID_NEXT_PANE, tr("Next Pane"), tr("Switch to the next window pane\nNext Pane"), {K(Qt::Key_F6)});
    addCommand(ID_PREV_PANE, tr("Previous Pane"), tr("Switch back to the previous window pane\nPrevious Pane"),
        {K(Qt::SHIFT | Qt::Key_F6)});

    // All entries the list can ever hold are created now, with consecutive ids and no text; later
    // they are only renamed, shown or hidden. The slot captures the index and not a path, so it
    // opens whatever stands at that place when it is chosen.
    for (int i = 0; i < RecentFileList::MaxEntries; ++i) {
        QAction* recent = addCommand(ID_FILE_MRU_FILE1 + i, QString(), tr("Open this document"));
        connect(recent, &QAction::triggered, this, [this, i] { openRecentFile(i); });
        recentFileActions.append(recent);
    }
    // Stands in the menu in place of the recent files while there are none;
    // updateRecentFileActions switches between the two.
    noRecentFileAction = new QAction(tr("Recent File"), this);
    noRecentFileAction->setEnabled(false);

    action(ID_VIEW_TOOLBAR)->setCheckable(true);
    action(ID_VIEW_STATUS_BAR)->setCheckable(true);
    // Checked before createToolBar and createStatusBar connect to toggled, so this first setting
    // does not reach the bars.
    action(ID_VIEW_TOOLBAR)->setChecked(true);
    action(ID_VIEW_STATUS_BAR)->setChecked(true);

    connect(action(ID_FILE_NEW), &QAction::triggered, this, &CMainFrame::fileNew);
    connect(action(ID_FILE_OPEN), &QAction::triggered, this, &CMainFrame::fileOpen);
    connect(action(ID_FILE_CLOSE), &QAction::triggered, this, &CMainFrame::fileClose);
    connect(action(ID_FILE_SAVE), &QAction::triggered, this, &CMainFrame::fileSave);
    connect(action(ID_FILE_SAVE_AS), &QAction::triggered, this, &CMainFrame::fileSaveAs);
    connect(action(ID_FILE_PRINT), &QAction::triggered, this, &CMainFrame::filePrint);
    connect(action(ID_FILE_PRINT_PREVIEW), &QAction::triggered, this, &CMainFrame::filePrintPreview);
    connect(action(ID_FILE_PRINT_SETUP), &QAction::triggered, this, &CMainFrame::filePrintSetup);
    connect(action(ID_APP_EXIT), &QAction::triggered, this, &CMainFrame::exitApp);
    connect(action(ID_EDIT_COPY), &QAction::triggered, this, &CMainFrame::editCopy);
    connect(action(ID_EDIT_PASTE), &QAction::triggered, this, &CMainFrame::editPaste);
    connect(action(ID_WINDOW_NEW), &QAction::triggered, this, &CMainFrame::windowNew);
    connect(action(ID_WINDOW_CASCADE), &QAction::triggered, this, &CMainFrame::cascadeWindows);
    connect(action(ID_WINDOW_NEXT), &QAction::triggered, this, [this] { activateWindowAfter(1); });
    connect(action(ID_WINDOW_PREV), &QAction::triggered, this, [this] { activateWindowAfter(-1); });
    // Turns a view method into a slot. The view is looked up when the command is triggered, not
    // when it is connected, so one connection serves whichever map window is active; with none, or
    // with a globe, nothing happens.
    const auto onView = [this](void (CTerravoxView::*command)()) {
        return [this, command] {
            if (CTerravoxView* view = activeView())
                (view->*command)();
        };
    };
    connect(action(ID_VIEW_ZOOM_IN), &QAction::triggered, this, onView(&CTerravoxView::ZoomIn));
    connect(action(ID_VIEW_ZOOM_OUT), &QAction::triggered, this, onView(&CTerravoxView::ZoomOut));
    connect(action(ID_VIEW_ACTUAL_SIZE), &QAction::triggered, this, onView(&CTerravoxView::ActualSize));
    connect(action(ID_VIEW_ZOOM_FIT), &QAction::triggered, this, onView(&CTerravoxView::ZoomToFit));
    connect(action(ID_WINDOW_TILE_HORZ), &QAction::triggered, area, &QMdiArea::tileSubWindows);
    connect(action(ID_WINDOW_ARRANGE), &QAction::triggered, this, &CMainFrame::arrangeIcons);
    connect(action(ID_APP_ABOUT), &QAction::triggered, this, &CMainFrame::about);
    // A command that failed or was cancelled leaves no earlier "Opened ..."
    // or "Exported ..." standing as if it were its own.
    const auto showDone = [this](const QString& done) {
        if (done.isEmpty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(done);
    };
    connect(action(ID_FILE_EXPORT_PICTURE), &QAction::triggered, this,
        [this, showDone] { showDone(runExportPicture(this, activeDocument())); });
    connect(action(ID_FILE_EXPORT_PLANET), &QAction::triggered, this,
        [this, showDone] { showDone(runExportPlanet(this, activeDocument())); });
    // The lambda holds this, so urlOpener is read when the command runs; a value set after
    // createActions still counts.
    connect(action(ID_FILE_OPEN_IN_BROWSER), &QAction::triggered, this,
        [this, showDone] { showDone(runOpenInBrowser(this, activeDocument(), urlOpener)); });
    // Open gives null for a bitmap that is no whole-sphere map, and the result can be dropped:
    // updateActions disables the command in that case.
    connect(action(ID_VIEW_GLOBE), &QAction::triggered, this, [this] { CGlobeView::Open(area, activeDocument()); });
}

// Builds two sets of menus, one for an empty area and one for an area with windows; updateMenus
// puts one of them in the bar. The frame is the parent of the menus, so they outlive being taken
// out of the bar.
void CMainFrame::createMenus()
{
    auto fileMenu = [this](bool withDocument) {
        auto* menu = new QMenu(tr("&File"), this);
        menu->addAction(action(ID_FILE_NEW));
        menu->addAction(action(ID_FILE_OPEN));
        if (withDocument) {
            menu->addAction(action(ID_FILE_CLOSE));
            menu->addAction(action(ID_FILE_SAVE));
            menu->addAction(action(ID_FILE_SAVE_AS));
            menu->addAction(action(ID_FILE_EXPORT_PICTURE));
            menu->addAction(action(ID_FILE_EXPORT_PLANET));
            menu->addAction(action(ID_FILE_OPEN_IN_BROWSER));
            menu->addSeparator();
            menu->addAction(action(ID_FILE_PRINT));
            menu->addAction(action(ID_FILE_PRINT_PREVIEW));
        } else {
            menu->addSeparator();
        }
        menu->addAction(action(ID_FILE_PRINT_SETUP));
        menu->addSeparator();
        // Both the placeholder and the recent files are inserted; their visibility decides which
        // of them is seen.
        menu->addAction(noRecentFileAction);
        menu->addActions(recentFileActions);
        menu->addSeparator();
        menu->addAction(action(ID_APP_EXIT));
        // Refreshing as the menu opens also catches changes that no connected signal has reported.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::updateActions);
        return menu;
    };
    fileMenuNoDocument = fileMenu(false);
    fileMenuDocument = fileMenu(true);

    editMenu = new QMenu(tr("&Edit"), this);
    editMenu->addAction(action(ID_EDIT_UNDO));
    editMenu->addSeparator();
    editMenu->addAction(action(ID_EDIT_CUT));
    editMenu->addAction(action(ID_EDIT_COPY));
    editMenu->addAction(action(ID_EDIT_PASTE));
    connect(editMenu, &QMenu::aboutToShow, this, &CMainFrame::updateActions);

    viewMenu = new QMenu(tr("&View"), this);
    viewMenu->addAction(action(ID_VIEW_TOOLBAR));
    viewMenu->addAction(action(ID_VIEW_STATUS_BAR));
    viewMenuDocument = new QMenu(tr("&View"), this);
    viewMenuDocument->addAction(action(ID_VIEW_TOOLBAR));
    viewMenuDocument->addAction(action(ID_VIEW_STATUS_BAR));
    viewMenuDocument->addSeparator();
    for (int id : {ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_OUT, ID_VIEW_ACTUAL_SIZE, ID_VIEW_ZOOM_FIT})
        viewMenuDocument->addAction(action(id));
    viewMenuDocument->addSeparator();
    viewMenuDocument->addAction(action(ID_VIEW_GLOBE));

    windowMenu = new QMenu(tr("&Window"), this);
    windowMenu->addAction(action(ID_WINDOW_NEW));
    windowMenu->addAction(action(ID_WINDOW_CASCADE));
    windowMenu->addAction(action(ID_WINDOW_TILE_HORZ));
    windowMenu->addAction(action(ID_WINDOW_ARRANGE));
    // Titles and the active window may have changed since the last activation, so the list is
    // rebuilt just before it is seen.
    connect(windowMenu, &QMenu::aboutToShow, this, &CMainFrame::updateWindowList);

    helpMenu = new QMenu(tr("&Help"), this);
    helpMenu->addAction(action(ID_APP_ABOUT));
}

void CMainFrame::createToolBar()
{
    tools = addToolBar(tr("Standard"));
    tools->setObjectName(QStringLiteral("toolbar128"));
    tools->setIconSize(QSize(16, 15));
    // A 0 stands for a separator; the other numbers are command ids, in the order of the buttons.
    const int buttons[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0,
        ID_FILE_PRINT, 0, ID_APP_ABOUT};
    for (int id : buttons) {
        if (id == 0) {
            tools->addSeparator();
            continue;
        }
        action(id)->setIcon(toolbarIcon(id));
        // The menus share this action and would show the button's picture as well.
        action(id)->setIconVisibleInMenu(false);
        tools->addAction(action(id));
    }
    // The two connections keep the bar and the check mark in step, whichever of them changes
    // first. They do not chase each other, because toggled is sent only when the check mark really
    // changes.
    connect(action(ID_VIEW_TOOLBAR), &QAction::toggled, tools, &QWidget::setVisible);
    connect(tools, &QToolBar::visibilityChanged, action(ID_VIEW_TOOLBAR), &QAction::setChecked);
}

void CMainFrame::createStatusBar()
{
    // The message pane shows "Ready" whenever no command prompt is shown.
    readyPane = new QLabel(tr("Ready"));
    // Qt hides a widget added this way while a temporary message is shown, whereas permanent
    // widgets stay visible. The stretch of 1 gives this pane the width the others leave over.
    statusBar()->addWidget(readyPane, 1);
    cursorLabel = new QLabel;
    statusBar()->addPermanentWidget(cursorLabel);
    zoomLabel = new QLabel;
    zoomLabel->setAlignment(Qt::AlignCenter);
    // Room for "1600%" and 12 pixels more, so the panes beside it do not shift as shorter zoom
    // texts come and go.
    zoomLabel->setMinimumWidth(zoomLabel->fontMetrics().horizontalAdvance(QStringLiteral("1600%")) + 12);
    statusBar()->addPermanentWidget(zoomLabel);
    // Qt cannot read the state of the lock keys, so the indicators stay in
    // their "off" look.
    for (const QString& text : {QStringLiteral("CAP"), QStringLiteral("NUM"), QStringLiteral("SCRL")}) {
        auto* pane = new QLabel(text);
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 12);
        // A disabled label is drawn greyed, which gives the "off" look.
        pane->setEnabled(false);
        statusBar()->addPermanentWidget(pane);
        indicators.append(pane);
    }
    connect(action(ID_VIEW_STATUS_BAR), &QAction::toggled, statusBar(), &QWidget::setVisible);
}

// On a first run there is no stored geometry and the 900 by 700 set in the constructor stays.
void CMainFrame::readSettings()
{
    app.RecentFiles().read();
    // The size, place and maximised state of the last run's window.
    const QByteArray geometry = QSettings().value(GeometryKey).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

// Called from closeEvent only once the close is certain, so a cancelled close stores nothing.
void CMainFrame::writeSettings()
{
    QSettings settings; // the recent-file list is written as it changes
    settings.setValue(GeometryKey, saveGeometry());
    // Writes the values out now instead of leaving it to a later moment.
    settings.sync();
}

// The menus in bar order for the present menuId. Edit and Window appear only in the set for an
// area with windows.
QList<QMenu*> CMainFrame::currentMenus() const
{
    if (menuId == IDR_DIBTYPE)
        return {fileMenuDocument, editMenu, viewMenuDocument, windowMenu, helpMenu};
    return {fileMenuNoDocument, viewMenu, helpMenu};
}

// Any child window counts, a globe too. Opening a menu leads here through updateActions, so the
// early return matters: without it the bar would be emptied and refilled under the menu being
// opened.
void CMainFrame::updateMenus()
{
    const int wanted = area->subWindowList().isEmpty() ? IDR_MAINFRAME : IDR_DIBTYPE;
    if (wanted == menuId)
        return;
    menuId = wanted;
    // Takes the menus out of the bar without deleting them; they are added again when the set
    // changes back.
    menuBar()->clear();
    for (QMenu* menu : currentMenus())
        menuBar()->addMenu(menu);
}

// With two entries, actions 0 and 1 are shown and the rest are hidden, as is the placeholder; with
// none, only the placeholder is left. menuText is asked for each index, even past the last entry,
// and has to cope with that.
void CMainFrame::updateRecentFileActions()
{
    const RecentFileList& recent = app.RecentFiles();
    for (int i = 0; i < recentFileActions.size(); ++i) {
        recentFileActions[i]->setVisible(i < recent.entries().size());
        recentFileActions[i]->setText(recent.menuText(i));
    }
    noRecentFileAction->setVisible(recent.entries().isEmpty());
}

// currentSubWindow still names the window when the program itself is not in front, where
// activeSubWindow may not. The cast makes the result null for a globe as well as for an empty
// area.
CChildFrame* CMainFrame::activeChild() const
{
    return qobject_cast<CChildFrame*>(area->currentSubWindow());
}

CTerravoxView* CMainFrame::activeView() const
{
    CChildFrame* child = activeChild();
    return child ? child->View() : nullptr;
}

// The document of the active map window or, failing that, of the active globe. Null with no
// window, and also when the globe's document is already gone, since the globe holds it by
// QPointer; callers have to test for it.
CTerravoxDoc* CMainFrame::activeDocument() const
{
    if (CTerravoxView* view = activeView())
        return view->GetDocument();
    // A globe window shows its document's map.
    QMdiSubWindow* child = area->currentSubWindow();
    auto* globe = child ? qobject_cast<CGlobeView*>(child->widget()) : nullptr;
    return globe ? globe->GetDocument() : nullptr;
}

// A step of 1 goes forward and -1 back, and both wrap at the ends.
void CMainFrame::activateWindowAfter(int step)
{
    // In the order the windows were opened, globes included, round and round.
    const QList<QMdiSubWindow*> windows = area->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty())
        return;
    const qsizetype count = windows.size();
    const qsizetype at = windows.indexOf(area->currentSubWindow());
    // The remainder of a negative number is negative in C++, hence the added count. With three
    // windows, at 0 and step -1: -1 % 3 is -1, plus 3 is 2, the last window. With no current
    // window the first one is taken.
    const qsizetype next = at < 0 ? 0 : ((at + step) % count + count) % count;
    QMdiSubWindow* child = windows[next];
    if (child->isMinimized())
        child->showNormal();
    area->setActiveSubWindow(child);
}

// The one place that decides what is enabled; it may be called at any time after createActions. It
// works from two answers: view is set only for a map window, document also for a globe. With a
// globe in front, Save, Close, Print and the zoom commands are therefore off, while the exports
// can still be on.
void CMainFrame::updateActions()
{
    const bool generating = GenerationMonitor::instance().isGenerating();
    CTerravoxView* view = activeView();
    const bool hasDocument = view != nullptr;
    CTerravoxDoc* document = activeDocument(); // also a globe's
    const bool hasWindows = !area->subWindowList().isEmpty();

    action(ID_FILE_NEW)->setEnabled(!generating);
    action(ID_FILE_OPEN)->setEnabled(!generating);
    action(ID_APP_EXIT)->setEnabled(!generating);
    for (QAction* recent : recentFileActions)
        recent->setEnabled(!generating);
    action(ID_FILE_CLOSE)->setEnabled(hasDocument && !generating);

    for (int id : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_WINDOW_NEW, ID_VIEW_ZOOM_IN,
             ID_VIEW_ZOOM_OUT, ID_VIEW_ACTUAL_SIZE, ID_VIEW_ZOOM_FIT})
        action(id)->setEnabled(hasDocument);
    // These act on the child windows as such, so a globe alone is enough to enable them.
    for (int id : {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_ARRANGE, ID_WINDOW_NEXT, ID_WINDOW_PREV})
        action(id)->setEnabled(hasWindows);
    action(ID_EDIT_COPY)->setEnabled(view && view->CanCopy());
    action(ID_EDIT_PASTE)->setEnabled(view && CTerravoxView::CanPaste());
    for (int id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_NEXT_PANE, ID_PREV_PANE})
        action(id)->setEnabled(false);
    // The globe belongs to the document menus only; without a document the
    // View menu is as it always was.
    action(ID_VIEW_GLOBE)->setVisible(!area->subWindowList().isEmpty());
    // document is null when no window supplies one, so CanShow has to accept null.
    action(ID_VIEW_GLOBE)->setEnabled(CGlobeView::CanShow(document));
    action(ID_FILE_EXPORT_PICTURE)->setEnabled(document && !document->Image().isNull());
    // Unlike the picture export above, which needs only a bitmap, the planet commands also wait
    // until no generation is running.
    action(ID_FILE_EXPORT_PLANET)->setEnabled(document && document->IsPlanet() && !generating);
    action(ID_FILE_OPEN_IN_BROWSER)->setEnabled(document && document->IsPlanet() && !generating);
    updateMenus();
}

// Gives three forms: "Terravox" with no window, "Terravox - [title]" for a maximised child and
// "Terravox - title" otherwise.
QString CMainFrame::caption() const
{
    const QString program = QStringLiteral("Terravox");
    QMdiSubWindow* child = area->activeSubWindow();
    // A window that is just being removed can still be reported as active, so it counts only while
    // the area lists it.
    if (!child || !area->subWindowList().contains(child))
        return program;
    // A maximised child's title keeps its "[*]" placeholder: this window is
    // never modified, so it shows as nothing, and the child, which puts
    // " - [its title]" after the caption unless it is there already, finds it.
    if (child->isMaximized())
        return QStringLiteral("%1 - [%2]").arg(program, child->windowTitle());
    // A map window is named by its document (without the ":2" of a second
    // window); any other window, such as a globe ("grnd.bmp - Globe"), by
    // its own title.
    CTerravoxDoc* document = activeDocument();
    QString title = document && qobject_cast<CChildFrame*>(child) ? document->GetTitle() : child->windowTitle();
    return QStringLiteral("%1 - %2").arg(program, title.remove(QStringLiteral("[*]")));
}

// Setting the title raises a title change, which comes back through changeEvent; settingCaption
// stops that, and the comparison ends the chain when nothing is left to correct.
void CMainFrame::updateCaption()
{
    const QString wanted = caption();
    if (windowTitle() == wanted || settingCaption)
        return;
    settingCaption = true;
    setWindowTitle(wanted);
    settingCaption = false;
}

// The correction is queued, not made at once, so it runs after the code that changed the title has
// finished and cannot be overwritten by the rest of it.
void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // A maximised MDI child writes its own "[title]" into the caption when it
    // is maximised or restored; the caption stays the one this frame wants.
    if (event->type() == QEvent::WindowTitleChange && !settingCaption && area)
        QMetaObject::invokeMethod(this, &CMainFrame::updateCaption, Qt::QueuedConnection);
}

// Only reports the state and shows no message. The slots ask again although updateActions disables
// their commands, because a drop on the window or its close button does not go through an action.
bool CMainFrame::refusedWhileGenerating() const
{
    return GenerationMonitor::instance().isGenerating();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Generation is tested first, so no question about saving appears when the close would be
    // refused anyway. A false from SaveAllModified keeps the window open.
    if (refusedWhileGenerating() || !app.SaveAllModified()) {
        event->ignore();
        return;
    }
    writeSettings();
    event->accept();
}

// Takes any drag that carries URLs; dropEvent sorts out which of them are local files and whether
// they can be opened now.
void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    if (refusedWhileGenerating())
        return;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            app.OpenDocumentFile(localFileOf(url));
    event->acceptProposedAction();
}

void CMainFrame::fileNew()
{
    if (!refusedWhileGenerating())
        app.OnFileNew();
}

void CMainFrame::fileOpen()
{
    if (!refusedWhileGenerating())
        app.OnFileOpen();
}

void CMainFrame::openRecentFile(int index)
{
    if (refusedWhileGenerating())
        return;
    // This is a copy, because remove below changes the list it came from. value gives an empty
    // string for an index past the end, and then nothing is opened.
    const QString path = app.RecentFiles().entries().value(index);
    if (!path.isEmpty() && !app.OpenDocumentFile(path)) {
        // A file that cannot be opened any more leaves the list.
        app.RecentFiles().remove(path);
        updateRecentFileActions();
    }
}

// Acts on the whole document, not just the window in front. If SaveModified returns false,
// everything stays as it was.
void CMainFrame::fileClose()
{
    if (refusedWhileGenerating())
        return;
    if (CTerravoxDoc* document = activeDocument()) {
        // Closing the document closes all its windows, after one question.
        if (!document->SaveModified(this))
            return;
        // The question has been answered; with the flag cleared, the windows closed below belong
        // to a document with nothing left to save.
        document->SetModifiedFlag(false);
        // subWindowList returns its own list, so windows may close during the loop. Globes are
        // passed over by the cast; they close by themselves when their document goes.
        for (QMdiSubWindow* frame : area->subWindowList())
            if (auto* child = qobject_cast<CChildFrame*>(frame); child && child->View()->GetDocument() == document)
                child->close();
    }
}

void CMainFrame::fileSave()
{
    if (CTerravoxDoc* document = activeDocument())
        document->DoFileSave(this);
}

void CMainFrame::fileSaveAs()
{
    if (CTerravoxDoc* document = activeDocument())
        document->DoSave(QString(), this);
}

void CMainFrame::filePrint()
{
    if (CTerravoxView* view = activeView())
        view->OnFilePrint();
}

void CMainFrame::filePrintPreview()
{
    if (CTerravoxView* view = activeView())
        view->OnFilePrintPreview();
}

// The dialog edits the application's printer object in place, so there is nothing to copy back
// afterwards.
void CMainFrame::filePrintSetup()
{
    QPageSetupDialog dialog(&app.Printer(), this);
    dialog.exec();
}

void CMainFrame::editCopy()
{
    if (CTerravoxView* view = activeView())
        view->OnEditCopy();
    updateActions();
}

void CMainFrame::editPaste()
{
    if (CTerravoxView* view = activeView())
        view->OnEditPaste();
    updateActions();
}

// Adds a second window on the same document, not a copy of it.
void CMainFrame::windowNew()
{
    if (CTerravoxDoc* document = activeDocument())
        app.CreateNewFrame(document);
}

// Always shows the active view's zoom, whichever view sent the signal, so a zoom change in a
// background window does not put its own value in the pane.
void CMainFrame::updateZoomPane()
{
    CTerravoxView* view = activeView();
    zoomLabel->setText(view ? CTerravoxView::ZoomText(view->Zoom()) : QString());
    if (view && !view->property("followedByZoomPane").toBool()) {
        // Each view is connected the first time it becomes active and marked, so later activations
        // add no second connection.
        view->setProperty("followedByZoomPane", true);
        connect(view, &CTerravoxView::zoomChanged, this, &CMainFrame::updateZoomPane);
        connect(view, &CTerravoxView::cursorTextChanged, cursorLabel, &QLabel::setText);
    }
    // Otherwise the last position from the map window would stay in the pane beside a globe or an
    // empty area.
    if (!view)
        cursorLabel->clear();
}

// Rebuilds the variable end of the Window menu from nothing; windowList holds exactly what was
// added, the separator included, so that it can all be taken out again.
void CMainFrame::updateWindowList()
{
    for (QAction* entry : windowList) {
        windowMenu->removeAction(entry);
        // Deleting at once would be too early: choosing an entry activates a window, which leads
        // back here while that entry's triggered signal is still being delivered.
        entry->deleteLater();
    }
    windowList.clear();
    const QList<QMdiSubWindow*> windows = area->subWindowList();
    if (windows.isEmpty())
        return;
    windowList.append(windowMenu->addSeparator());
    // Stops at nine so that each entry has a one-digit access key, &1 to &9.
    for (qsizetype i = 0; i < windows.size() && i < 9; ++i) {
        QMdiSubWindow* child = windows[i];
        QString title = child->windowTitle();
        title.remove(QStringLiteral("[*]"));
        // The first window, "grnd.bmp", becomes "&1 grnd.bmp". The title is filled in last, so a
        // "%1" within a file name stays as it is.
        auto* entry = windowMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(title));
        entry->setData(int(AFX_IDM_FIRST_MDICHILD + i));
        entry->setCheckable(true);
        entry->setChecked(child == area->activeSubWindow());
        entry->setStatusTip(tr("Activate this window"));
        connect(entry, &QAction::triggered, this, [this, child] {
            // The captured pointer may belong to a window closed since the list was built, so it
            // is looked up in the present list before it is used.
            if (area->subWindowList().contains(child)) {
                if (child->isMinimized())
                    child->showNormal();
                area->setActiveSubWindow(child);
            }
        });
        windowList.append(entry);
    }
    if (windows.size() > 9) {
        auto* more = windowMenu->addAction(tr("&More Windows..."));
        more->setData(int(ID_WINDOW_MORE));
        connect(more, &QAction::triggered, this, &CMainFrame::moreWindows);
        windowList.append(more);
    }
}

// titles and windows run in parallel, so a position in one is the position in the other.
void CMainFrame::moreWindows()
{
    const QList<QMdiSubWindow*> windows = area->subWindowList();
    QStringList titles;
    for (QMdiSubWindow* child : windows)
        titles.append(child->windowTitle().remove(QStringLiteral("[*]")));
    bool chosen = false;
    const QString title = QInputDialog::getItem(this, tr("Select Window"), tr("Select &window:"), titles,
        static_cast<int>(windows.indexOf(area->activeSubWindow())), false, &chosen);
    const qsizetype index = titles.indexOf(title);
    // getItem returns a title even after Cancel, so the flag decides. The window is looked up
    // again because it may have closed while the dialog was open.
    if (chosen && index >= 0 && area->subWindowList().contains(windows[index])) {
        if (windows[index]->isMinimized())
            windows[index]->showNormal();
        area->setActiveSubWindow(windows[index]);
    }
}

// Lays out the visible, unminimised windows so that each title bar shows, giving map windows the
// size that suits their map. Minimised ones stay where they are.
void CMainFrame::cascadeWindows()
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* child : area->subWindowList())
        if (child->isVisible() && !child->isMinimized())
            windows.append(child);
    if (windows.isEmpty())
        return;
    // Restoring and raising windows can change which one is active, so it is noted here and put
    // back at the end.
    QMdiSubWindow* active = area->activeSubWindow();
    const QSize client = area->viewport()->size();
    // One title bar down and across for each window, but at least 8 pixels.
    const int step = qMax(8, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.first()));
    int place = 0;
    for (QMdiSubWindow* child : windows) {
        // Restored before it is measured, or a window other than a map would report its maximised
        // size.
        if (child->isMaximized())
            child->showNormal();
        const QSize least = child->minimumSizeHint().expandedTo(QSize(120, 80));
        QPoint at(place * step, place * step);
        // Start again at the corner once a window would have no room left.
        if (at.x() + least.width() > client.width() || at.y() + least.height() > client.height()) {
            // With a step of 30, a client area of 400 by 300 and a least size of 120 by 80, place
            // 7 still fits (210 + 80 = 290), but place 8 does not (240 + 80 = 320) and goes to the
            // corner; the next window is then at 30, 30.
            place = 0;
            at = QPoint(0, 0);
        }
        auto* child_ = qobject_cast<CChildFrame*>(child);
        const QSize natural = child_ ? child_->View()->NaturalFrameSize() : child->size();
        const QSize room(client.width() - at.x(), client.height() - at.y());
        // The natural size is cut to the room left, then raised to the least size, itself cut to
        // the room. At 210, 210 in a 400 by 300 area the room is 190 by 90: a natural 600 by 400
        // becomes 190 by 90, and 50 by 50 becomes 120 by 80. Nothing reaches beyond the area.
        child->setGeometry(QRect(at, natural.boundedTo(room).expandedTo(least.boundedTo(room))));
        // Each window goes above the one before, so the earlier title bars stay visible along the
        // steps.
        child->raise();
        ++place;
    }
    if (active)
        area->setActiveSubWindow(active);
}

// x adds up the widths so far: three icons 160 wide stand at 0, 160 and 320. Other windows take no
// place in the row.
void CMainFrame::arrangeIcons()
{
    // Minimised windows go in a row along the bottom of the client area.
    int x = 0;
    for (QMdiSubWindow* frame : area->subWindowList()) {
        if (!frame->isMinimized())
            continue;
        const QSize size = frame->size();
        frame->move(x, area->viewport()->height() - size.height());
        x += size.width();
    }
}

void CMainFrame::about()
{
    CAboutDlg dialog(this);
    dialog.exec();
}

// Goes through close, and so through closeEvent, which asks about unsaved documents and stores the
// geometry just as the window's own close button does.
void CMainFrame::exitApp()
{
    if (!refusedWhileGenerating())
        close();
}
