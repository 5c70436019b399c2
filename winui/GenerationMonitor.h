#pragma once
// Whether a planet is being generated right now.
//
// Generation runs on the user-interface thread and pumps events so that the
// windows stay alive; while it runs, commands that would start a second
// generation or destroy a document (New, Open, Close, Exit) must not run.
// The main window listens to this monitor to disable them.
#include <QObject>

class GenerationMonitor : public QObject {
    Q_OBJECT

public:
    static GenerationMonitor& instance();
    bool isGenerating() const { return generating; }

    // Marks a generation for the lifetime of the object.
    class Scope {
    public:
        Scope() { GenerationMonitor::instance().setGenerating(true); }
        ~Scope() { GenerationMonitor::instance().setGenerating(false); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

signals:
    void generatingChanged(bool generating);

private:
    void setGenerating(bool on);
    bool generating = false;
};
