// geoweave's options, black-box: refusals with status 2 before any work,
// help and version, the formats and the files they give, the progress bar.
#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/CommandRunner.h"
#include "console/ConsoleRunner.h"

namespace {

// Runs the geoweave binary as a child process in a scratch folder and judges it by exit status,
// both output streams and the files left behind. Tables of cases drive the refusal and format
// tests, with a new folder for each row, so no row sees another's files. The help test instead
// reuses one folder, and takes its further runs from the examples printed in the help text itself.
// Runs meant to succeed get a tiny planet, and folder listings are sorted so that they compare
// directly with literal lists.
const std::string Program = GEOWEAVE_COMMAND_BINARY;

// A tiny planet: enough to make every file, fast.
std::vector<std::string> tiny(std::vector<std::string> more)
{
    // The size options come first and the caller's follow: {"--formats", "png"} becomes --width 32
    // --turns 2 --formats png.
    std::vector<std::string> args = {"--width", "32", "--turns", "2"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Looks one level deep, so a subfolder counts as one name. A folder that doesn't exist throws,
// which fails the test: a caller expecting an empty list also demands that the folder is there.
std::vector<std::string> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The directory iterator promises no order, and callers compare the whole vector.
    std::sort(names.begin(), names.end());
    return names;
}

// Thousands of steps: every point of the map would cost a millisecond.
std::string slowPipeline()
{
    // An affine step with a zero offset leaves the coordinates alone, so only the cost grows. Each
    // step adds 27 characters, about 81,000 in all. Linux caps a single argument at 128 KiB, so
    // there is limited room to raise the count.
    std::string pipeline = "+proj=pipeline +step +proj=moll";
    for (int i = 0; i < 3000; ++i)
        pipeline += " +step +proj=affine +xoff=0";
    return pipeline;
}

TEST(CommandOptionsTest, BadInputIsOneLineNamingTheValueAndStatusTwo)
{
    const struct {
        std::vector<std::string> args;
        const char* named;            // must appear in the message
        const char* absent = nullptr; // must not
    } cases[] = {
        // Whole numbers: the message says what the option takes, limits
        // included, whatever is wrong with the value.
        {{"--width", "0"}, "--width: a width is a whole number from 4 to 2147483647, not 0"},
        {{"--width", "3000000000"}, "--width: a width is a whole number from 4 to 2147483647, not 3000000000"},
        {{"--width", "abc"}, "--width: a width is a whole number from 4 to 2147483647, not \"abc\""},
        {{"--width=1e3"}, "not \"1e3\""},
        {{"--turns", "0"}, "--turns: a number of turns is a whole number from 1 to 2147483647, not 0"},
        {{"--turns", "1.5"}, "not \"1.5\""},
        {{"--seed", "abc"}, "--seed: a seed is a whole number from 0 to 4294967295, not \"abc\""},
        {{"--seed", "4294967296"}, "--seed: a seed is a whole number from 0 to 4294967295, not 4294967296"},
        {{"--seed", "-1"}, "not -1"},
        {{"--seed", "99999999999999999999"}, "not 99999999999999999999"},
        // Decimal numbers: text that is no number is said to be none; a
        // number out of range gets the range, single precision's limit named
        // where that is the limit.
        {{"--land", "abc"}, "--land: \"abc\" is not a number", "range"},
        {{"--land", "12abc"}, "--land: \"12abc\" is not a number"},
        {{"--land", "150"}, "--land: a land percentage is a number from 0 to 100, not 150"},
        {{"--rivers", "-1"}, "--rivers: a river percentage is a number from 0 to 100, not -1"},
        {{"--zoom", "0"}, "--zoom: a zoom is a number greater than 0 and at most 3.4028235e+38, not 0"},
        {{"--zoom", "inf"}, "not inf"},
        {{"--zoom", "1e-50"}, "not 1e-50 (0 in single precision)"},
        {{"--share-cap", "-0.5"}, "--share-cap: a share cap is a number greater than 0"},
        {{"--share-cap", "3.5e38"},
            "--share-cap: a share cap is a number greater than 0 and at most 3.4028235e+38, not 3.5e38"},
        {{"--ratio", "nan"}, "--ratio: \"nan\" is not a number"},
        {{"--altitude-shading", "1e99"},
            "--altitude-shading: an altitude-shading factor is a number from -3.4028235e+38 to 3.4028235e+38, not "
            "1e99"},
        // NaN passes every comparison, so ranges alone let it through.
        {{"--land", "nan"}, "--land: \"nan\" is not a number"},
        {{"--rivers", "nan"}, "--rivers: \"nan\" is not a number"},
        {{"--land", "-inf"}, "--land: a land percentage is a number from 0 to 100, not -inf"},
        {{"--share-cap", "nan"}, "--share-cap: \"nan\" is not a number"},
        {{"--altitude-shading", "inf"}, "--altitude-shading: an altitude-shading factor is a number"},
        {{"--variant", "mobile"}, "--variant: choose world, console or desktop, not \"mobile\""},
        // A mistyped option: a hint where one name is near, none otherwise.
        {{"--widht", "5"}, "unknown option --widht; did you mean --width? (see geoweave --help)"},
        {{"--widht=5"}, "unknown option --widht; did you mean --width?"},
        {{"--land", "30", "--sead", "7"}, "unknown option --sead; did you mean --seed?"},
        {{"--proj", "mollweide"}, "unknown option --proj; did you mean --projection?"},
        {{"--quite"}, "did you mean --quiet?"},
        {{"-w512"}, "unknown option -w512; did you mean --width 512?"},
        {{"-l", "40"}, "unknown option -l; did you mean --land?"},
        {{"--width1024"}, "unknown option --width1024; did you mean --width 1024?"},
        {{"--bogus"}, "unknown option --bogus", "did you mean"},
        {{"--out", "x", "stray"}, "unexpected argument \"stray\""},
        {{"--width"}, "--width: needs a value, a whole number from 4 to 2147483647"},
        {{"--out", "a", "--out", "b"}, "--out: given more than once"},
        // A mistyped projection: the nearest friendly name, PROJ keyword or
        // PROJ projection title.
        {{"--projection", "molweide"}, "\"molweide\": not a known projection (did you mean mollweide?); choose"},
        {{"--projection", "mercator"}, "\"mercator\": not a known projection (did you mean +proj=merc?)"},
        {{"--projection", "robinsen"}, "(did you mean robinson?)"},
        {{"--projection", "sinusoidal"}, "(did you mean +proj=sinu?)"},
        {{"--projection", "+proj=molweide +lon_0=150"}, "did you mean +proj=moll +lon_0=150?"},
        {{"--projection", "+proj=foo"}, "projection \"+proj=foo\": PROJ refuses it", "did you mean"},
        {{"--projection", "+proj=merc +lat_ts=100"}, "PROJ refuses it", "did you mean"},
        {{"--formats", "png,gif"}, "\"gif\" (choose from png, bmp, heightmap, geotiff, geojson, html, json)"},
        {{"--formats", "pnj"}, "unknown format \"pnj\" (did you mean png?; choose from png, bmp, heightmap,"},
        {{"--formats", "json,htm"}, "unknown format \"htm\" (did you mean html?; choose from png, bmp, heightmap,"},
        {{"--formats", "GeoTiff"}, "(did you mean geotiff?; choose from"},
        {{"--formats", ""}, "--formats"},
        // An empty item at either end, or between two commas, alike.
        {{"--formats", "png,"}, "--formats: \"png,\" has an empty name"},
        {{"--formats", ",png"}, "--formats: \",png\" has an empty name"},
        {{"--formats", "png,,json"}, "has an empty name"},
        // An empty value would read as 0 or as the default.
        {{"--ratio", ""}, "--ratio: empty value"},
        {{"--altitude-shading", ""}, "--altitude-shading: empty value"},
        {{"--seed", ""}, "--seed: empty value"},
        {{"--projection", ""}, "--projection: empty value"},
        {{"--out", ""}, "--out: empty value"},
        // Projections PROJ takes whose maps cannot be drawn.
        {{"--projection", "+proj=geocent"}, "projection \"+proj=geocent\": gives an empty map"},
        {{"--projection", "+proj=cart"}, "gives an empty map"},
        {{"--projection", "+proj=moll +lon_0=1e308"}, "gives an empty map"},
        {{"--projection", "+proj=geos +h=35785831"}, "gives an empty map"},
        {{"--projection", "+proj=moll +R=1e308"}, "gives a map of no finite size"},
        {{"--projection", "+proj=s2"}, "gives a degenerate map"},
        {{"--projection", slowPipeline()}, "too slow to compute"},
        {{"--projection", "+proj=utm"}, "--projection: projection \"+proj=utm\": UTM needs +zone=1..60"},
        {{"--projection", "EPSG:4978"}, "\"EPSG:4978\": a geocentric CRS"},
        {{"--bounds", "-30,20,60"}, "--bounds: \"-30,20,60\" is not WEST,SOUTH,EAST,NORTH"},
        {{"--bounds", "0,50,10,40"}, "--bounds: \"0,50,10,40\": SOUTH must be less than NORTH"},
        {{"--bounds", "0,-95,10,40"}, "must lie within -90..90"},
        {{"--bounds", ""}, "--bounds: empty value"},
        {{"--bounds", "170,-10,-170,10", "--projection", "mollweide"},
            "--bounds: projection \"mollweide\": the region 170,-10,-170,10 crosses an edge of the map"},
        {{"--bounds", "170,-10,-170,10", "--projection", "orthographic"},
            "--bounds: projection \"orthographic\": shows no part"},
        // Recorded as text in planet.json, so it must be text; the message
        // shows the stray byte escaped.
        {{"--projection", "+proj=moll +lon_0=\xff"}, "projection \"+proj=moll +lon_0=\\xff\": not UTF-8 text"},
        // A refused value is repeated escaped, so the message stays one line.
        {{"--variant", "a\nb"}, "--variant: choose world, console or desktop, not \"a\\x0ab\""},
        {{"--land", "1\n2"}, "--land: \"1\\x0a2\" is not a number"},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        std::ofstream(folder.path() / "afile") << "in the way";
        const CommandRun run = runCommand(Program, c.args, folder.path());
        SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1].substr(0, 60) : ""));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("geoweave: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        if (c.absent) {
            EXPECT_EQ(run.err.find(c.absent), std::string::npos) << run.err;
        }
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Before any work: no output folder, the file in the way untouched.
        EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"afile"});
    }
}

