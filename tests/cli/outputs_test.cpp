// geoweave against GeoweaveTest: the same settings give the same planet and
// the same map pixels; the files open in independent readers.
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/CommandRunner.h"
#include "console/ConsoleRunner.h"
#include "output/ReadBack.h"

namespace {

const std::string Program = GEOWEAVE_COMMAND_BINARY;

TEST(CommandOutputsTest, MapsHoldTheConsoleBitmapsPixels)
{
    // Each row describes one planet twice, in each program's own option syntax, and the two lists
    // must change together: -s7 pairs with --seed 7, -l40 with --land 40. The first row sets only
    // the width, so it also compares the defaults of all other options.
    const struct {
        std::vector<std::string> console;
        std::vector<std::string> command;
    } cases[] = {
        {{"-w64"}, {"--width", "64"}},
        {{"-w96", "-s7", "-z2", "-l40", "-r10", "-t3", "-c0.5", "-i0.5", "-a2"},
            {"--width", "96", "--seed", "7", "--zoom", "2", "--land", "40", "--rivers", "10", "--turns", "3", "--ratio",
                "0.5", "--share-cap", "0.5", "--altitude-shading", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.console.front());
        ScratchFolder folder;
        std::vector<std::string> console = c.console;
        console.push_back("-o");
        ASSERT_EQ(runConsole(console, folder.path()).status, 0);
        std::vector<std::string> command = c.command;
        // The variant must be named because geoweave otherwise makes a world planet, whose
        // settings differ from the console's.
        command.insert(command.end(), {"--variant", "console", "--formats", "png", "--quiet"});
        ASSERT_EQ(runCommand(Program, command, folder.path()).status, 0);
        // Both programs run in the same folder without clashing: the console's bitmaps lie at its
        // top, geoweave's files in planet/.
        const std::pair<const char*, const char*> pairs[]
            = {{"grnd.bmp", "planet/ground.png"}, {"all.bmp", "planet/composite.png"}};
        for (const auto& [bitmap, png] : pairs) {
            const BitmapContents expected = readBitmap((folder.path() / bitmap).string());
            const PngContents got = readPng((folder.path() / png).string());
            // Without this check, two images that both came back with no rows would compare as
            // equal.
            ASSERT_GT(expected.height, 0) << bitmap;
            ASSERT_TRUE(got.ok) << png;
            // Strict equality is demanded here: the same pixels, not similar ones.
            EXPECT_EQ(got.rows, expected.rows) << png;
        }
    }
}

// With no planet options but the console variant both programs make the
// same default planet: the summary line's figures equal planet.json's
// statistics.
// The default variant is the world one, and its heights are metres above
// sea level: planet.json's statistics (the highest peak at --relief, the
// sea level 0, the deepest sea below it), the heightmap's scale in its text
// chunks, and the same scale in both.
TEST(CommandOutputsTest, WorldPlanetsAreInMetres)
{
    for (const char* relief : {"8000", "5000"}) {
        SCOPED_TRACE(relief);
        ScratchFolder folder;
        std::vector<std::string> args = {"--width", "96", "--formats", "json,heightmap", "--quiet"};
        // 8000 is left to the default and 5000 is passed as an option, so the loop tests both the
        // default relief and the setting.
        if (std::string(relief) != "8000")
            args.insert(args.end(), {"--relief", relief});
        const CommandRun run = runCommand(Program, args, folder.path());
        ASSERT_EQ(run.status, 0) << run.err;
        std::ifstream in(folder.path() / "planet/planet.json");
        const nlohmann::json planet = nlohmann::json::parse(in);
        EXPECT_EQ(planet["settings"]["variant"], "world");
        EXPECT_EQ(planet["settings"]["reliefMetres"].get<double>(), std::stod(relief));
        const nlohmann::json& s = planet["statistics"];
        EXPECT_EQ(s["seaLevel"].get<double>(), 0.0);
        // The peak may miss the relief by a thousandth, 8 m at 8000; the deepest sea must lie
        // below a tenth of it, -800 m there.
        EXPECT_NEAR(s["elevationHigh"].get<double>(), std::stod(relief), 1e-3 * std::stod(relief));
        EXPECT_LT(s["elevationLow"].get<double>(), -0.1 * std::stod(relief));
        const PngContents heightmap = readPng((folder.path() / "planet/heightmap.png").string());
        ASSERT_TRUE(heightmap.ok);
        // The text chunks hold decimal text, so these two comparisons allow a few units in the
        // last place of a float; the JSON values below must match exactly.
        EXPECT_FLOAT_EQ(std::stof(heightmap.texts.at("MetresHigh")), s["elevationHigh"].get<float>());
        EXPECT_FLOAT_EQ(std::stof(heightmap.texts.at("MetresLow")), s["elevationLow"].get<float>());
        EXPECT_EQ(planet["files"]["heightmap.png"]["metresLow"], s["elevationLow"]);
    }
}

TEST(CommandOutputsTest, DefaultsGiveTheConsoleDefaultPlanet)
{
    ScratchFolder folder;
    const ConsoleRun console = runConsole({}, folder.path());
    ASSERT_EQ(console.status, 0);
    ASSERT_EQ(runCommand(Program, {"--variant", "console", "--formats", "json", "--quiet"}, folder.path()).status, 0);
    std::ifstream in(folder.path() / "planet/planet.json");
    const nlohmann::json planet = nlohmann::json::parse(in);
    const nlohmann::json& s = planet["statistics"];
    char summary[400];
    // Rebuilds the console's summary character for character, line break included, since it is
    // searched for as plain text. Reading each figure as a float first rounds it to single
    // precision before %f prints six decimals.
    std::snprintf(summary, sizeof summary,
        "Elev(%f,%f), sealevel(%f), waterflowing(%f), rainfall(%f),\ntemp(%f,%f), TileElevDiff(%f)\n",
        static_cast<double>(s["elevationLow"].get<float>()), static_cast<double>(s["elevationHigh"].get<float>()),
        static_cast<double>(s["seaLevel"].get<float>()), static_cast<double>(s["waterFlowing"].get<float>()),
        static_cast<double>(s["rainfall"].get<float>()), static_cast<double>(s["temperatureLow"].get<float>()),
        static_cast<double>(s["temperatureHigh"].get<float>()), static_cast<double>(s["tileElevDiff"].get<float>()));
    EXPECT_NE(console.output.find(summary), std::string::npos) << summary << "\nnot in\n" << console.output;
    EXPECT_EQ(planet["settings"]["width"], 512);
    EXPECT_EQ(planet["settings"]["seed"], 19800518);
}

// Returns what the shell command prints to standard output, or an empty string if the pipe can't
// be opened. The exit status is dropped, so callers add 2>&1 and a failing tool shows up as error
// text in the failed expectation.
std::string capture(const std::string& command)
{
    std::string text;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, got);
        pclose(pipe);
    }
    return text;
}

