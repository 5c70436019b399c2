// The time left is the time taken so far scaled by the fraction still to go,
// shown once 1 % of the run is done (before that it would be noise).
// Example: 30 % after 12 s gives 12 * 0.7 / 0.3 = 28 s left.
#include "ProgressBar.h"

ProgressBar::ProgressBar(std::FILE* terminal)
    : out(terminal)
    , start(std::chrono::steady_clock::now())
{
}

std::string ProgressBar::clock(long long seconds)
{
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

void ProgressBar::show(const RunProgress& report)
{
    constexpr int BarWidth = 30;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int percent = static_cast<int>(report.overall * 100.0f);
    const auto second = static_cast<long long>(elapsed);
    if (report.message == shownMessage && percent == shownPercent && second == shownSecond)
        return;
    shownMessage = report.message;
    shownPercent = percent;
    shownSecond = second;

    const int filled = static_cast<int>(report.overall * BarWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(BarWidth, '.');
    std::string left = "--:--";
    if (report.overall >= 0.01f)
        left = clock(static_cast<long long>(elapsed * (1.0 - report.overall) / report.overall + 0.5));
    // "\033[K" clears what a longer earlier line left behind.
    std::fprintf(out, "\r%-28.28s [%s] %3d%%  elapsed %s  left %s\033[K", report.message, bar.c_str(), percent,
        clock(second).c_str(), left.c_str());
    std::fflush(out);
    drawn = true;
}

void ProgressBar::finish()
{
    if (drawn)
        std::fputc('\n', out);
    drawn = false;
}
