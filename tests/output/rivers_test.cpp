// rivers.geojson: rivers linked from the engine's segments. A hand-made
// planet shows the rules (confluences, Strahler order, mouths, flat loops,
// coastal segments left out); real planets show that the engine's segment
// list comes back whole from the file.
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "FinishedPlanet.h"
#include "GeoCoordinates.h"
#include "GridTables.h"
#include "PlanetRun.h"
#include "RiverNetwork.h"
#include "RiversWriter.h"
#include "Stages.h"
#include "Writers.h"
#include "render/TempFolder.h"

namespace {

nlohmann::json readJson(const std::string& path)
{
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

LonLat lonLatOf(const RiverVertex& v)
{
    return {lonDegrees(v.lonFraction), latDegrees(v.latFraction)};
}

TEST(RiverGeometryTest, AntimeridianCrossings)
{
    const struct {
        LonLat a;
        LonLat b;
        std::optional<LonLat> cut;
    } cases[] = {
        {{10, 5}, {12, 6}, std::nullopt},         // no crossing
        {{-90, 80}, {90, 80}, std::nullopt},      // exactly half a turn is not a crossing
        {{-179, 0}, {179, 0}, LonLat{-180, 0}},   // westward
        {{179, 10}, {-179, 12}, LonLat{180, 11}}, // eastward, latitude halfway
        {{180, 10}, {-179, 12}, LonLat{180, 10}}, // starts on the cut: cut at the start
        {{170, 0}, {-180, 10}, LonLat{180, 10}},  // ends on the cut: cut at the end
    };
    for (const auto& c : cases) {
        const std::optional<LonLat> cut = antimeridianCrossing(c.a, c.b);
        ASSERT_EQ(cut.has_value(), c.cut.has_value()) << c.a.lonDegrees << " to " << c.b.lonDegrees;
        if (cut) {
            EXPECT_EQ(cut->lonDegrees, c.cut->lonDegrees) << c.a.lonDegrees << " to " << c.b.lonDegrees;
            EXPECT_DOUBLE_EQ(cut->latDegrees, c.cut->latDegrees) << c.a.lonDegrees << " to " << c.b.lonDegrees;
        }
    }
}

TEST(RiverGeometryTest, GreatCircleKilometres)
{
    constexpr double Quarter = 3.14159265358979323846 / 2.0 * 6371.0;
    const struct {
        LonLat a;
        LonLat b;
        double km;
    } cases[] = {
        {{0, 0}, {0, 0}, 0.0}, {{0, 0}, {90, 0}, Quarter}, {{0, 90}, {0, -90}, 2.0 * Quarter},
        {{179.5, 0}, {-179.5, 0}, Quarter / 90.0}, // across the antimeridian: the short way
        {{-180, 90}, {100, 90}, 0.0},              // the pole at any longitude
    };
    for (const auto& c : cases)
        EXPECT_NEAR(greatCircleKm(c.a, c.b), c.km, 1e-6) << c.a.lonDegrees << "," << c.a.latDegrees;
}

// A dry N = 9 planet at elevation 1 with small river systems carved into
// it, sea level 0.5, river threshold 0 (river fraction 1), so the points
// with flow are exactly the river points. In diamond 1 (walk order: row by
// row, x rising):
//
//   y=5        C(4,5)         S2(6,5) -> S(7,6)    S2 below the sea, dry; S sea
//   y=4  A(3,4) -> B(4,4) -> D(5,4) ----^
//   y=3                 G(5,3) -^                  G flows into D
//
// Segments in walk order: 0 G-D, 1 A-B, 2 B-D, 3 D-S2, 4 C-B, 5 S2-S (both
// ends below sea level: left out). A and C (order 1) meet at B, so B-D is
// order 2, and G (order 1) joining it there changes nothing. The river goes
// on up C rather than A (larger flow) and up B rather than G (higher order,
// though G's flow is larger). Then a river into a lake (diamond 3), a flat
// loop E <-> F (diamond 6) and a river that dries up (diamond 8).
class HandMadeRivers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(planet.configure(24, 1.0f), ConfigureResult::Ok);
        ASSERT_EQ(planet.gridSize, 9);
        GridTables tables(planet);
        for (int r = 0; r < planet.recordCount(); ++r)
            planet.points[r] = SurfacePoint{};
        for (int r = 0; r < planet.recordCount(); ++r)
            planet.points[r].elevation = 1.0f;
        set(A, 0.8f, 0.02f);
        set(C, 0.8f, 0.03f);
        set(B, 0.7f, 0.1f);
        set(G, 0.8f, 0.5f);
        set(D, 0.6f, 0.2f);
        set(S2, 0.3f, 0.7f); // a river point below sea level: not counted in any river's flow
        set(S, 0.1f, 0.0f, 1.0f);
        set(P, 0.8f, 0.01f);
        set(Lake, 0.55f, 0.0f, 1.0f); // standing water above sea level
        set(E, 0.7f, 0.01f);
        set(F, 0.7f, 0.02f);
        set(Q, 0.8f, 0.01f);
        set(Dry, 0.7f, 0.0f);
        params.riverFraction = 1.0f;
        params.seaLevel = 0.5f;
        makeRivers(planet, tables, params);
        finished = FinishedPlanet::make(planet, params, MapRequest{});
        ASSERT_TRUE(finished);
    }

