// Projected maps: the names and strings the factory takes or refuses, which
// point of the sphere each pixel shows (checked against PROJ's own forward
// transform), the pixels off the map, rivers at the map's breaks, and the
// same bytes for any thread count.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <proj.h>

#include "MapImages.h"
#include "MapRenderer.h"
#include "ProjProjection.h"
#include "Projection.h"

namespace {

constexpr double Pi = 3.141592653589793;

std::unique_ptr<Projection> made(const std::string& spec)
{
    std::string error;
    std::unique_ptr<Projection> projection = makeProjection(spec, error);
    EXPECT_TRUE(projection) << spec << ": " << error;
    EXPECT_TRUE(error.empty()) << error;
    return projection;
}

TEST(MakeProjection, NamesAndStrings)
{
    struct Case {
        const char* spec;
        const char* definition;
        int heightAt400; // mapHeight(400)
    };
    const Case cases[] = {
        {"", "equirectangular", 200}, {"equirectangular", "equirectangular", 200},
        {"mollweide", "+proj=moll +R=1", 200}, // Mollweide's ellipse is twice as wide as high
        {"equal-earth", "+proj=eqearth +R=1", 195}, {"robinson", "+proj=robin +R=1", 203},
        {"winkel-tripel", "+proj=wintri +R=1", 244}, {"orthographic", "+proj=ortho +lat_0=0 +lon_0=0 +R=1", 400},
        {"orthographic:30,-40", "+proj=ortho +lat_0=30 +lon_0=-40 +R=1", 400},
        {"+proj=moll +lon_0=90", "+proj=moll +lon_0=90 +R=1", 200},
        {"+proj=moll +R=6371", "+proj=moll +R=6371", 200}, // its own radius is kept
    };
    for (const Case& c : cases) {
        const std::unique_ptr<Projection> projection = made(c.spec);
        ASSERT_TRUE(projection);
        EXPECT_EQ(projection->definition(), c.definition) << c.spec;
        EXPECT_EQ(projection->isEquirectangular(), std::string(c.definition) == "equirectangular") << c.spec;
        EXPECT_EQ(projection->mapHeight(400), c.heightAt400) << c.spec;
        EXPECT_EQ(projection->mapHeight(0), 0) << c.spec;
        // The programs' equirectangular maps have always been W / 2 high.
        EXPECT_EQ(projection->mapHeight(1), projection->isEquirectangular() ? 0 : 1) << c.spec;
    }
}

TEST(MakeProjection, RefusedStringsSayWhy)
{
    struct Case {
        const char* spec;
        const char* reason; // part of the message
    };
    const Case cases[] = {
        {"+proj=foo", "PROJ refuses it: Unknown projection"},
        {"+proj=ortho +lat_0=100", "PROJ refuses it: ortho: Invalid value for lat_0"},
        {"+proj=tmerc +k=0", "PROJ refuses it: tmerc: Invalid value for k"},
        {"mercator", "not a known projection; choose equirectangular, mollweide"},
        {"EPSG:4326", "not a map projection"},
        {"+proj=latlong", "not a map projection"},
        {"orthographic:95,0", "latitude must lie within -90..90"},
        {"orthographic:10", "LAT,LON"},
        {"orthographic:x,y", "LAT,LON"},
        // PROJ takes these, but their maps cannot be drawn.
        {"+proj=geocent", "gives an empty map"},
        {"+proj=moll +lon_0=1e308", "gives an empty map"},
        {"+proj=moll +R=1e308", "gives a map of no finite size"},
        {"+proj=s2", "gives a degenerate map, 1.28e+08 times as high as wide"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(makeProjection(c.spec, error)) << c.spec;
        EXPECT_NE(error.find(std::string("projection \"") + c.spec + "\""), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// Text that is not UTF-8 is refused before PROJ sees it, and the message
// shows its stray bytes escaped, so that it is text itself.
TEST(MakeProjection, TextThatIsNotUtf8IsRefused)
{
    struct Case {
        std::string spec;
        const char* shown;
    };
    const Case cases[] = {
        {"+proj=moll +lon_0=\xff", "+proj=moll +lon_0=\\xff"},
        {"caf\xc3\xa9\xe2\x82", "caf\xc3\xa9\\xe2\\x82"}, // a sequence cut short
        {"\xc0\xaf", "\\xc0\\xaf"},                       // an overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},              // a surrogate
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(makeProjection(c.spec, error));
        EXPECT_EQ(error, "projection \"" + std::string(c.shown) + "\": not UTF-8 text");
    }
    std::string error;
    EXPECT_TRUE(makeProjection("+proj=moll +lon_0=30 +no_defs +title=caf\xc3\xa9", error)) << error;
}

// An extent of no finite size is refused by the factory; one given as it is
// still gives a row, not a cast of NaN to int.
TEST(MakeProjection, AnExtentOfNoFiniteSizeHasOneRow)
{
    const double inf = HUGE_VAL;
    std::string error;
    const std::unique_ptr<Projection> projection
        = makeProjProjectionOfExtent("moll", "+proj=moll", PlaneExtent{-inf, inf, -inf, inf}, error);
    ASSERT_TRUE(projection) << error;
    EXPECT_EQ(projection->mapHeight(100), 1);
}

// The globe for a given centre is the factory's "orthographic:LAT,LON" with
// the centre written exactly, made without the extent search: the same PROJ
// operation, so the same points on and off the disc, bit for bit.
TEST(MakeOrthographic, IsTheFactorysGlobeForThatCentre)
{
    struct Case {
        LonLat centre;
        const char* name;
        const char* definition;
    };
    const Case cases[] = {
        {{-40.0, 30.0}, "orthographic:30,-40", "+proj=ortho +lat_0=30 +lon_0=-40 +R=1"},
        {{0.1 + 0.2, -12.25}, "orthographic:-12.25,0.30000000000000004",
            "+proj=ortho +lat_0=-12.25 +lon_0=0.30000000000000004 +R=1"},
        {{180.0, 90.0}, "orthographic:90,180", "+proj=ortho +lat_0=90 +lon_0=180 +R=1"},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::unique_ptr<Projection> globe = makeOrthographic(c.centre, error);
        ASSERT_TRUE(globe) << c.name << ": " << error;
        EXPECT_EQ(globe->name(), c.name);
        EXPECT_EQ(globe->definition(), c.definition);
        const std::unique_ptr<Projection> searched = made(c.name);
        ASSERT_TRUE(searched);
        EXPECT_EQ(searched->definition(), globe->definition());
        // The search steps half a degree, so it finds the disc's box to within
        // about 1 - cos(0.25 degree).
        const PlaneExtent e = globe->extent();
        const PlaneExtent f = searched->extent();
        EXPECT_EQ(e.west, -1.0);
        EXPECT_EQ(e.east, 1.0);
        EXPECT_EQ(e.south, -1.0);
        EXPECT_EQ(e.north, 1.0);
        for (double d : {f.west + 1.0, f.east - 1.0, f.south + 1.0, f.north - 1.0})
            EXPECT_LT(std::fabs(d), 1e-4) << c.name;

        // Points across the disc and just beyond its edge, in steps of 0.05.
        std::vector<double> x, y;
        for (int i = -21; i <= 21; ++i)
            for (int j = -21; j <= 21; ++j) {
                x.push_back(i * 0.05 * (1.0 + 1e-9));
                y.push_back(j * 0.05);
            }
        std::vector<double> sx = x, sy = y;
        std::vector<std::uint8_t> onGlobe(x.size()), onSearched(x.size());
        globe->newTransform()->toLonLat(x.data(), y.data(), x.size(), onGlobe.data());
        searched->newTransform()->toLonLat(sx.data(), sy.data(), sx.size(), onSearched.data());
        int off = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(onGlobe[i], onSearched[i]) << c.name << " point " << i;
            off += onGlobe[i] == 0;
            if (onGlobe[i]) { // Strict equality is demanded here.
                EXPECT_EQ(x[i], sx[i]) << c.name << " point " << i;
                EXPECT_EQ(y[i], sy[i]) << c.name << " point " << i;
            }
        }
        EXPECT_GT(off, 0) << c.name;
    }

    // A centre out of range is refused, naming the centre as written.
    struct Refused {
        LonLat centre;
        const char* reason;
    };
    const Refused refused[] = {
        {{0.0, 95.0}, "latitude must lie within -90..90"},
        {{200.0, 0.0}, "longitude within -180..180"},
        {{std::nan(""), 0.0}, "LAT,LON"},
    };
    for (const Refused& r : refused) {
        std::string error;
        EXPECT_FALSE(makeOrthographic(r.centre, error));
        EXPECT_NE(error.find("projection \"orthographic:"), std::string::npos) << error;
        EXPECT_NE(error.find(r.reason), std::string::npos) << error;
    }
}

// Every grid record holds its own position: moisture, elevation and
// temperature grow with x, y and z, so the moisture, elevation and
// temperature panels spell out which point of the sphere a pixel shows. No
// water and no ice at the equator, so rivers show there at full opacity.
class ProjectedPlanet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(planet.configure(64, 1.0f), ConfigureResult::Ok);
        for (int i = 0; i < planet.recordCount(); ++i) {
            const Vec3 p = planet.positionOf(GridSample::from(planet.coordOf(i)));
            SurfacePoint& s = planet.points[i];
            s.moisture = static_cast<float>(0.5 + 0.5 * p.x);
            s.elevation = static_cast<float>(0.5 + 0.5 * p.y);
            s.temperature = static_cast<float>(-20.0 + 55.0 * (0.5 + 0.5 * p.z));
            s.rainfall = 0.2f;
            s.waterDepth = 0.0f;
            s.waterFlow = 0.0f;
        }
        params.elevationLow = 0.0f;
        params.elevationHigh = 1.0f;
        params.seaLevel = -1.0f;
        params.temperatureLow = -20.0f;
        params.temperatureHigh = 35.0f;
        params.rainfall = 0.4f;
    }

    bool draw(MapImages& maps, const Projection& projection, int width, int threads = 1) const
    {
        RenderOptions options;
        options.projection = &projection;
        options.threads = threads;
        return MapRenderer(options).drawMaps(maps, width, projection.mapHeight(width), 1.0f, params, planet);
    }

    Planet planet;
    PlanetParams params;
};

// The sphere point at longitude lon, latitude lat (degrees). Longitude 0 is
// the centre of the equirectangular map, lonFraction 0.5, so it looks along
// the engine's -x axis.
Vec3 pointAt(double lonDegrees, double latDegrees)
{
    const double lon = lonDegrees * Pi / 180.0;
    const double lat = latDegrees * Pi / 180.0;
    return {-std::cos(lat) * std::cos(lon), -std::cos(lat) * std::sin(lon), std::sin(lat)};
}

// PROJ's forward transform of (lon, lat), made here without the renderer's
// code; false when PROJ does not show the point.
bool projectWithProj(const std::string& definition, double lon, double lat, double& x, double& y)
{
    PJ_CONTEXT* context = proj_context_create();
    PJ* operation = proj_create(context, definition.c_str());
    const PJ_COORD out = proj_trans(operation, PJ_FWD, proj_coord(proj_torad(lon), proj_torad(lat), 0, 0));
    proj_destroy(operation);
    proj_context_destroy(context);
    x = out.xy.x;
    y = out.xy.y;
    return std::isfinite(x) && std::isfinite(y) && x != HUGE_VAL;
}

TEST_F(ProjectedPlanet, PixelsShowTheirLongitudeAndLatitude)
{
    constexpr int W = 360;
    const char* specs[] = {"mollweide", "equal-earth", "robinson", "winkel-tripel", "orthographic:30,-40",
        "+proj=ortho +lat_0=-60 +lon_0=120", "+proj=eqearth +lon_0=150", "+proj=hammer"};
    const double points[][2] = {{0, 0}, {-120, 45}, {60, -30}, {170, 10}, {-40, 30}, {100, -75}, {-170, -5}};
    for (const char* spec : specs) {
        const std::unique_ptr<Projection> projection = made(spec);
        ASSERT_TRUE(projection);
        MapImages maps;
        ASSERT_TRUE(draw(maps, *projection, W));
        const PlaneExtent e = projection->extent();
        int seen = 0;
        for (const auto& point : points) {
            double x = 0.0;
            double y = 0.0;
            if (!projectWithProj(projection->definition(), point[0], point[1], x, y))
                continue; // the back of a globe
            ++seen;
            const int column = static_cast<int>(std::floor((x - e.west) / (e.east - e.west) * maps.ground.width));
            const int row = static_cast<int>(std::floor((y - e.south) / (e.north - e.south) * maps.ground.height));
            ASSERT_TRUE(column >= 0 && column < maps.ground.width && row >= 0 && row < maps.ground.height)
                << spec << " " << point[0] << "," << point[1];
            EXPECT_TRUE(maps.isOnMap(column, row)) << spec << " " << point[0] << "," << point[1];
            // Half a pixel and the flat grid cells move the values a little:
            // within 6 of 255 is the same point, a wrong one is far off.
            const Vec3 p = pointAt(point[0], point[1]);
            const auto near = [](int byte, double value) { return std::abs(byte - value * 255.0) <= 6.0; };
            EXPECT_TRUE(near(maps.moisture.getPixel(column, row).blue, 0.5 + 0.5 * p.x))
                << spec << " " << point[0] << "," << point[1] << " x";
            EXPECT_TRUE(near(maps.elevation.getPixel(column, row).red, 0.5 + 0.5 * p.y))
                << spec << " " << point[0] << "," << point[1] << " y";
            EXPECT_TRUE(near(maps.temperature.getPixel(column, row).red, 0.5 + 0.5 * p.z))
                << spec << " " << point[0] << "," << point[1] << " z";
        }
        EXPECT_GE(seen, 3) << spec;
    }
}

// Off the map: Mollweide's ellipse and the orthographic disc are known
// shapes; Winkel tripel's inverse returns points for plane points off the map,
// so there the round trip through PROJ decides. Pixels off the map are black
// in every picture, composite included.
TEST_F(ProjectedPlanet, PixelsOffTheMapAreMarkedAndBlack)
{
    struct Case {
        const char* spec;
        double (*shape)(double x, double y); // below 1 inside the map, above 1 outside; null: round trip
    };
    const Case cases[] = {
        {"mollweide", [](double x, double y) { return x * x / 8.0 + y * y / 2.0; }},
        {"orthographic:30,-40", [](double x, double y) { return x * x + y * y; }},
        {"winkel-tripel", nullptr},
    };
    constexpr int W = 120;
    for (const Case& c : cases) {
        const std::unique_ptr<Projection> projection = made(c.spec);
        ASSERT_TRUE(projection);
        MapImages maps;
        ASSERT_TRUE(draw(maps, *projection, W));
        const int h = maps.ground.height;
        ASSERT_EQ(maps.coverage.size(), static_cast<std::size_t>(W) * h);
        const PlaneExtent e = projection->extent();
        PJ_CONTEXT* context = proj_context_create();
        PJ* operation = proj_create(context, projection->definition().c_str());
        int off = 0;
        for (int row = 0; row < h; ++row) {
            for (int column = 0; column < W; ++column) {
                const double x = e.west + (column + 0.5) * (e.east - e.west) / W;
                const double y = e.south + (row + 0.5) * (e.north - e.south) / h;
                bool inside = false;
                if (c.shape) {
                    const double s = c.shape(x, y);
                    if (std::fabs(s - 1.0) < 1e-6)
                        continue; // on the rim: either is right
                    inside = s < 1.0;
                } else {
                    const PJ_COORD lonLat = proj_trans(operation, PJ_INV, proj_coord(x, y, 0, 0));
                    const PJ_COORD back = proj_trans(operation, PJ_FWD, lonLat);
                    inside = std::isfinite(back.xy.x) && std::fabs(back.xy.x - x) < 1e-6
                        && std::fabs(back.xy.y - y) < 1e-6;
                }
                EXPECT_EQ(maps.isOnMap(column, row), inside) << c.spec << " " << column << "," << row;
                if (inside)
                    continue;
                ++off;
                for (const Image* image : {&maps.ground, &maps.elevation, &maps.rainfall, &maps.temperature,
                         &maps.moisture, &maps.soil, &maps.riverMask})
                    ASSERT_EQ(image->getPixel(column, row), Pixel()) << c.spec << " " << column << "," << row;
                ASSERT_EQ(maps.composite.getPixel(W + column, 2 * h + row), Pixel());
                EXPECT_FALSE(maps.isOnCompositeMap(W + column, 2 * h + row));
            }
        }
        proj_destroy(operation);
        proj_context_destroy(context);
        EXPECT_GT(off, W * h / 10) << c.spec << ": the corners lie off every one of these maps";
    }
}

// Rivers are projected: a segment across the antimeridian reaches both edges
// of a world map without crossing it, and one running over the rim of a
// globe is drawn on the near side only.
TEST_F(ProjectedPlanet, RiversAreNotDrawnAcrossTheMapsBreaks)
{
    struct Case {
        const char* spec;
        RiverVertex from, to; // lonFraction 0.5 is longitude 0
        bool reachesLeft, reachesRight;
    };
    const Case cases[] = {
        // 179.64 E to 179.64 W on the equator: both edges, nothing between.
        {"mollweide", {0.999f, 0.5f, 1.0f}, {0.001f, 0.5f, 1.0f}, true, true},
        // From 85 W, near the globe's western rim (centre 0 N 0 E), to 95 W on its far side.
        {"orthographic", {0.2639f, 0.5f, 1.0f}, {0.2361f, 0.5f, 1.0f}, true, false},
    };
    constexpr int W = 200;
    for (const Case& c : cases) {
        const std::unique_ptr<Projection> projection = made(c.spec);
        ASSERT_TRUE(projection);
        MapImages dry;
        ASSERT_TRUE(draw(dry, *projection, W));
        params.riverList.release();
        params.riverList.append(c.from);
        params.riverList.append(c.to);
        MapImages wet;
        ASSERT_TRUE(draw(wet, *projection, W));
        params.riverList.release();
        const int h = wet.ground.height;
        std::vector<int> drawnColumns;
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < W; ++column)
                if (!(wet.ground.getPixel(column, row) == dry.ground.getPixel(column, row))) {
                    drawnColumns.push_back(column);
                    EXPECT_TRUE(wet.isOnMap(column, row)) << c.spec << " " << column << "," << row;
                }
        ASSERT_FALSE(drawnColumns.empty()) << c.spec;
        int left = 0;
        int right = 0;
        for (const int column : drawnColumns) {
            left += column < W / 10;
            right += column >= W - W / 10;
            EXPECT_TRUE(column < W / 10 || column >= W - W / 10) << c.spec << ": drawn across the map at " << column;
        }
        EXPECT_EQ(left > 0, c.reachesLeft) << c.spec;
        EXPECT_EQ(right > 0, c.reachesRight) << c.spec;
    }
}

// Each thread has its own PROJ context; the pictures do not depend on how
// the rows were shared. Winkel tripel takes the round-trip path.
TEST_F(ProjectedPlanet, SameBytesForOneAndThreeThreads)
{
    const RiverVertex ends[] = {{0.999f, 0.5f, 1.0f}, {0.001f, 0.5f, 1.0f}, {0.3f, 0.6f, 1.0f}, {0.31f, 0.62f, 0.5f}};
    for (const RiverVertex& v : ends)
        params.riverList.append(v);
    for (const char* spec : {"mollweide", "winkel-tripel", "orthographic:30,-40"}) {
        const std::unique_ptr<Projection> projection = made(spec);
        ASSERT_TRUE(projection);
        MapImages one;
        MapImages three;
        ASSERT_TRUE(draw(one, *projection, 150, 1));
        ASSERT_TRUE(draw(three, *projection, 150, 3));
        const std::size_t pixels = static_cast<std::size_t>(one.ground.width) * one.ground.height;
        EXPECT_EQ(std::memcmp(one.composite.pixels, three.composite.pixels, 18 * pixels), 0) << spec;
        EXPECT_EQ(one.coverage, three.coverage) << spec;
    }
}

} // namespace
