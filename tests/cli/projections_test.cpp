// geoweave's projections, black-box: the colour maps take the projection's
// shape and are transparent off the map, BMP black there, planet.json names
// the projection; the rivers' GeoJSON points lie on the ground map's river
// pixels.
#include <algorithm>
#include <cmath>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/CommandRunner.h"
#include "console/ConsoleRunner.h"
#include "output/ReadBack.h"

namespace {

const std::string Program = GEOWEAVE_COMMAND_BINARY;
constexpr int W = 64;

int alphaAt(const PngContents& png, int x, int row)
{
    return png.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(4 * x + 3)];
}

TEST(CommandProjectionsTest, MapsTakeTheShapeAndAreTransparentOffTheMap)
{
    const struct {
        const char* projection;
        double aspect; // height / width of the projection's extent
        const char* definition;
    } cases[] = {
        {"mollweide", 0.5, "+proj=moll +R=1"},
        {"robinson", 0.5075, "+proj=robin +R=1"},
        {"orthographic:30,-40", 1.0, "+proj=ortho +lat_0=30 +lon_0=-40 +R=1"},
        {"+proj=eqearth +lon_0=150", 0.4875, "+proj=eqearth +lon_0=150 +R=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.projection);
        ScratchFolder folder;
        const CommandRun run = runCommand(Program,
            {"--width", std::to_string(W), "--turns", "2", "--projection", c.projection, "--formats", "png,bmp,json",
                "--quiet"},
            folder.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const PngContents ground = readPng((folder.path() / "planet/ground.png").string());
        const PngContents composite = readPng((folder.path() / "planet/composite.png").string());
        ASSERT_TRUE(ground.ok && composite.ok);
        const int h = ground.height;
        EXPECT_EQ(ground.width, W);
        EXPECT_LE(std::fabs(h - W * c.aspect), 1.0) << h;
        EXPECT_EQ(composite.width, 2 * W);
        EXPECT_EQ(composite.height, 3 * h);
        for (const PngContents* png : {&ground, &composite}) {
            EXPECT_EQ(png->channels, 4);
            EXPECT_EQ(png->bitDepth, 8);
        }
        // Every corner lies off these maps, the centre on them; the
        // composite's panels each share the map's coverage.
        for (const auto& [x, row] : {std::pair{0, 0}, {W - 1, 0}, {0, h - 1}, {W - 1, h - 1}}) {
            EXPECT_EQ(alphaAt(ground, x, row), 0) << x << "," << row;
            EXPECT_EQ(alphaAt(composite, x + W, row + h), 0) << x << "," << row;
        }
        EXPECT_EQ(alphaAt(ground, W / 2, h / 2), 255);
        EXPECT_EQ(alphaAt(composite, W + W / 2, 2 * h + h / 2), 255);

        // The same picture in BMP, black where the PNG is transparent.
        const BitmapContents bitmap = readBitmap((folder.path() / "planet/ground.bmp").string());
        ASSERT_EQ(bitmap.height, h);
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < W; ++x) {
                const auto* png = &ground.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(4 * x)];
                const auto* bmp = &bitmap.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(3 * x)];
                if (png[3] == 0)
                    ASSERT_TRUE(bmp[0] == 0 && bmp[1] == 0 && bmp[2] == 0) << x << "," << row;
                else
                    ASSERT_TRUE(std::equal(bmp, bmp + 3, png)) << x << "," << row;
            }

        std::ifstream in(folder.path() / "planet/planet.json");
        const nlohmann::json planet = nlohmann::json::parse(in);
        EXPECT_EQ(planet["settings"]["projection"]["name"], c.projection);
        EXPECT_EQ(planet["settings"]["projection"]["definition"], c.definition);
        // The data files stay on the longitude/latitude lattice, W x W/2.
        EXPECT_EQ(planet["settings"]["height"], W / 2);
    }
}