    void set(const GridCoord& slot, float elevation, float flow, float waterDepth = 0.0f)
    {
        SurfacePoint p = planet.pointAt(slot);
        p.elevation = elevation;
        p.waterFlow = flow;
        p.waterDepth = waterDepth;
        planet.storeEverywhere(p, slot);
    }

    LonLat at(const GridCoord& slot) const
    {
        const LatLon ll = planet.latLonOf(slot);
        return {lonDegrees(ll.lonFraction), latDegrees(ll.latFraction)};
    }

    static constexpr GridCoord A{1, 3, 4}, B{1, 4, 4}, C{1, 4, 5}, D{1, 5, 4}, G{1, 5, 3}, S2{1, 6, 5}, S{1, 7, 6};
    static constexpr GridCoord P{3, 4, 4}, Lake{3, 5, 4};
    static constexpr GridCoord E{6, 4, 4}, F{6, 5, 4};
    static constexpr GridCoord Q{8, 4, 4}, Dry{8, 5, 4};
    Planet planet;
    PlanetParams params;
    std::shared_ptr<const FinishedPlanet> finished;
};

TEST_F(HandMadeRivers, OrdersMouthsAndTributaries)
{
    ASSERT_EQ(params.riverList.count, 2 * 10);
    RiverNetwork network;
    std::string reason;
    ASSERT_TRUE(network.build(*finished, reason)) << reason;
    EXPECT_EQ(network.leftOutCount(), 1);
    EXPECT_TRUE(network.isLeftOut(5));
    EXPECT_EQ(network.riverCount(), 6);

    TempFolder folder;
    const std::unique_ptr<Projection> projection = makeProjection("equirectangular", reason);
    const RunProducts products{finished->map(), *finished, finished->params(), *projection, nullptr, nullptr, {}};
    ASSERT_TRUE(RiversWriter().write(folder.file("rivers.geojson"), products, reason)) << reason;
    const nlohmann::json features = readJson(folder.file("rivers.geojson"))["features"];

    const struct {
        std::vector<GridCoord> points;
        int order;
        const char* mouth;
        int tributaryOf; // 0: none
        float maxFlow;
    } expected[] = {
        {{G, D}, 1, "sea", 3, 0.5f},
        {{A, B}, 1, "sea", 3, 0.02f},
        {{C, B, D, S2}, 2, "sea", 0, 0.2f},
        {{P, Lake}, 1, "lake", 0, 0.01f},
        {{E, F, E}, 1, "sink", 0, 0.02f}, // the loop is cut before E-F, listed first
        {{Q, Dry}, 1, "sink", 0, 0.01f},
    };
    ASSERT_EQ(features.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& want = expected[i];
        const nlohmann::json& feature = features[i];
        const nlohmann::json& properties = feature["properties"];
        SCOPED_TRACE("river " + std::to_string(i + 1));
        EXPECT_EQ(properties["id"], i + 1);
        EXPECT_EQ(properties["order"], want.order);
        EXPECT_EQ(properties["mouth"], want.mouth);
        if (want.tributaryOf)
            EXPECT_EQ(properties["tributaryOf"], want.tributaryOf);
        else
            EXPECT_TRUE(properties["tributaryOf"].is_null());
        EXPECT_EQ(properties["maxFlow"].get<float>(), want.maxFlow);
        ASSERT_EQ(feature["geometry"]["type"], "LineString");
        const nlohmann::json& points = feature["geometry"]["coordinates"];
        ASSERT_EQ(points.size(), want.points.size());
        double length = 0.0;
        for (std::size_t k = 0; k < points.size(); ++k) {
            EXPECT_EQ(points[k][0].get<double>(), at(want.points[k]).lonDegrees) << k;
            EXPECT_EQ(points[k][1].get<double>(), at(want.points[k]).latDegrees) << k;
            if (k > 0)
                length += greatCircleKm(at(want.points[k - 1]), at(want.points[k]));
        }
        EXPECT_NEAR(properties["length_km"].get<double>(), length, 0.0005);
        EXPECT_GT(length, 0.0);
    }
}

