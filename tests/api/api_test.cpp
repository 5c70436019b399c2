// The library as a program of its users calls it: bad settings, the
// program's own files, progress and cancellation, memory, maps, layers, and
// planets made at once on several threads.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "AddressSpaceLimit.h"

#include "cli/CommandRunner.h"
#include "console/ConsoleRunner.h"
#include "geoweave/geoweave.h"

namespace fs = std::filesystem;

namespace geoweave {
// Found by the comparisons of vectors of segments.
static bool operator==(const RiverSegment& a, const RiverSegment& b)
{
    // All six fields compare exactly, without a tolerance: a segment that differs in the last bit
    // of one flow makes two planets differ, and a NaN makes a segment unequal even to itself.
    return a.fromLongitude == b.fromLongitude && a.fromLatitude == b.fromLatitude && a.toLongitude == b.toLongitude
        && a.toLatitude == b.toLatitude && a.fromFlow == b.fromFlow && a.toFlow == b.toFlow;
}
} // namespace geoweave

namespace {

// The width goes through unchecked, so the refusal tests can pass -4 and let the library judge it.
// Without bounds the options describe the whole map.
geoweave::MapOptions mapOptions(geoweave::MapKind kind, const std::string& projection, int width,
    std::optional<geoweave::Bounds> bounds = std::nullopt)
{
    geoweave::MapOptions options;
    options.kind = kind;
    options.projection = projection;
    options.width = width;
    options.bounds = bounds;
    return options;
}
constexpr geoweave::MapKind Ground = geoweave::MapKind::Ground;

// Several tests rely on these numbers: the layers are expected to be 96 by 48, and the command
// line in WriteGivesTheCommandsFiles repeats the width 96 and the 4 turns. A change here must be
// made there too.
geoweave::Settings small(std::uint32_t seed = 19800518, geoweave::Variant variant = geoweave::Variant::Console)
{
    geoweave::Settings settings;
    settings.seed = seed;
    settings.width = 96;
    settings.turns = 4;
    settings.variant = variant;
    return settings;
}

// One row of the table. spoil is a plain function pointer, so the lambdas in the rows cannot
// capture anything; each changes a single field of settings that are otherwise good.
struct BadSetting {
    const char* name; // the setting the error must name
    void (*spoil)(geoweave::Settings&);
    const char* words = ""; // what the message must also say
};

class BadSettingTest : public ::testing::TestWithParam<BadSetting> { };

// The settings start out good and only one field is spoilt, so the error can be traced to that
// field. An exception of another type is not caught here and fails the test through gtest.
TEST_P(BadSettingTest, IsRefusedNamingTheSetting)
{
    geoweave::Settings settings = small();
    GetParam().spoil(settings);
    try {
        // ADD_FAILURE rather than FAIL, because FAIL returns without a value and this callback
        // must return a bool.
        geoweave::generate(settings, [](double, const char*) {
            ADD_FAILURE() << "a refused setting starts no work";
            return true;
        });
        FAIL() << "accepted";
    } catch (const geoweave::SettingError& error) {
        EXPECT_EQ(error.setting(), GetParam().name) << error.what();
        EXPECT_NE(std::string(error.what()).find(GetParam().name), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(GetParam().words), std::string::npos) << error.what();
    }
}

// Every ordered comparison with NaN is false, so a range check written as "below the minimum or
// above the maximum" lets it through. The NaN rows catch such a check.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// The limits are met from just outside: 100.5 for a range that ends at 100, and 3.5e38 just above
// the largest float, 3.4028235e38. 1e-50 is smaller than the smallest positive float (about
// 1.4e-45), so it rounds to 0 although it passes a test for "greater than 0" as a double.
INSTANTIATE_TEST_SUITE_P(Table, BadSettingTest,
    ::testing::Values(BadSetting{"width", [](geoweave::Settings& s) { s.width = 3; }},
        BadSetting{"zoom", [](geoweave::Settings& s) { s.zoom = 0.0; }},
        BadSetting{"zoom", [](geoweave::Settings& s) { s.zoom = NaN; }},
        // Positive as a double, 0 in the engine's single precision.
        BadSetting{"zoom", [](geoweave::Settings& s) { s.zoom = 1e-50; }, "(got 1e-50, 0 in single precision)"},
        // Finite as a double, past the single-precision range.
        BadSetting{"zoom", [](geoweave::Settings& s) { s.zoom = 1e39; },
            "greater than 0 and at most 3.4028235e+38 (got 1e+39)"},
        BadSetting{"shareCap", [](geoweave::Settings& s) { s.shareCap = 3.5e38; }, "at most 3.4028235e+38"},
        BadSetting{"land", [](geoweave::Settings& s) { s.land = 100.5; }, "from 0 to 100 (got 100.5)"},
        BadSetting{"land", [](geoweave::Settings& s) { s.land = NaN; }},
        BadSetting{"rivers", [](geoweave::Settings& s) { s.rivers = -1.0; }},
        BadSetting{"turns", [](geoweave::Settings& s) { s.turns = 0; }},
        BadSetting{"ratio", [](geoweave::Settings& s) { s.ratio = Inf; }},
        BadSetting{"shareCap", [](geoweave::Settings& s) { s.shareCap = 0.0; }},
        BadSetting{"altitudeShading", [](geoweave::Settings& s) { s.altitudeShading = NaN; }},
        BadSetting{"variant", [](geoweave::Settings& s) { s.variant = static_cast<geoweave::Variant>(7); }}),
    [](const ::testing::TestParamInfo<BadSetting>& param) {
        // Several rows share a setting, so the index keeps the names apart: the zoom rows become
        // zoom_1 to zoom_4, and the shareCap rows shareCap_5 and shareCap_11.
        return std::string(param.param.name) + "_" + std::to_string(param.index);
    });

// The files the library writes are geoweave's, byte for byte, for the
// desktop engine and for the world engine with its relief.
TEST(ApiFilesTest, WriteGivesTheCommandsFiles)
{
    // The library's value beside the word that --variant takes; the two must select the same
    // engine or the files cannot match.
    struct Case {
        geoweave::Variant variant;
        const char* name;
    };
    for (const Case& c : {Case{geoweave::Variant::Desktop, "desktop"}, Case{geoweave::Variant::World, "world"}}) {
        // Made inside the loop, so each variant compares files in a folder of its own and never
        // with those of the variant before.
        ScratchFolder folder;
        geoweave::Settings settings = small(42, c.variant);
        settings.land = 40.0;
        settings.relief = 5000.0;
        // The arguments must mirror the settings one for one: seed, land and relief as set above,
        // width and turns from small(). Projection and formats are no settings; they are matched
        // by the arguments of write below.
        const CommandRun run = runCommand(GEOWEAVE_COMMAND_BINARY,
            {"--seed", "42", "--width", "96", "--turns", "4", "--land", "40", "--variant", c.name, "--relief", "5000",
                "--projection", "mollweide", "--formats", "png,heightmap,geotiff,geojson,json", "--out", "command",
                "--quiet"},
            folder.path());
        ASSERT_EQ(run.status, 0) << run.err;

        const geoweave::Planet planet = geoweave::generate(settings);
        const std::vector<std::string> written = planet.write(
            (folder.path() / "library").string(), {"png", "heightmap", "geotiff", "geojson", "json"}, "mollweide");
        // An ASSERT, since the loop below would pass without comparing anything if the list came
        // back empty. The sum is 2 for png and 1 for each of the four other formats.
        ASSERT_EQ(written.size(), 6u); // png gives two maps
        for (const std::string& path : written) {
            const fs::path name = fs::path(path).filename();
            EXPECT_EQ(readFile(path), readFile(folder.path() / "command" / name)) << c.name << " " << name;
        }
        // The text returned in memory must equal the file as well, so a caller who skips the file
        // gets the same bytes.
        EXPECT_EQ(planet.riversGeoJson(), readFile(folder.path() / "command" / "rivers.geojson")) << c.name;
    }
}

TEST(ApiFilesTest, WriteRefusesBadFormatsAndFolders)
{
    ScratchFolder folder;
    const geoweave::Planet planet = geoweave::generate(small());
    const std::string target = (folder.path() / "out").string();
    try {
        // The good format stands before the bad one, so a write that checked each format only on
        // reaching it would leave maps behind; the check that the target does not exist would then
        // fail.
        planet.write(target, {"png", "tiff"});
        FAIL() << "accepted tiff";
    } catch (const geoweave::SettingError& error) {
        EXPECT_EQ(error.setting(), "formats");
        EXPECT_NE(std::string(error.what()).find("\"tiff\""), std::string::npos) << error.what();
    }
    try {
        planet.write(target, {});
        FAIL() << "accepted no format";
    } catch (const geoweave::SettingError& error) {
        EXPECT_EQ(error.setting(), "formats");
        EXPECT_NE(std::string(error.what()).find("at least one format"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(target)) << "refused before any file";

    // The reason is the system's words for its error code, the path the
    // folder or file at fault.
    const fs::path file = folder.path() / "a-file";
    {
        std::ofstream(file) << "x";
    }
    // A folder that has the name of the output file: the output folder itself is usable, and only
    // putting planet.json in place fails. The error must therefore name the file and not the
    // folder.
    fs::create_directories(folder.path() / "taken" / "planet.json");
    // A regular file used as a folder gives ENOTDIR both when it is the target and when it is the
    // target's parent. The path reported is the one that was asked for: a-file in the first row,
    // a-file/x in the second.
    const struct {
        std::string folder;
        std::string path;
        int code;
    } unwritable[] = {{file.string(), file.string(), ENOTDIR}, {(file / "x").string(), (file / "x").string(), ENOTDIR},
        {"", "", EINVAL},
        {(folder.path() / "taken").string(), (folder.path() / "taken" / "planet.json").string(), EISDIR}};
    for (const auto& c : unwritable) {
        try {
            planet.write(c.folder, {"json"});
            ADD_FAILURE() << "wrote into \"" << c.folder << "\"";
        } catch (const geoweave::WriteError& error) {
            EXPECT_EQ(error.path(), c.path) << error.what();
            EXPECT_EQ(error.errorNumber(), c.code) << error.what();
            EXPECT_EQ(error.reason(), std::strerror(c.code)) << error.what();
        }
    }
}

TEST(ApiGenerateTest, ProgressRisesToOneAndFalseOrAnExceptionCancels)
{
    std::vector<double> fractions;
    // A full run first: its number of reports is the measure for the cancelled run below.
    // is_sorted lets a fraction repeat, but the last one must be exactly 1.
    geoweave::generate(small(), [&fractions](double fraction, const char*) {
        fractions.push_back(fraction);
        return true;
    });
    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);

    int calls = 0;
    // Returns false at the first report of the stage "Iterating". calls includes that report, so
    // it stays below the full count only if a whole run reports at least once more afterwards.
    // Were the stage renamed, the callback would never cancel and the missing CancelledError would
    // fail the test.
    EXPECT_THROW(geoweave::generate(small(),
                     [&calls](double, const char* stage) {
                         ++calls;
                         return std::string(stage) != "Iterating";
                     }),
        geoweave::CancelledError);
    EXPECT_LT(calls, static_cast<int>(fractions.size())) << "no report after the cancelling one";

    // A type of the test's own, not derived from std::exception, so it comes out only if the
    // library passes on exceptions it knows nothing about, without turning them into
    // CancelledError.
    struct Stop { };
    EXPECT_THROW(geoweave::generate(small(), [](double, const char*) -> bool { throw Stop{}; }), Stop)
        << "the callback's own exception comes out";

    // A planet made after a cancelled one is a whole one.
    EXPECT_GT(geoweave::generate(small()).statistics().riverSegments, 0);
}

TEST(ApiGenerateTest, PlanetTooLargeForMemoryGivesTheFigures)
{
    if (!AddressSpaceLimitsWork)
        GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    // Under 8 GB of address space, whatever the machine has: a 30000 pixel
    // map needs a grid of 10 x 8193^2 slots, tens of gigabytes.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit limited = saved;
    // Only the soft limit is lowered, so the process may raise it again later; it may not exceed
    // the hard limit, hence the min. The shift is done in rlim_t because 8 << 30 does not fit a
    // 32-bit int.
    limited.rlim_cur = std::min<rlim_t>(saved.rlim_max, rlim_t{8} << 30);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    geoweave::Settings huge = small();
    huge.width = 30000;
    try {
        geoweave::generate(huge);
        ADD_FAILURE() << "generated";
    } catch (const geoweave::OutOfMemoryError& error) {
        // The grid has 10 x 8193^2 = 671,252,490 slots, so 12 bytes a slot already exceed 8e9.
        // What is available must stay below the limit of 8,589,934,592 bytes, which 8.6e9 just
        // covers.
        EXPECT_GT(error.bytesNeeded(), 8e9) << error.what();
        EXPECT_GT(error.bytesAvailable(), 0.0) << error.what();
        EXPECT_LT(error.bytesAvailable(), 8.6e9) << error.what();
        EXPECT_NE(std::string(error.what()).find("MiB"), std::string::npos) << error.what();
    }
    // The limit holds for the whole process, so it is put back before the next part and the tests
    // that follow. The refusal of the larger width below then owes nothing to it.
    setrlimit(RLIMIT_AS, &saved);

    // A grid too large to address at all is the width's fault.
    huge.width = 400000;
    try {
        geoweave::generate(huge);
        ADD_FAILURE() << "generated";
    } catch (const geoweave::SettingError& error) {
        EXPECT_EQ(error.setting(), "width") << error.what();
    }
}

TEST(ApiPlanetTest, LayersLieOnTheFilesLatticeNorthUp)
{
    const geoweave::Planet planet = geoweave::generate(small());
    const std::vector<geoweave::Raster> layers = planet.layers();
    const std::vector<geoweave::LayerInfo> infos = geoweave::Planet::layerInfo();
    ASSERT_EQ(layers.size(), infos.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        EXPECT_EQ(layers[i].info.name, infos[i].name);
        EXPECT_EQ(layers[i].width, 96);
        EXPECT_EQ(layers[i].height, 48);
        EXPECT_EQ(layers[i].values.size(), 96u * 48u);
    }
    const geoweave::Raster temperature = planet.layer("temperature");
    // Ties the single layer to the list: temperature must be the second entry, so a layer added
    // before it changes this index.
    EXPECT_EQ(temperature.values, layers[1].values);
    // Row 0 is the north: the polar rows are far colder than the equator's.
    const auto rowMean = [&temperature](int row) {
        double sum = 0.0;
        for (int x = 0; x < temperature.width; ++x)
            sum += temperature.values[static_cast<std::size_t>(row) * temperature.width + x];
        return sum / temperature.width;
    };
    // With 48 rows the equator runs between rows 23 and 24, and rows 0 and 47 touch the poles.
    // Each polar row is compared with the equator row of the other half, by a margin of 10.
    EXPECT_LT(rowMean(0), rowMean(24) - 10.0);
    EXPECT_LT(rowMean(47), rowMean(23) - 10.0);

    const geoweave::Heightmap heights = planet.heightmap(32, 16);
    EXPECT_EQ(heights.samples.size(), 32u * 16u);
    // At least one sample lies above sea level, so the planet's land survives the reduction to 32
    // by 16.
    EXPECT_EQ(*std::max_element(heights.samples.begin(), heights.samples.end()) > heights.seaLevelSample, true);

    EXPECT_THROW(planet.layer("height"), geoweave::SettingError);
    EXPECT_THROW(planet.layers(0, 5), geoweave::SettingError);
}

TEST(ApiPlanetTest, RiverSegmentsRunDownToTheirLowestNeighbour)
{
    const geoweave::Planet planet = geoweave::generate(small());
    const std::vector<geoweave::RiverSegment> segments = planet.riverSegments();
    ASSERT_EQ(static_cast<int>(segments.size()), planet.statistics().riverSegments);
    ASSERT_FALSE(segments.empty());
    for (const geoweave::RiverSegment& s : segments) {
        EXPECT_GT(s.fromFlow, planet.statistics().riverFlowLow);
        // Only the latitudes are held close. Neighbours on either side of the 180 degree meridian,
        // say at 179 and -179, are 358 apart in longitude though they touch.
        EXPECT_LE(std::abs(s.fromLatitude - s.toLatitude), 10.0) << "neighbours are close";
        EXPECT_GE(s.fromLongitude, -180.0);
        EXPECT_LE(s.fromLongitude, 180.0);
    }
}

TEST(ApiPlanetTest, MapsInAnyProjectionRegionAndWidth)
{
    const geoweave::Planet planet = geoweave::generate(small());
    const geoweave::Picture whole = planet.map();
    EXPECT_EQ(whole.width, 96);
    EXPECT_EQ(whole.height, 48);
    ASSERT_EQ(whole.rgba.size(), 96u * 48u * 4u);
    // Pixels are four bytes with alpha last, so alpha sits at 3, 7, 11 and so on. The size was
    // asserted first, which keeps the index in range.
    for (std::size_t i = 3; i < whole.rgba.size(); i += 4)
        ASSERT_EQ(whole.rgba[i], 255) << "every pixel of the equirectangular map is on it";

    // The width asked for is not the picture's width here: 40 gives 80 by 60, the room of two 40
    // by 20 maps across and three down.
    const geoweave::Picture composite = planet.map(mapOptions(geoweave::MapKind::Composite, "equirectangular", 40));
    EXPECT_EQ(composite.width, 80);
    EXPECT_EQ(composite.height, 60);

    const geoweave::Picture mollweide = planet.map(mapOptions(Ground, "mollweide", 120));
    EXPECT_EQ(mollweide.width, 120);
    EXPECT_EQ(mollweide.height, 60);
    EXPECT_EQ(mollweide.rgba[3], 0) << "the corner lies off the ellipse";
    // Row 30, column 60 of a 120 by 60 picture: (3600 + 60) x 4 = 14640 is the pixel's first byte
    // and 14643 its alpha.
    const std::size_t centre = (30u * 120u + 60u) * 4u;
    EXPECT_EQ(mollweide.rgba[centre + 3], 255);

    // Bounds are given as west, south, east, north. This region spans 40 by 20 degrees, the same
    // two to one shape as the whole world, so the difference checked below lies in the pixels and
    // not in the proportions.
    const geoweave::Picture region
        = planet.map(mapOptions(Ground, "equirectangular", 50, geoweave::Bounds{-20, -10, 20, 10}));
    EXPECT_EQ(region.width, 50);
    EXPECT_NE(region.rgba, planet.map(mapOptions(Ground, "equirectangular", 50)).rgba);

    // Each row has one fault. The width of 0 in the first three is not blamed, while -4 is. The
    // bounds fail once with south 5 above north 0 and once with west and east both 10.
    for (const auto& [options, setting] : std::vector<std::pair<geoweave::MapOptions, std::string>>{
             {mapOptions(Ground, "+proj=nonsense", 0), "projection"},
             {mapOptions(Ground, "mollweide", 0, geoweave::Bounds{10, 5, 20, 0}), "bounds"},
             {mapOptions(Ground, "equirectangular", 0, geoweave::Bounds{10, 5, 10, 20}), "bounds"},
             {mapOptions(Ground, "equirectangular", -4), "width"}}) {
        try {
            planet.map(options);
            ADD_FAILURE() << "drew " << options.projection;
        } catch (const geoweave::SettingError& error) {
            EXPECT_EQ(error.setting(), setting) << error.what();
        }
    }
}

// A region is refused naming the coordinate at fault, before any projection
// sees it.
TEST(ApiPlanetTest, BadBoundsNameTheCoordinate)
{
    const geoweave::Planet planet = geoweave::generate(small());
    // The words need only occur somewhere in the message, so the shorter rows leave the printed
    // value open. The last row shows that equal latitudes are refused too, not just reversed ones.
    const struct {
        geoweave::Bounds bounds;
        const char* words;
    } cases[] = {{{-20, NaN, 20, 10}, "south must be a latitude from -90 to 90 (got nan)"},
        {{-20, -10, Inf, 10}, "east must be a longitude from -180 to 180 (got inf)"},
        {{-200, -10, 20, 10}, "west must be a longitude"}, {{-20, -10, 20, 91}, "north must be a latitude"},
        {{-20, 10, 20, -10}, "south must be less than north (got south 10, north -10)"},
        {{-20, 10, 20, 10}, "south must be less than north"}};
    for (const auto& c : cases)
        for (const char* projection : {"equirectangular", "mollweide"}) {
            try {
                planet.map(mapOptions(Ground, projection, 40, c.bounds));
                ADD_FAILURE() << "drew " << c.words;
            } catch (const geoweave::SettingError& error) {
                EXPECT_EQ(error.setting(), "bounds") << error.what();
                EXPECT_NE(std::string(error.what()).find(c.words), std::string::npos) << error.what();
            }
        }
}

// Everything a user reads of a planet, for comparing two of them.
struct Snapshot {
    geoweave::Statistics statistics;
    std::vector<float> elevation;
    std::vector<float> rainfall;
    std::vector<geoweave::RiverSegment> rivers;
    std::vector<std::uint8_t> map;
};

Snapshot snapshotOf(const geoweave::Settings& settings)
{
    const geoweave::Planet planet = geoweave::generate(settings);
    // The values are listed in the order of Snapshot's fields. Elevation and rainfall have the
    // same type, so swapping them in one place would still compile.
    return {planet.statistics(), planet.layer("elevation").values, planet.layer("rainfall").values,
        planet.riverSegments(), planet.map(mapOptions(Ground, "mollweide", 80)).rgba};
}

void expectSame(const Snapshot& a, const Snapshot& b, int which)
{
    EXPECT_EQ(a.statistics.seaLevel, b.statistics.seaLevel) << which;
    EXPECT_EQ(a.statistics.waterFlowing, b.statistics.waterFlowing) << which;
    EXPECT_EQ(a.statistics.riverFlowLow, b.statistics.riverFlowLow) << which;
    EXPECT_EQ(a.statistics.riverFlowHigh, b.statistics.riverFlowHigh) << which;
    // The vectors are compared inside EXPECT_TRUE, so a failure prints the job's number and not
    // thousands of values.
    EXPECT_TRUE(a.elevation == b.elevation) << which;
    EXPECT_TRUE(a.rainfall == b.rainfall) << which;
    EXPECT_TRUE(a.rivers == b.rivers) << which;
    EXPECT_TRUE(a.map == b.map) << which;
}

TEST(ApiThreadsTest, PlanetsAtOnceAreThoseOfLoneRuns)
{
    // Two jobs share an engine and one uses another, all with different seeds, so state shared
    // within an engine or between engines could show as a difference.
    const geoweave::Settings jobs[3] = {small(1, geoweave::Variant::Console), small(2, geoweave::Variant::Desktop),
        small(19800518, geoweave::Variant::Console)};
    Snapshot lone[3];
    for (int i = 0; i < 3; ++i)
        lone[i] = snapshotOf(jobs[i]);
    // Guards the test itself: if different jobs gave equal planets, results mixed up between
    // threads would go unnoticed.
    ASSERT_NE(lone[0].statistics.seaLevel, lone[1].statistics.seaLevel);

    Snapshot together[3];
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            // Each thread counts itself in and spins until all three have arrived, so the planets
            // are really made at the same time. The 3 must match the number of threads; with
            // fewer, the loop would never end.
            while (ready.load() < 3) { }
            // Each thread writes only its own element, so no lock is needed; the joins below make
            // the results visible to the comparing thread.
            together[i] = snapshotOf(jobs[i]);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 3; ++i)
        expectSame(together[i], lone[i], i);
}

TEST(ApiTest, VersionIsTheProjects)
{
    const CommandRun run = runCommand(GEOWEAVE_COMMAND_BINARY, {"--version"}, fs::current_path());
    // The whole output is compared, final newline included, so the command must print one line
    // with the version of the library linked into this test.
    EXPECT_EQ(run.out, std::string("geoweave ") + geoweave::version() + "\n");
}

} // namespace
