#pragma once
// Command identifiers of the menus, the tool bar and the accelerators. Every
// QAction of the main frame carries its identifier in QAction::data().
enum CommandId : int {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FILE1 = 57616, // File2 to File4 follow
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_WINDOW_NEW = 57648,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE_HORZ = 57651,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    // The program's own commands.
    ID_VIEW_ZOOM_IN = 32771,
    ID_VIEW_ZOOM_OUT = 32772,
    ID_VIEW_ACTUAL_SIZE = 32773,
    ID_VIEW_ZOOM_FIT = 32774,
    // The MDI child system commands: the next and the previous window.
    ID_WINDOW_NEXT = 61504,
    ID_WINDOW_PREV = 61520,
    // Window menu: the open windows (1 to 9), then "More Windows...".
    AFX_IDM_FIRST_MDICHILD = 65280,
    ID_WINDOW_MORE = 65289,
    ID_VIEW_GLOBE = 32775,
    ID_FILE_EXPORT_PICTURE = 32776,
    ID_FILE_EXPORT_PLANET = 32777,
    ID_FILE_OPEN_IN_BROWSER = 32778,
};

// Menu resources: the menu set without a document and with one.
enum MenuId : int { IDR_MAINFRAME = 128, IDR_DIBTYPE = 129 };

// The About box's version line.
constexpr int IDC_VERSION = 1000;
