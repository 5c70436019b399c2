#pragma once
// The MDI main window: the two menu sets (without a document, menu 128; with
// one, menu 129), the tool bar, the status bar with "Ready" and the CAP, NUM
// and SCRL panes, and the commands that are not a view's own.
//
// While a planet is being generated, New, Open, the recent files, Close and
// Exit are disabled and refused, and closing the window is ignored: the
// windows stay in use while it runs, and none of them may start a second
// generation or destroy a window the first one still needs.
#include <QHash>
#include <QList>
#include <QMainWindow>

#include "BrowserPage.h"

class CChildFrame;
class CTerravoxApp;
class CTerravoxDoc;
class CTerravoxView;
class QAction;
class QLabel;
class QMdiArea;
class QMenu;

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    explicit CMainFrame(CTerravoxApp& app);
    ~CMainFrame() override;

    // Builds the menus, the tool bar and the status bar; false on failure.
    bool LoadFrame();

    QMdiArea* mdiArea() const { return area; }
    // The action of a command identifier (see CommandIds.h), null if none.
    QAction* action(int commandId) const { return actions.value(commandId); }
    // IDR_MAINFRAME (128) without a document window, IDR_DIBTYPE (129) with one.
    int currentMenuId() const { return menuId; }
    QList<QMenu*> currentMenus() const;
    QToolBar* toolBar() const { return tools; }
    QList<QLabel*> indicatorPanes() const { return indicators; }
    QLabel* messagePane() const { return readyPane; }
    // The active view's zoom ("100%"); empty without a document window.
    QLabel* zoomPane() const { return zoomLabel; }
    // The longitude, latitude and planet values under the pointer in a planet's map.
    QLabel* cursorPane() const { return cursorLabel; }
    // The Window menu's list of windows: "&1 grnd.bmp" ... "&9 ...", the
    // active one checked, and "&More Windows..." when there are more than nine.
    QList<QAction*> windowListActions() const { return windowList; }

    CChildFrame* activeChild() const;
    CTerravoxView* activeView() const;
    // The document of the active window: its view's, or the one a globe shows.
    CTerravoxDoc* activeDocument() const;

    // "Terravox" without a document window; "Terravox - grnd.bmp" with the
    // active one not maximised ("Terravox - grnd.bmp - Globe" for a globe
    // window); "Terravox - [grnd.bmp:2]" with it maximised
    // (as set: "Terravox - [grnd.bmp:2[*]]", the placeholder showing as nothing).
    QString caption() const;

    // Cascade: every window at its natural size where it fits, each a title
    // bar lower and to the right of the one before.
    void cascadeWindows();

    // What File > Open in Browser hands the page to: the browser of the
    // environment ($BROWSER, or xdg-open) unless a test sets another.
    void setUrlOpener(UrlOpener opener) { urlOpener = std::move(opener); }

public slots:
    void updateActions();
    void updateCaption();
    void updateWindowList();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void readSettings();
    void writeSettings();
    void updateMenus();
    void updateRecentFileActions();
    QAction* addCommand(
        int commandId, const QString& text, const QString& prompt, const QList<QKeySequence>& shortcuts = {});
    bool refusedWhileGenerating() const;

    // Activates the window `step` places after the active one (negative:
    // before) in the order they were opened, wrapping round.
    void activateWindowAfter(int step);
    void fileNew();
    void fileOpen();
    void fileClose();
    void fileSave();
    void fileSaveAs();
    void filePrint();
    void filePrintPreview();
    void filePrintSetup();
    void openRecentFile(int index);
    void editCopy();
    void editPaste();
    void windowNew();
    void moreWindows();
    void updateZoomPane();
    void arrangeIcons();
    void about();
    void exitApp();

    CTerravoxApp& app;
    QMdiArea* area = nullptr;
    QToolBar* tools = nullptr;
    QLabel* readyPane = nullptr;
    QList<QLabel*> indicators;
    QHash<int, QAction*> actions;
    UrlOpener urlOpener = browserOpener();
    QList<QAction*> recentFileActions;
    QAction* noRecentFileAction = nullptr;
    QMenu* fileMenuNoDocument = nullptr;
    QMenu* fileMenuDocument = nullptr;
    QMenu* editMenu = nullptr;
    QMenu* viewMenu = nullptr;
    QMenu* viewMenuDocument = nullptr;
    QLabel* zoomLabel = nullptr;
    QLabel* cursorLabel = nullptr;
    QList<QAction*> windowList;
    QMenu* windowMenu = nullptr;
    QMenu* helpMenu = nullptr;
    int menuId = 0;
    bool settingCaption = false;
};
