#pragma once
// A one-line progress bar on standard error: the stage, a bar, the percent
// of the whole run, the time taken and an estimate of the time left, redrawn
// in place with a carriage return.
//
// The line always fits the terminal: its width comes from the terminal
// itself (TIOCGWINSZ), else from COLUMNS, else 80, asked again at every
// redraw so a resized window is followed, and the line stops one column
// short of it, so the cursor never reaches the last column and the
// terminal never wraps. The stage has a column of its own (28 wide, up to
// 40 on a wide terminal) and a longer name loses whole words from its end,
// shown by "..."; a word is never cut. On a narrower terminal the bar and
// the stage's column shrink first, then the time texts get shorter (the
// time left is kept longest), then the bar goes.
//
// Example, 80 columns, 1:12 into a run that will take about 1:48:
//   Iterating                    [#########.........]  66%  elapsed 1:12  left 0:37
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
    // Empties the bar's line, so that other text on the same terminal starts
    // at its first column; redraw puts the bar back below that text.
    void clear();
    void redraw();

    // "m:ss" of a number of whole seconds, "h:mm:ss" from an hour on.
    static std::string clock(long long seconds);
    // The stage name in at most room columns: whole, or as many whole words
    // as fit followed by "...", or "..." alone when not even the first word
    // fits (nothing when room is below 3).
    static std::string shortened(const std::string& name, int room);
    // The line for a terminal of this many columns (without the carriage
    // return and the clearing of the line's end).
    static std::string line(
        const std::string& stage, float overall, long long elapsedSeconds, const std::string& left, int columns);

private:
    // The terminal's width in columns.
    int columns() const;
    // The time left, or "--:--" until the rate is steady.
    std::string timeLeft(float overall, double elapsed);

    std::FILE* out;
    std::chrono::steady_clock::time_point start;
    std::string shownMessage;
    int shownPercent = -1;
    long long shownSecond = -1;
    int shownColumns = -1;
    std::string shownText; // the line as last drawn
    bool drawn = false;
    // The rate of progress over the last window (fraction a second), the
    // time (seconds into the run) and fraction the window ended at, and
    // whether the rate has settled.
    double rate = 0.0;
    double rateSince = 0.0;
    float fractionThen = 0.0f;
    bool steady = false;
};