TEST(CommandOutputsTest, FilesOpenInIndependentReaders)
{
    ScratchFolder folder;
    ASSERT_EQ(runCommand(Program,
                  {"--width", "64", "--turns", "2", "--formats", "png,bmp,heightmap,geotiff", "--quiet"}, folder.path())
                  .status,
        0);
    const std::string planet = (folder.path() / "planet").string();
    const std::string identify = capture("cd '" + planet
        + "' && identify ground.png composite.png heightmap.png "
          "ground.bmp composite.bmp layers.tif 2>&1");
    // A 64-wide map is 32 high, and the composite is two maps wide and three high, hence 128x96.
    for (const char* line : {"ground.png PNG 64x32", "composite.png PNG 128x96", "heightmap.png PNG 64x32",
             "16-bit Grayscale", "ground.bmp BMP3 64x32", "composite.bmp BMP3 128x96", "layers.tif"})
        EXPECT_NE(identify.find(line), std::string::npos) << line << " in\n" << identify;

    const std::string listgeo = capture("listgeo '" + planet + "/layers.tif' 2>&1");
    // Equal semi-major and semi-minor axes make the file's globe a sphere, not an ellipsoid.
    for (const char* key : {"ModelTypeGeographic", "RasterPixelIsArea", "GeogSemiMajorAxisGeoKey (Double,1): 6371000",
             "GeogSemiMinorAxisGeoKey (Double,1): 6371000", "Angular_Degree", "-180"})
        EXPECT_NE(listgeo.find(key), std::string::npos) << key << " in\n" << listgeo;
}

} // namespace
