// The time left is the fraction still to go at the recent rate: 30 % done,
// 7 % a second over the last second, gives 0.7 / 0.07 = 10 s left. The rate
// is measured over each second or so of the run rather than since its
// start, because the stages run at rates unlike each other: the neighbours
// and the fractal passes take a larger share of the time than of the
// fraction, so an average since the start overestimates the climate turns'
// time several times over. The estimate is shown once the rate is steady:
// at least 10 % done, at least 2 s taken, and the last two rates agree
// within 25 %. From then on it is shown at every redraw, "--:--" while no
// progress is made. At 100 % no time is left: "0:00".
#include "ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int DefaultColumns = 80;
constexpr int NameColumnsWide = 28; // the stage's column, when the room allows, so the bar stays put
constexpr int NameColumnsMost = 40;
constexpr int BarMost = 30;
constexpr int BarLeast = 5;
constexpr int NameColumnsLeast = 12;
constexpr float SteadyFrom = 0.1f;
constexpr double SteadyAfterSeconds = 2.0;
constexpr double SteadyAgreement = 0.25;
constexpr double RateWindowSeconds = 1.0;
const std::string Ellipsis = "...";

} // namespace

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

std::string ProgressBar::shortened(const std::string& name, int room)
{
    if (room <= 0)
        return {};
    if (static_cast<int>(name.size()) <= room)
        return name;
    const int ellipsis = static_cast<int>(Ellipsis.size());
    if (room < ellipsis)
        return {};
    // The last space at or before the room left for words: the words
    // before it fit whole.
    std::size_t end = name.rfind(' ', static_cast<std::size_t>(room - ellipsis));
    while (end != std::string::npos && end > 0 && name[end - 1] == ' ')
        --end;
    if (end == std::string::npos || end == 0)
        return Ellipsis;
    return name.substr(0, end) + Ellipsis;
}

std::string ProgressBar::line(
    const std::string& stage, float overall, long long elapsedSeconds, const std::string& left, int columns)
{
    const int room = columns - 1; // the last column stays empty: writing there wraps on some terminals
    if (room <= 0)
        return {};
    const float done = std::clamp(overall, 0.0f, 1.0f);
    char percent[16];
    std::snprintf(percent, sizeof percent, " %3d%%", static_cast<int>(done * 100.0f));
    const std::string elapsed = clock(elapsedSeconds);
    // As wide as "--:--", so that the bar keeps its length when the
    // estimate appears.
    std::string leftText = left;
    if (leftText.size() < 5)
        leftText.insert(0, 5 - leftText.size(), ' ');
    // The tail from the longest to the shortest; the first that leaves room
    // for the least bar and a name of a word or two is taken.
    const std::string tails[] = {
        std::string(percent) + "  elapsed " + elapsed + "  left " + leftText,
        std::string(percent) + " " + elapsed + " left " + leftText,
        std::string(percent) + " left " + leftText,
        std::string(percent),
    };
    for (const std::string& tail : tails) {
        const int nameRoom = room - static_cast<int>(tail.size()) - (BarLeast + 3); // " [" and "]"
        if (nameRoom < NameColumnsLeast)
            continue;
        const int column = std::min({nameRoom, NameColumnsMost,
            std::max(NameColumnsWide, room - static_cast<int>(tail.size()) - (BarMost + 3))});
        std::string name = shortened(stage, column);
        name.resize(static_cast<std::size_t>(column), ' ');
        const int barWidth = std::clamp(room - static_cast<int>(tail.size()) - 3 - column, BarLeast, BarMost);
        std::string bar(static_cast<std::size_t>(done * static_cast<float>(barWidth)), '#');
        bar.resize(static_cast<std::size_t>(barWidth), '.');
        return name + " [" + bar + "]" + tail;
    }
    // Too narrow for a bar: what fits of the name, then the percent; below
    // that, nothing.
    const std::string tail = percent;
    if (room < static_cast<int>(tail.size()))
        return {};
    return shortened(stage, room - static_cast<int>(tail.size())) + tail;
}

int ProgressBar::columns() const
{
    winsize size{};
    if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    if (const char* variable = std::getenv("COLUMNS")) {
        char* end = nullptr;
        const long value = std::strtol(variable, &end, 10);
        if (end != variable && *end == '\0' && value > 0 && value <= 10000)
            return static_cast<int>(value);
    }
    return DefaultColumns;
}

std::string ProgressBar::timeLeft(float overall, double elapsed)
{
    if (overall >= 1.0f)
        return clock(0); // the end is known, however unsteady the rate was
    if (elapsed >= rateSince + RateWindowSeconds) {
        const double latest = (overall - fractionThen) / (elapsed - rateSince);
        if (!steady && overall >= SteadyFrom && elapsed >= SteadyAfterSeconds && rate > 0.0)
            steady = std::fabs(latest - rate) <= SteadyAgreement * rate;
        rate = latest;
        rateSince = elapsed;
        fractionThen = overall;
    }
    if (!steady || !(rate > 0.0))
        return "--:--";
    return clock(static_cast<long long>((1.0 - overall) / rate + 0.5));
}

void ProgressBar::show(const RunProgress& report)
{
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int percent = static_cast<int>(report.overall * 100.0f);
    const auto second = static_cast<long long>(elapsed);
    const int width = columns();
    if (report.message == shownMessage && percent == shownPercent && second == shownSecond && width == shownColumns)
        return;
    shownMessage = report.message;
    shownPercent = percent;
    shownSecond = second;
    shownColumns = width;

    shownText = line(report.message, report.overall, second, timeLeft(report.overall, elapsed), width);
    redraw();
}

void ProgressBar::redraw()
{
    if (shownPercent < 0)
        return; // nothing was ever shown
    // "\033[K" clears what a longer earlier line left behind.
    std::fprintf(out, "\r%s\033[K", shownText.c_str());
    std::fflush(out);
    drawn = true;
}

void ProgressBar::clear()
{
    if (!drawn)
        return;
    std::fputs("\r\033[K", out);
    std::fflush(out);
    drawn = false;
}

void ProgressBar::finish()
{
    if (drawn)
        std::fputc('\n', out);
    drawn = false;
}