// Values at their limits are taken, so the limits the messages name are the
// real ones.
TEST(CommandOptionsTest, ValuesAtTheNamedLimitsAreTaken)
{
    ScratchFolder folder;
    for (const std::vector<std::string>& args : {tiny({"--seed", "4294967295", "--land", "100", "--rivers", "0"}),
             tiny({"--seed", "+0", "--share-cap", "3.4028235e+38", "--altitude-shading", "-3.4028235e+38"}),
             tiny({"--ratio", "3.4028235e38", "--land", "0", "--rivers", "100"})}) {
        std::vector<std::string> quiet = args;
        quiet.insert(quiet.end(), {"--formats", "json", "--quiet"});
        const CommandRun run = runCommand(Program, quiet, folder.path());
        EXPECT_EQ(run.status, 0) << quiet[5] << ": " << run.err;
    }
}

// Whatever keeps the files from their folder fails the run (status 1, no
// hint at the options): a folder that cannot be made as much as one that
// cannot be written into.
TEST(CommandOptionsTest, FolderThatCannotBeMadeOrWrittenIsARunFailure)
{
    const struct {
        const char* out;
        const char* message; // the whole of standard error
    } cases[] = {
        {"afile", "geoweave: Output folder \"afile\" is a file, not a folder\n"},
        {"afile/below", "geoweave: Cannot create output folder \"afile/below\": Not a directory\n"},
        {"dang",
            "geoweave: Cannot create output folder \"dang\": it is a symbolic link to \"gone\", which does not "
            "exist\n"},
        {"dang/below",
            "geoweave: Cannot create output folder \"dang/below\": \"dang\" is a symbolic link to \"gone\", which "
            "does not exist\n"},
        // out/planet.json is a folder with a file in it, which no rename replaces.
        {"out", "geoweave: Cannot write \"out/planet.json\": Is a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        ScratchFolder folder;
        std::ofstream(folder.path() / "afile") << "in the way";
        std::filesystem::create_directories(folder.path() / "out/planet.json");
        std::ofstream(folder.path() / "out/planet.json/inside") << "kept";
        std::filesystem::create_directory_symlink("gone", folder.path() / "dang");
        const CommandRun run = runCommand(Program, tiny({"--out", c.out, "--formats", "json"}), folder.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(filesIn(folder.path()), (std::vector<std::string>{"afile", "dang", "out"}));
    }
}

TEST(CommandOptionsTest, HelpWithExamplesAndVersion)
{
    ScratchFolder folder;
    const CommandRun help = runCommand(Program, {"--help"}, folder.path());
    EXPECT_EQ(help.status, 0);
    for (const char* text : {"--seed", "--width", "--zoom", "--land", "--rivers", "--turns", "--ratio", "--share-cap",
             "--altitude-shading", "--variant", "--projection", "--bounds", "--out", "--formats", "--quiet",
             "Examples:", "geoweave --out planet", "Formats (--formats):", "index.html (web page)", "mollweide",
             "equal-earth", "robinson", "winkel-tripel", "orthographic:LAT,LON", "PROJ string",
             "Mercator latitudes -85.0511..85.0511", "0 to 4294967295", "default 19800518"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    // Plain words only: none of the parser's type names and validator labels.
    for (const char* noise : {"INT", "FLOAT", "TEXT", " in [", "POSITIVE", "FINITE", "{console", "=512"})
        EXPECT_EQ(help.out.find(noise), std::string::npos) << noise << " in\n" << help.out;
    // The examples' projections and regions are taken, on a tiny planet.
    std::istringstream lines(help.out);
    int examples = 0;
    for (std::string line; std::getline(lines, line);) {
        // An 80-column terminal shows every line whole.
        EXPECT_LE(line.size(), 80u) << line;
        if (line.rfind("  geoweave ", 0) != 0
            || (line.find("--projection") == std::string::npos && line.find("--bounds") == std::string::npos))
            continue;
        std::vector<std::string> args = tiny({"--formats", "json", "--quiet"});
        for (const char* option : {"--projection ", "--bounds "}) {
            const std::size_t at = line.find(option);
            if (at == std::string::npos)
                continue;
            std::size_t start = at + std::string(option).size();
            const bool quoted = line[start] == '\'';
            start += quoted ? 1 : 0;
            const std::size_t end = line.find(quoted ? '\'' : ' ', start);
            args.push_back(std::string(option, std::string(option).size() - 1));
            args.push_back(line.substr(start, end - start));
        }
        const CommandRun run = runCommand(Program, args, folder.path());
        EXPECT_EQ(run.status, 0) << line << ": " << run.err;
        ++examples;
    }
    EXPECT_GE(examples, 5);
    std::filesystem::remove_all(folder.path() / "planet");
    const CommandRun version = runCommand(Program, {"--version"}, folder.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "geoweave 1.0.0\n");
    EXPECT_TRUE(filesIn(folder.path()).empty());
}

TEST(CommandOptionsTest, FormatsChooseTheFiles)
{
    // File lists must be in sorted order to equal the listing. A format named twice gives its file
    // once, and BMP alone brings both the ground and the composite map.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> files;
    } cases[] = {
        {{},
            {"composite.png", "ground.png", "heightmap.png", "index.html", "layers.tif", "planet.json",
                "rivers.geojson"}},
        {{"--formats", "bmp,json"}, {"composite.bmp", "ground.bmp", "planet.json"}},
        {{"--formats", "heightmap,heightmap"}, {"heightmap.png"}},
        {{"--formats", "geojson", "--variant", "desktop"}, {"rivers.geojson"}},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        const CommandRun run = runCommand(Program, tiny(c.args), folder.path());
        // Labelled by the first file, not the first argument: the default row has no arguments,
        // and front() of an empty vector is undefined.
        SCOPED_TRACE(c.files.front());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(filesIn(folder.path() / "planet"), c.files);
        // Not a terminal: no progress; standard output lists the files.
        EXPECT_EQ(run.err, "");
        // The newline in the search makes the name end its line, while whatever path comes before
        // planet/ is left open.
        for (const std::string& file : c.files)
            EXPECT_NE(run.out.find("planet/" + file + "\n"), std::string::npos) << run.out;
    }
}

TEST(CommandOptionsTest, OutIsCreatedAndQuietPrintsNothing)
{
    ScratchFolder folder;
    // Two missing levels, so the parent folder must be made as well.
    const CommandRun run
        = runCommand(Program, tiny({"--out", "deep/er", "--formats", "json", "--quiet"}), folder.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "deep/er/planet.json"));
}

TEST(CommandOptionsTest, FailureWhileRunningIsStatusOneWithoutFiles)
{
    ScratchFolder folder;
    const CommandRun run
        = runCommand(Program, {"--width", "2000000000", "--zoom", "0.001", "--out", "big"}, folder.path());
    // Status 1, not 2: the width passes the option checks and the run fails later.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("2000000000"), std::string::npos) << run.err;
    // The listing throws for a missing folder, so this expects big to exist and be empty.
    EXPECT_TRUE(filesIn(folder.path() / "big").empty());
}

TEST(CommandOptionsTest, ProgressBarOnATerminalOnly)
{
    ScratchFolder folder;
    const CommandRun shown = runCommandOnTerminal(Program, tiny({"--formats", "png"}), folder.path());
    EXPECT_EQ(shown.status, 0);
    for (const char* text : {"Iterating", "Creating maps", "Writing ground.png", "100%", "elapsed", "left"})
        EXPECT_NE(shown.err.find(text), std::string::npos) << text << " in " << shown.err;
    // The terminal is the same as before, so the empty error stream shows that --quiet alone
    // silences the bar.
    const CommandRun quiet = runCommandOnTerminal(Program, tiny({"--formats", "png", "--quiet"}), folder.path());
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

} // namespace