// A river list that is not the planet's is refused, not linked wrongly.
TEST_F(HandMadeRivers, AForeignRiverListIsRefused)
{
    PlanetParams other;
    other.riverFraction = 1.0f;
    other.seaLevel = 0.5f;
    for (const RiverVertex& v : params.riverList)
        other.riverList.append(v);
    std::swap(other.riverList.items[0], other.riverList.items[2]);
    const std::shared_ptr<const FinishedPlanet> mixed = FinishedPlanet::make(planet, other, MapRequest{});
    RiverNetwork network;
    std::string reason;
    EXPECT_FALSE(network.build(*mixed, reason));
    EXPECT_FALSE(reason.empty());
}

// The rule for taking the file apart that the README states: drop the two
// cut points at every join of a MultiLineString's parts; every consecutive
// pair left is one engine segment, river point first.
std::vector<std::pair<LonLat, LonLat>> segmentsOf(const nlohmann::json& geometry)
{
    std::vector<std::vector<LonLat>> parts;
    const auto partOf = [](const nlohmann::json& coordinates) {
        std::vector<LonLat> part;
        for (const nlohmann::json& p : coordinates) {
            part.push_back({p[0].get<double>(), p[1].get<double>()});
            EXPECT_LE(std::fabs(part.back().lonDegrees), 180.0);
            EXPECT_LE(std::fabs(part.back().latDegrees), 90.0);
        }
        return part;
    };
    if (geometry["type"] == "LineString") {
        parts.push_back(partOf(geometry["coordinates"]));
    } else {
        EXPECT_EQ(geometry["type"], "MultiLineString");
        for (const nlohmann::json& coordinates : geometry["coordinates"])
            parts.push_back(partOf(coordinates));
    }
    std::vector<LonLat> points;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::vector<LonLat>& part = parts[i];
        EXPECT_GE(part.size(), 2u);
        if (i + 1 < parts.size()) {
            const LonLat end = part.back();
            const LonLat next = parts[i + 1].front();
            EXPECT_EQ(std::fabs(end.lonDegrees), 180.0);
            EXPECT_EQ(next.lonDegrees, -end.lonDegrees);
            EXPECT_EQ(next.latDegrees, end.latDegrees);
            part.pop_back();
        }
        points.insert(points.end(), part.begin() + (i > 0 ? 1 : 0), part.end());
        for (std::size_t k = 1; k < part.size(); ++k)
            EXPECT_LE(std::fabs(part[k].lonDegrees - part[k - 1].lonDegrees), 180.0);
    }
    std::vector<std::pair<LonLat, LonLat>> segments;
    for (std::size_t k = 1; k < points.size(); ++k)
        segments.push_back({points[k - 1], points[k]});
    return segments;
}

struct RebuildCase {
    const char* name;
    int width;
    unsigned seed;
    float zoom;
    float land;   // percent
    float rivers; // percent of the land points
};

class RiversRebuilt : public ::testing::TestWithParam<RebuildCase> { };

