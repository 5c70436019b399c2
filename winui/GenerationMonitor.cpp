/*
 * Holds one process-wide flag and emits generatingChanged only when its value really changes.
 */
#include "GenerationMonitor.h"

GenerationMonitor& GenerationMonitor::instance()
{
    static GenerationMonitor monitor;
    return monitor;
}

void GenerationMonitor::setGenerating(bool on)
{
    if (generating == on)
        return;
    generating = on;
    emit generatingChanged(on);
}