// A map's format follows its projection, never its pixels: a projection
// that leaves no pixel off the planet still gives RGBA, every pixel opaque,
// and only the built-in equirectangular map gives RGB.
TEST(CommandProjectionsTest, ColourFormatFollowsTheProjectionNotThePixels)
{
    const struct {
        const char* projection;
        int channels;
        const char* format;
    } cases[] = {
        {"+proj=eqc", 4, "PNG, 8-bit RGBA, transparent off the map"},
        {"equirectangular", 3, "PNG, 8-bit RGB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.projection);
        ScratchFolder folder;
        const CommandRun run = runCommand(Program,
            {"--width", std::to_string(W), "--turns", "1", "--projection", c.projection, "--formats", "png,json",
                "--quiet"},
            folder.path());
        ASSERT_EQ(run.status, 0) << run.err;
        std::ifstream in(folder.path() / "planet/planet.json");
        const nlohmann::json planet = nlohmann::json::parse(in);
        for (const char* file : {"ground.png", "composite.png"}) {
            const PngContents png = readPng((folder.path() / "planet" / file).string());
            ASSERT_TRUE(png.ok) << file;
            EXPECT_EQ(png.channels, c.channels) << file;
            EXPECT_EQ(planet["files"][file]["format"], c.format) << file;
            if (c.channels == 4) {
                for (const auto& row : png.rows)
                    for (std::size_t x = 3; x < row.size(); x += 4)
                        ASSERT_EQ(row[x], 255) << file;
            }
        }
    }
}

// A world map with any central meridian is W x W/2 with its opaque columns
// mirrored (the help's and README's examples among them); a region is
// drawn at the requested width; a CRS code is its projection; planet.json
// records what was asked, the PROJ string used and the region shown.
TEST(CommandProjectionsTest, CentralMeridiansRegionsAndCrsCodes)
{
    const struct {
        std::vector<std::string> args;
        int height;   // of ground.png at width W
        int channels; // 4: drawn through a projection
        const char* definition;
        const char* region; // planet.json's settings.projection.region
    } cases[] = {
        {{"--projection", "+proj=moll +lon_0=150"}, W / 2, 4, "+proj=moll +lon_0=150 +R=1", R"({"source":"whole"})"},
        {{"--projection", "+proj=moll +lon_0=-100"}, W / 2, 4, "+proj=moll +lon_0=-100 +R=1", R"({"source":"whole"})"},
        {{"--bounds", "170,-10,-170,10"}, W, 4, "equirectangular",
            R"({"source":"bounds","bounds":[170.0,-10.0,-170.0,10.0]})"},
        {{"--projection", "+proj=stere +lat_0=-90", "--bounds", "-180,-90,180,-60"}, W, 4,
            "+proj=stere +lat_0=-90 +R=1", R"({"source":"bounds","bounds":[-180.0,-90.0,180.0,-60.0]})"},
        {{"--projection", "EPSG:3857"}, W, 4, "+proj=merc +lat_ts=0 +lon_0=0 +k=1 +R=1",
            R"({"source":"default","bounds":[-180.0,-85.0511287798066,180.0,85.0511287798066],)"
            R"("rule":"Mercator: latitudes -85.0511..85.0511, as web maps show it"})"},
        {{"--projection", "ESRI:54009"}, W / 2, 4, "+proj=moll +lon_0=0 +R=1", R"({"source":"whole"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        ScratchFolder folder;
        std::vector<std::string> args
            = {"--width", std::to_string(W), "--turns", "2", "--formats", "png,json", "--quiet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandRun run = runCommand(Program, args, folder.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const PngContents ground = readPng((folder.path() / "planet/ground.png").string());
        ASSERT_TRUE(ground.ok);
        EXPECT_EQ(ground.width, W);
        EXPECT_EQ(ground.height, c.height);
        EXPECT_EQ(ground.channels, c.channels);
        if (c.channels == 4 && c.height == W / 2) {
            for (int row = 0; row < ground.height; ++row) {
                int first = W;
                int last = -1;
                for (int x = 0; x < W; ++x)
                    if (alphaAt(ground, x, row) != 0) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
                EXPECT_LE(std::abs(first - (W - 1 - last)), 1) << "row " << row;
            }
        }
        std::ifstream in(folder.path() / "planet/planet.json");
        const nlohmann::json planet = nlohmann::json::parse(in);
        const nlohmann::json& projection = planet["settings"]["projection"];
        EXPECT_EQ(projection["name"], c.args.size() > 2 || c.args[0] == "--projection" ? c.args[1] : "equirectangular");
        EXPECT_EQ(projection["definition"], c.definition);
        EXPECT_EQ(projection["region"], nlohmann::json::parse(c.region));
    }
}

int roundHalfAway(double value)
{
    return static_cast<int>(value < 0.0 ? std::ceil(value - 0.5) : std::floor(value + 0.5));
}

// The strongest rivers are drawn nearly opaque in river blue (51, 51, 204):
// at the pixel where each of their last river points falls (column
// round(W lonFraction), row round(H latFraction) from the bottom, the map's
// own rule), blue must stand well above red and green. The last two river
// points of a river (the two points before its end) carry its largest flows, and the lines on either side of each are
// drawn with one of them. Points beyond 60 degrees of latitude are passed over: on ice the river mask lowers the
// opacity to a fifth.
TEST(CommandProjectionsTest, RiverPointsFallOnTheirPixels)
{
    ScratchFolder folder;
    const int width = 256;
    const int height = width / 2;
    const CommandRun run = runCommand(Program,
        {"--width", std::to_string(width), "--rivers", "20", "--formats", "png,geojson", "--quiet"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const PngContents ground = readPng((folder.path() / "planet/ground.png").string());
    ASSERT_TRUE(ground.ok);
    ASSERT_EQ(ground.channels, 3);
    std::ifstream in(folder.path() / "planet/rivers.geojson");
    const nlohmann::json rivers = nlohmann::json::parse(in);
    std::vector<nlohmann::json> features;
    for (const nlohmann::json& f : rivers["features"])
        if (f["geometry"]["type"] == "LineString" && f["geometry"]["coordinates"].size() >= 3)
            features.push_back(f);
    ASSERT_GE(features.size(), 8u);
    std::sort(features.begin(), features.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
        return a["properties"]["maxFlow"].get<double>() > b["properties"]["maxFlow"].get<double>();
    });
    int checked = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const nlohmann::json& points = features[i]["geometry"]["coordinates"];
        for (std::size_t k = points.size() - 3; k < points.size() - 1; ++k) {
            const nlohmann::json& point = points[k];
            if (std::fabs(point[1].get<double>()) > 60.0)
                continue;
            const double lonFraction = (point[0].get<double>() + 180.0) / 360.0;
            const double latFraction = (point[1].get<double>() + 90.0) / 180.0;
            const int x = ((roundHalfAway(width * lonFraction) % width) + width) % width;
            const int y = std::clamp(roundHalfAway(height * latFraction), 0, height - 1);
            const auto* rgb = &ground.rows[static_cast<std::size_t>(height - 1 - y)][static_cast<std::size_t>(3 * x)];
            EXPECT_GT(rgb[2], rgb[0] + 60) << x << "," << y << " river " << features[i]["properties"]["id"];
            EXPECT_GT(rgb[2], rgb[1] + 60) << x << "," << y << " river " << features[i]["properties"]["id"];
            ++checked;
        }
    }
    EXPECT_GE(checked, 10);
}

} // namespace
