#pragma once
// The About box: icon, title line, the program's version ("Version 1.00"),
// authorship and contact lines, and OK.
#include <QDialog>
#include <QString>

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // "Version %d.%02d" of the program's version number; empty when the build
    // carries none.
    static QString versionText();
};
