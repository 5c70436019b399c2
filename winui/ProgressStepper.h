#pragma once
// Turns a long job's (stage, fraction) reports into progress-window steps.
//
// A new stage text clears the window, shows "<stage>..." and restarts the
// bar from 0; the bar then advances one step per whole percent of the
// stage's fraction, and a fraction that falls back moves nothing. Example:
// "Iterating" at 0.08 after "Setting up iterations" clears the bar and steps
// it 8 times; a later 0.0809 steps nothing more, 0.17 steps 9 more.
#include <QPointer>
#include <QString>

class CProgressWindow;

class ProgressStepper {
public:
    explicit ProgressStepper(CProgressWindow* window);

    // Shows one report; true when the window changed. Nothing happens once
    // the window is gone.
    bool show(const QString& stage, float fraction);

    // The whole percent of a fraction, truncated toward zero (0.059 is 5).
    static int percentOf(float fraction) { return static_cast<int>(fraction * 100); }

private:
    QPointer<CProgressWindow> window;
    QString lastStage;
    bool started = false; // a stage has been shown
    int lastPercent = 0;  // 0..100 of the current stage
};
