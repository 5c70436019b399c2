/*
 * Compares each report with the last stage and percent shown, and passes on only the difference.
 */
#include "ProgressStepper.h"

#include "CProgressWindow.h"

ProgressStepper::ProgressStepper(CProgressWindow* shownOn)
    : window(shownOn)
{
}

bool ProgressStepper::show(const QString& stage, float fraction)
{
    if (!window)
        return false;
    bool changed = false;
    // Without started, a first stage with an empty name would equal the empty lastStage and not be
    // shown.
    if (!started || stage != lastStage) {
        window->clear();
        window->setText(stage + QStringLiteral("..."));
        lastStage = stage;
        started = true;
        lastPercent = 0;
        changed = true;
    }
    const int percent = percentOf(fraction);
    if (percent > lastPercent) {
        for (int steps = percent - lastPercent; steps > 0; --steps)
            window->stepIt();
        lastPercent = percent;
        changed = true;
    }
    return changed;
}