// Every segment of the engine's list, but those left out along the coasts,
// comes back exactly once from the file, as the engine stored its two ends.
// (Where a river passes a point stored in several slots, on the edge of two
// of the grid's diamonds, the end of one segment and the river point of the
// next are two slots' positions, which agree to the bit: grid_test.)
TEST_P(RiversRebuilt, FromTheFileIntoTheEngineList)
{
    const RebuildCase& c = GetParam();
    TempFolder folder;
    RunRequest request;
    request.map.mapWidth = c.width;
    request.map.mapHeight = c.width / 2;
    request.map.seed = c.seed;
    request.map.zoom = c.zoom;
    request.map.seaFraction = 1.0f - c.land / 100.0f;
    request.map.riverFraction = c.rivers / 100.0f;
    request.folder = folder.path;
    request.writers = writersFor({OutputFormat::GeoJson, OutputFormat::Json});
    PlanetRun run(request);
    const RunOutcome outcome = run.execute();
    ASSERT_TRUE(outcome) << outcome.message;
    const GrowList<RiverVertex>& list = run.finishedPlanet()->params().riverList;
    const int segments = list.count / 2;
    ASSERT_GT(segments, 50);

    // Engine segments by their two ends, exactly as stored.
    using Ends = std::array<double, 4>;
    std::map<Ends, int> unmatched;
    for (int k = 0; k < segments; ++k) {
        const LonLat from = lonLatOf(list[2 * k]);
        const LonLat to = lonLatOf(list[2 * k + 1]);
        ++unmatched[{from.lonDegrees, from.latDegrees, to.lonDegrees, to.latDegrees}];
    }
    int rebuilt = 0;
    // Written river by river, the file is still exactly the collection
    // dumped whole on one line.
    std::ifstream in(folder.file("rivers.geojson"), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(nlohmann::ordered_json::parse(text).dump() + "\n", text);
    const nlohmann::json rivers = nlohmann::json::parse(text);
    ASSERT_EQ(rivers["type"], "FeatureCollection");
    const nlohmann::json& features = rivers["features"];
    for (const nlohmann::json& feature : features)
        for (const auto& [from, to] : segmentsOf(feature["geometry"])) {
            const auto match = unmatched.find({from.lonDegrees, from.latDegrees, to.lonDegrees, to.latDegrees});
            ASSERT_TRUE(match != unmatched.end() && match->second > 0)
                << "no engine segment from " << from.lonDegrees << "," << from.latDegrees << " to " << to.lonDegrees
                << "," << to.latDegrees;
            --match->second;
            ++rebuilt;
        }
    const nlohmann::json description = readJson(folder.file("planet.json"))["files"]["rivers.geojson"];
    EXPECT_EQ(description["segments"], segments);
    EXPECT_EQ(description["rivers"], features.size());
    const int leftOut = description["leftOut"]["segments"];
    EXPECT_EQ(rebuilt + leftOut, segments);

    // Ids run 1 up, a tributary ends on a point of the river it joins, and
    // orders, lengths and mouths are those of a river.
    const auto pointsOf = [&features](std::size_t i) {
        std::vector<LonLat> points;
        for (const auto& [from, to] : segmentsOf(features[i]["geometry"])) {
            if (points.empty())
                points.push_back(from);
            points.push_back(to);
        }
        return points;
    };
    for (std::size_t i = 0; i < features.size(); ++i) {
        const nlohmann::json& properties = features[i]["properties"];
        EXPECT_EQ(properties["id"], i + 1);
        EXPECT_GE(properties["order"], 1);
        EXPECT_GT(properties["length_km"].get<double>(), 0.0);
        const std::string mouth = properties["mouth"];
        EXPECT_TRUE(mouth == "sea" || mouth == "lake" || mouth == "sink") << mouth;
        if (properties["tributaryOf"].is_null())
            continue;
        const int joins = properties["tributaryOf"];
        ASSERT_GE(joins, 1);
        ASSERT_LE(joins, static_cast<int>(features.size()));
        EXPECT_NE(joins, static_cast<int>(i + 1));
        const LonLat confluence = pointsOf(i).back();
        const std::vector<LonLat> main = pointsOf(static_cast<std::size_t>(joins - 1));
        EXPECT_TRUE(std::any_of(main.begin(), main.end(),
            [&](const LonLat& p) {
                return p.lonDegrees == confluence.lonDegrees && p.latDegrees == confluence.latDegrees;
            }))
            << "river " << i + 1 << " does not end on river " << joins;
        EXPECT_EQ(features[static_cast<std::size_t>(joins - 1)]["properties"]["mouth"], mouth);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RiversRebuilt,
    ::testing::Values(RebuildCase{"Default256", 256, 19800518, 1.0f, 25.0f, 5.0f},
        RebuildCase{"ManyRivers512", 512, 7, 1.0f, 40.0f, 20.0f},
        RebuildCase{"Zoomed1024", 1024, 42, 2.0f, 30.0f, 5.0f}),
    [](const ::testing::TestParamInfo<RebuildCase>& param) { return std::string(param.param.name); });

} // namespace
