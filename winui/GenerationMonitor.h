#pragma once
// Whether a long job of the run service (File New's generation, Export
// Planet) is running right now.
//
// The job runs off the user-interface thread while the windows stay in use
// (RunTask.h); meanwhile commands that would start a second job or destroy a
// document (New, Open, Close, Exit, Export Planet) must not run. The main
// window listens to this monitor to disable them.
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
