// geoweave's progress bar on terminals of several widths: every redraw fits
// on one line (the terminal never wraps it into a new one), and a stage name
// that does not fit loses whole words, never part of one.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommandRunner.h"
#include "console/ConsoleRunner.h"

namespace {

const std::string Program = GEOWEAVE_COMMAND_BINARY;
const std::vector<std::string> SmallRun = {"--width", "128", "--turns", "3", "--formats", "png,json"};

// The bar's redraws as the terminal shows them: the texts between carriage
// returns and newlines, without the escape that clears the line's end.
std::vector<std::string> redrawsOf(std::string err)
{
    const std::string clear = "\033[K";
    for (std::size_t at; (at = err.find(clear)) != std::string::npos;)
        err.erase(at, clear.size());
    std::vector<std::string> redraws;
    std::string current;
    for (const char c : err) {
        if (c == '\r' || c == '\n') {
            if (!current.empty())
                redraws.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        redraws.push_back(current);
    return redraws;
}

// The stage name of a redraw: what stands before the bar, without the
// padding.
std::string stageOf(const std::string& redraw)
{
    std::string name = redraw.substr(0, redraw.find(" ["));
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

// The stage names in full, from a terminal wide enough for all of them,
// and "Writing <file>" for every file (files written at once may pass
// without a redraw of their own).
const std::set<std::string>& fullStageNames()
{
    static const std::set<std::string> names = [] {
        ScratchFolder folder;
        const CommandRun run = runCommandOnTerminal(Program, SmallRun, folder.path(), {200, nullptr});
        std::set<std::string> found;
        for (const std::string& redraw : redrawsOf(run.err))
            found.insert(stageOf(redraw));
        for (const auto& file : std::filesystem::directory_iterator(folder.path() / "planet"))
            found.insert("Writing " + file.path().filename().string());
        return found;
    }();
    return names;
}

// Whole, or whole words and "...".
bool isWholeWords(const std::string& shown)
{
    const std::set<std::string>& names = fullStageNames();
    if (names.count(shown))
        return true;
    const std::string ellipsis = "...";
    if (shown.size() < ellipsis.size() || shown.compare(shown.size() - 3, 3, ellipsis) != 0)
        return false;
    const std::string words = shown.substr(0, shown.size() - 3);
    return std::any_of(names.begin(), names.end(), [&words](const std::string& name) {
        return words.empty()
            || (name.size() > words.size() && name.compare(0, words.size(), words) == 0 && name[words.size()] == ' ');
    });
}

struct TerminalCase {
    const char* name;
    TerminalSize size;
    int width; // the columns the bar must keep within
    bool hasBar;
};

class ProgressBarTest : public ::testing::TestWithParam<TerminalCase> { };

TEST_P(ProgressBarTest, FitsTheTerminalAndCutsNoWord)
{
    const TerminalCase& c = GetParam();
    ASSERT_TRUE(fullStageNames().count("Prestoring neighbors and move fractions"));
    ScratchFolder folder;
    const CommandRun run = runCommandOnTerminal(Program, SmallRun, folder.path(), c.size);
    ASSERT_EQ(run.status, 0) << run.err;
    // One line in all: redraws return to its start, and only the end of the
    // run starts a new one.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const std::vector<std::string> redraws = redrawsOf(run.err);
    ASSERT_GT(redraws.size(), 5u);
    for (const std::string& redraw : redraws) {
        EXPECT_LT(static_cast<int>(redraw.size()), c.width) << '"' << redraw << '"';
        if (c.hasBar) {
            EXPECT_NE(redraw.find(" ["), std::string::npos) << '"' << redraw << '"';
        }
        const std::string stage = c.hasBar ? stageOf(redraw) : redraw.substr(0, redraw.rfind(' '));
        EXPECT_TRUE(isWholeWords(stageOf(stage))) << '"' << redraw << '"';
        // At the end no time is left, whatever the estimate before.
        if (redraw.find("100%") != std::string::npos) {
            EXPECT_EQ(redraw.find("--:--"), std::string::npos) << '"' << redraw << '"';
        }
    }
    EXPECT_NE(redraws.back().find("100%"), std::string::npos) << redraws.back();
}

INSTANTIATE_TEST_SUITE_P(Table, ProgressBarTest,
    ::testing::Values(TerminalCase{"Columns80", {80, nullptr}, 80, true},
        TerminalCase{"Columns40", {40, nullptr}, 40, true},
        TerminalCase{"TerminalBeforeColumnsVariable", {60, "30"}, 60, true},
        TerminalCase{"ColumnsVariable50", {0, "50"}, 50, true}, TerminalCase{"NoSizeAtAll", {0, nullptr}, 80, true},
        TerminalCase{"TooNarrowForABar", {20, nullptr}, 20, false}),
    [](const ::testing::TestParamInfo<TerminalCase>& param) { return std::string(param.param.name); });

// The screen a terminal of this width shows after the text: carriage
// returns go back to the first column, "\033[K" clears to the line's end, a
// line longer than the width wraps.
std::vector<std::string> screenOf(const std::string& text, int width)
{
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (text.compare(i, 3, "\033[K") == 0) {
            lines.back().resize(std::min(lines.back().size(), column));
            i += 2;
        } else if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            if (column == static_cast<std::size_t>(width)) {
                lines.emplace_back();
                column = 0;
            }
            std::string& line = lines.back();
            if (line.size() <= column)
                line.resize(column + 1, ' ');
            line[column++] = c;
        }
    }
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

// With the list of files on the same terminal, each path has a line of its
// own, never glued to the bar, and the bar is drawn again below the list.
TEST(ProgressBarTest, FileListGetsLinesOfItsOwn)
{
    for (const int width : {80, 20}) {
        SCOPED_TRACE(width);
        ScratchFolder folder;
        TerminalSize size{width, nullptr, true};
        const CommandRun run = runCommandOnTerminal(Program, SmallRun, folder.path(), size);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> screen = screenOf(run.err, width);
        const std::vector<std::string> listed = {"planet/ground.png", "planet/composite.png", "planet/planet.json"};
        ASSERT_EQ(screen.size(), listed.size() + 1) << ::testing::PrintToString(screen);
        EXPECT_EQ(std::vector<std::string>(screen.begin(), screen.end() - 1), listed);
        EXPECT_NE(screen.back().find("100%"), std::string::npos) << screen.back();
        EXPECT_LT(static_cast<int>(screen.back().size()), width) << screen.back();
    }
}

} // namespace
