#pragma once
// A one-line progress bar on standard error: the stage, a bar, the percent
// of the whole run, the time taken and an estimate of the time left, redrawn
// in place with a carriage return.
#include <chrono>
#include <cstdio>
#include <string>

#include "PlanetRun.h"

class ProgressBar {
public:
    explicit ProgressBar(std::FILE* terminal);
    // Draws the report when the stage, the percent or the second has changed.
    void show(const RunProgress& report);
    // Ends the line the bar is on, if one was drawn.
    void finish();

    // "m:ss" of a number of whole seconds, "h:mm:ss" from an hour on.
    static std::string clock(long long seconds);

private:
    std::FILE* out;
    std::chrono::steady_clock::time_point start;
    std::string shownMessage;
    int shownPercent = -1;
    long long shownSecond = -1;
    bool drawn = false;
};
