// geoweave's options, black-box: refusals with status 2 before any work,
// help and version, the formats and the files they give, the progress bar.
#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/CommandRunner.h"
#include "console/ConsoleRunner.h"

namespace {

const std::string Program = GEOWEAVE_COMMAND_BINARY;

// A tiny planet: enough to make every file, fast.
std::vector<std::string> tiny(std::vector<std::string> more)
{
    std::vector<std::string> args = {"--width", "32", "--turns", "2"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::vector<std::string> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Thousands of steps: every point of the map would cost a millisecond.
std::string slowPipeline()
{
    std::string pipeline = "+proj=pipeline +step +proj=moll";
    for (int i = 0; i < 3000; ++i)
        pipeline += " +step +proj=affine +xoff=0";
    return pipeline;
}

TEST(CommandOptionsTest, BadInputIsOneLineNamingTheValueAndStatusTwo)
{
    const struct {
        std::vector<std::string> args;
        const char* named; // must appear in the message
    } cases[] = {
        {{"--width", "0"}, "--width: Value 0"},
        {{"--width", "abc"}, "abc"},
        {{"--zoom", "0"}, "--zoom: Value 0"},
        {{"--zoom", "inf"}, "inf"},
        {{"--land", "150"}, "150"},
        {{"--rivers", "-1"}, "-1"},
        {{"--turns", "0"}, "--turns: Value 0"},
        {{"--share-cap", "-0.5"}, "-0.5"},
        {{"--ratio", "nan"}, "nan"},
        {{"--altitude-shading", "1e99"}, "1e99"},
        {{"--seed", "4294967296"}, "4294967296"},
        {{"--variant", "mobile"}, "mobile"},
        {{"--projection", "+proj=foo"}, "projection \"+proj=foo\": PROJ refuses it"},
        {{"--projection", "mercator"}, "\"mercator\""},
        {{"--formats", "png,gif"}, "\"gif\" (choose from png, bmp, heightmap, geotiff, geojson, html, json)"},
        {{"--formats", ""}, "--formats"},
        {{"--bogus"}, "--bogus"},
        {{"--out", "afile"}, "\"afile\" is a file"},
        // NaN passes every comparison, so ranges alone let it through.
        {{"--land", "nan"}, "--land: Value nan is not a finite number"},
        {{"--rivers", "nan"}, "--rivers: Value nan is not a finite number"},
        {{"--land", "-inf"}, "--land: Value -inf is not a finite number"},
        {{"--share-cap", "nan"}, "--share-cap: Value nan"},
        {{"--altitude-shading", "inf"}, "--altitude-shading: Value inf is not a finite number"},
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
        {{"--variant", "a\nb"}, "--variant: a\\x0ab not in"},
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
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Before any work: no output folder, the file in the way untouched.
        EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"afile"});
    }
}

TEST(CommandOptionsTest, HelpWithExamplesAndVersion)
{
    ScratchFolder folder;
    const CommandRun help = runCommand(Program, {"--help"}, folder.path());
    EXPECT_EQ(help.status, 0);
    for (const char* text :
        {"--seed", "--width", "--zoom", "--land", "--rivers", "--turns", "--ratio", "--share-cap", "--altitude-shading",
            "--variant", "--projection", "--bounds", "--out", "--formats", "--quiet",
            "Examples:", "geoweave --out planet", "html      index.html (web page)", "mollweide", "equal-earth",
            "robinson", "winkel-tripel", "orthographic:LAT,LON", "PROJ string", "Mercator latitudes -85.0511..85.0511"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    // The examples' projections and regions are taken, on a tiny planet.
    std::istringstream lines(help.out);
    int examples = 0;
    for (std::string line; std::getline(lines, line);) {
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
        SCOPED_TRACE(c.files.front());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(filesIn(folder.path() / "planet"), c.files);
        // Not a terminal: no progress; standard output lists the files.
        EXPECT_EQ(run.err, "");
        for (const std::string& file : c.files)
            EXPECT_NE(run.out.find("planet/" + file + "\n"), std::string::npos) << run.out;
    }
}

TEST(CommandOptionsTest, OutIsCreatedAndQuietPrintsNothing)
{
    ScratchFolder folder;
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
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("2000000000"), std::string::npos) << run.err;
    EXPECT_TRUE(filesIn(folder.path() / "big").empty());
}

TEST(CommandOptionsTest, ProgressBarOnATerminalOnly)
{
    ScratchFolder folder;
    const CommandRun shown = runCommandOnTerminal(Program, tiny({"--formats", "png"}), folder.path());
    EXPECT_EQ(shown.status, 0);
    for (const char* text : {"Iterating", "Creating maps", "Writing ground.png", "100%", "elapsed", "left"})
        EXPECT_NE(shown.err.find(text), std::string::npos) << text << " in " << shown.err;
    const CommandRun quiet = runCommandOnTerminal(Program, tiny({"--formats", "png", "--quiet"}), folder.path());
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

} // namespace
