#pragma once
// A started Terravox for one test: the application object, its main frame
// shown with an MDI client area of a known size, message boxes recorded.
#include "CMainFrame.h"
#include "CTerravoxApp.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLayout>
#include <QMdiArea>
#include <memory>

namespace testsupport {

// The offscreen platform warns on every top-level window that it has no
// window manager to pass size hints to; that says nothing about the program.
inline void dropOffscreenNoise()
{
    static QtMessageHandler previous = nullptr;
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (!text.contains(QLatin1String("does not support propagateSizeHints")))
            previous(type, context, text);
    });
}

class AppFixture {
public:
    explicit AppFixture(const QStringList& arguments = {}, QSize clientArea = QSize(800, 600))
    {
        dropOffscreenNoise();
        Messages::install();
        app = std::make_unique<CTerravoxApp>();
        started = app->InitInstance(arguments);
        setClientArea(clientArea);
    }
    ~AppFixture()
    {
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CMainFrame* frame() const { return app->MainFrame() ? app->MainFrame() : nullptr; }
    CTerravoxApp& application() { return *app; }

    void setClientArea(QSize size)
    {
        CMainFrame* main = app->MainFrame();
        if (!main)
            return;
        for (int attempt = 0; attempt < 3 && main->mdiArea()->viewport()->size() != size; ++attempt) {
            main->resize(main->size() + size - main->mdiArea()->viewport()->size());
            main->layout()->activate();
            QCoreApplication::processEvents();
        }
    }

    bool started = false;

private:
    std::unique_ptr<CTerravoxApp> app;
};

} // namespace testsupport
