#pragma once
// The MDI child window around one view. It is titled after its document and
// refuses to close while a planet is being generated (the windows stay in use
// meanwhile, and the document it will open must not lose its window) or when
// the user cancels saving the document's last view.
#include <QMdiSubWindow>

class CTerravoxView;

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT

public:
    explicit CChildFrame(CTerravoxView* view, QWidget* parent = nullptr);
    ~CChildFrame() override;
    CTerravoxView* View() const { return view; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updateTitle();
    CTerravoxView* view;
};
