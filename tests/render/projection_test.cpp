// Projected maps: the names and strings the factory takes or refuses, which
// point of the sphere each pixel shows (checked against PROJ's own forward
// transform), the pixels off the map, rivers at the map's breaks, and the
// same bytes for any thread count.
#include <algorithm>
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
        {"", "equirectangular", 200},
        {"equirectangular", "equirectangular", 200},
        {"mollweide", "+proj=moll +R=1", 200}, // Mollweide's ellipse is twice as wide as high
        {"equal-earth", "+proj=eqearth +R=1", 195},
        {"robinson", "+proj=robin +R=1", 203},
        {"winkel-tripel", "+proj=wintri +R=1", 244},
        {"orthographic", "+proj=ortho +lat_0=0 +lon_0=0 +R=1", 400},
        {"orthographic:30,-40", "+proj=ortho +lat_0=30 +lon_0=-40 +R=1", 400},
        {"+proj=moll +lon_0=90", "+proj=moll +lon_0=90 +R=1", 200},
        {"+proj=moll +R=6371", "+proj=moll +R=6371", 200}, // its own radius is kept
        // A CRS is the projection it applies, on the planet's sphere; a
        // geographic one is longitude and latitude.
        {"EPSG:3857", "+proj=merc +lat_ts=0 +lon_0=0 +k=1 +R=1", 400},
        {"ESRI:54009", "+proj=moll +lon_0=0 +R=1", 200},
        {"+proj=ortho +lat_0=30 +lon_0=10 +type=crs", "+proj=ortho +lat_0=30 +lon_0=10 +R=1", 400},
        {"EPSG:3035", "+proj=laea +lat_0=52 +lon_0=10 +R=1", 400},
        {"EPSG:5972", "+proj=tmerc +lon_0=9 +k_0=0.9996 +R=1", 400}, // compound: its horizontal part
        {"EPSG:4326", "equirectangular", 200},
        {"WGS 84 / Pseudo-Mercator", "+proj=merc +lat_ts=0 +lon_0=0 +k=1 +R=1", 400}, // a CRS by its exact name
        {"+proj=longlat +type=crs", "equirectangular", 200},
        {"+proj=latlong", "equirectangular", 200},
        // PROJ's UTM needs an ellipsoid; on the sphere it is its transverse Mercator.
        {"EPSG:32632", "+proj=tmerc +lon_0=9 +k_0=0.9996 +R=1", 400},
        {"+proj=utm +zone=60 +south", "+proj=tmerc +lon_0=177 +k_0=0.9996 +R=1", 400},
        {"+proj=ups +south", "+proj=stere +lat_0=-90 +k_0=0.994 +R=1", 400},
        {"EPSG:5041", "+proj=stere +lat_0=90 +lon_0=0 +k=0.994 +R=1", 400}, // UPS North, as PROJ writes it
        {"+proj=etmerc +lon_0=20", "+proj=tmerc +lon_0=20 +R=1", 400},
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
        // PROJ finds "Amersfoort" and "Barbados 1938" from these: a word is
        // taken only as the whole name of what it names.
        {"foo", "not a known projection; choose equirectangular, mollweide"},
        {"bar", "not a known projection; choose equirectangular, mollweide"},
        {"+proj=axisswap +order=2,1", "not a map projection"},
        {"EPSG:99999", "PROJ refuses it: crs not found"},
        {"EPSG:4978", "a geocentric CRS (x, y, z about the earth's centre), not a map projection"},
        {"EPSG:5773", "a vertical CRS (heights), not a map projection"},
        {"+proj=utm", "UTM needs +zone=1..60"},
        {"+proj=utm +zone=61", "UTM needs +zone=1..60"},
        {"+proj=utm +zone=3.5 +type=crs", "UTM needs +zone=1..60"},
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

TEST(Bounds, ReadAndRefused)
{
    struct Case {
        const char* text;
        bool read;
        GeoBounds bounds;   // when read
        const char* reason; // part of the refusal
    };
    const Case cases[] = {
        {"-30,20,60,70", true, {-30, 20, 60, 70}, ""},
        {" 170, -10 , -170,+10", true, {170, -10, -170, 10}, ""}, // across the antimeridian
        {"-180,-90,180,90", true, {-180, -90, 180, 90}, ""},      // every longitude
        {"-30,20,60", false, {}, "is not WEST,SOUTH,EAST,NORTH: give four numbers"},
        {"-30,20,60,70,80", false, {}, "is not WEST,SOUTH,EAST,NORTH"},
        {"a,20,60,70", false, {}, "is not WEST,SOUTH,EAST,NORTH"},
        {"nan,20,60,70", false, {}, "is not WEST,SOUTH,EAST,NORTH"},
        {"-30,20,60,", false, {}, "is not WEST,SOUTH,EAST,NORTH"},
        {"-190,20,60,70", false, {}, "longitudes WEST and EAST must lie within -180..180"},
        {"-30,-91,60,70", false, {}, "latitudes SOUTH and NORTH must lie within -90..90"},
        {"-30,70,60,20", false, {}, "SOUTH must be less than NORTH"},
        {"-30,20,60,20", false, {}, "SOUTH must be less than NORTH"},
        {"60,20,60,70", false, {}, "WEST and EAST are the same meridian, so the region is empty"},
        {"180,20,-180,70", false, {}, "the same meridian"},
    };
    for (const Case& c : cases) {
        GeoBounds bounds;
        std::string reason;
        EXPECT_EQ(parseBounds(c.text, bounds, reason), c.read) << c.text << ": " << reason;
        if (c.read) {
            EXPECT_EQ(boundsText(bounds), boundsText(c.bounds)) << c.text;
        } else {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.text << ": " << reason;
            EXPECT_NE(reason.find(std::string("\"") + c.text + "\""), std::string::npos) << reason;
        }
    }
}

// Bounds a map cannot show are refused with the reason; the projection
// alone is fine in each case.
TEST(MakeProjection, RefusedBoundsSayWhy)
{
    struct Case {
        const char* spec;
        GeoBounds bounds;
        const char* reason;
    };
    const Case cases[] = {
        // Mollweide centred on Greenwich cuts the sphere at the antimeridian.
        {"mollweide", {170, -10, -170, 10},
            "projection \"mollweide\": the region 170,-10,-170,10 crosses an edge of the map, where the projection "
            "cuts the sphere; centre the map on it, e.g. with +lon_0=180"},
        {"+proj=merc +lon_0=-100", {70, -10, 90, 10}, "crosses an edge of the map"},
        // The back of the globe.
        {"orthographic", {170, -10, -170, 10},
            "projection \"orthographic\": shows no part of the region 170,-10,-170,10"},
        {"equirectangular", {0, 0, 0.01, 80}, "gives a degenerate map, 8e+03 times as high as wide"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(makeProjection(c.spec, c.bounds, error)) << c.spec;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(makeProjection(c.spec, error)) << error;
    }
}

// Projections whose whole map is infinite or mostly the far side show a
// default region of a known size on the unit sphere; the rest show all.
TEST(MakeProjection, DefaultRegions)
{
    const double pi = Pi;
    struct Case {
        const char* spec;
        PlaneExtent extent; // expected, to 1e-6 (a whole sphere's to 0.01)
        MapRegion::Source source;
        const char* rule; // how planet.json names it
    };
    const Case cases[] = {
        {"+proj=merc", {-pi, pi, -pi, pi}, MapRegion::Source::Default, "Mercator: latitudes -85.0511..85.0511"},
        {"EPSG:3857", {-pi, pi, -pi, pi}, MapRegion::Source::Default, "Mercator"},
        {"+proj=merc +lon_0=150", {-pi, pi, -pi, pi}, MapRegion::Source::Default, "Mercator"},
        // The same band about the central meridian: a square of the same size.
        {"+proj=tmerc +lon_0=30", {-pi, pi, -pi, pi}, MapRegion::Source::Default, "transverse Mercator"},
        {"+proj=utm +zone=32", {-0.9996 * pi, 0.9996 * pi, -0.9996 * pi, 0.9996 * pi}, MapRegion::Source::Default,
            "transverse Mercator"},
        // Hemispheres: stereographic radius 2 tan 45 degrees, equidistant pi / 2.
        {"+proj=stere +lat_0=90", {-2, 2, -2, 2}, MapRegion::Source::Default, "stereographic"},
        {"+proj=stere +lat_0=30 +lon_0=-60", {-2, 2, -2, 2}, MapRegion::Source::Default, "stereographic"},
        {"+proj=aeqd +lat_0=-90", {-pi / 2, pi / 2, -pi / 2, pi / 2}, MapRegion::Source::Default, "polar aspect"},
        {"+proj=gnom +lat_0=40 +lon_0=20", {-std::sqrt(3.0), std::sqrt(3.0), -std::sqrt(3.0), std::sqrt(3.0)},
            MapRegion::Source::Default, "gnomonic: within 60 degrees"},
        // Not a polar aspect: the whole sphere, the antipode the rim (found
        // to the extent search's half degree).
        {"+proj=aeqd +lat_0=45", {-pi, pi, -pi, pi}, MapRegion::Source::Whole, ""},
        {"mollweide", {-2 * std::sqrt(2.0), 2 * std::sqrt(2.0), -std::sqrt(2.0), std::sqrt(2.0)},
            MapRegion::Source::Whole, ""},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<Projection> projection = made(c.spec);
        ASSERT_TRUE(projection);
        const PlaneExtent& e = projection->extent();
        const double within = c.source == MapRegion::Source::Whole ? 0.01 : 1e-6;
        EXPECT_NEAR(e.west, c.extent.west, within) << c.spec;
        EXPECT_NEAR(e.east, c.extent.east, within) << c.spec;
        EXPECT_NEAR(e.south, c.extent.south, within) << c.spec;
        EXPECT_NEAR(e.north, c.extent.north, within) << c.spec;
        EXPECT_EQ(projection->region().source(), c.source) << c.spec;
        EXPECT_EQ(projection->region().rule().rfind(c.rule, 0), 0u) << projection->region().rule();
    }
    // A conic: its standard parallels widened by 30 degrees.
    const std::unique_ptr<Projection> conic = made("+proj=lcc +lat_1=33 +lat_2=45");
    ASSERT_TRUE(conic);
    EXPECT_EQ(boundsText(conic->region().bounds()), "-180,3,180,75");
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
        const std::shared_ptr<const FinishedPlanet> finished = FinishedPlanet::make(planet, params, MapRequest{});
        return finished && MapRenderer(options).drawMaps(maps, width, projection.mapHeight(width), 1.0f, *finished);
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

// On a region's map a river runs on across the antimeridian when the region
// does, and one outside the region is not drawn at all.
TEST_F(ProjectedPlanet, RiversOfARegion)
{
    std::string error;
    const std::unique_ptr<Projection> pacific = makeProjection("equirectangular", GeoBounds{170, -10, -170, 10}, error);
    ASSERT_TRUE(pacific) << error;
    constexpr int W = 100;
    MapImages dry;
    ASSERT_TRUE(draw(dry, *pacific, W));
    // 179.64 E to 179.64 W on the equator, then 10 E to 12 E.
    for (const RiverVertex& v : {RiverVertex{0.999f, 0.5f, 1.0f}, RiverVertex{0.001f, 0.5f, 1.0f},
             RiverVertex{0.528f, 0.5f, 1.0f}, RiverVertex{0.533f, 0.5f, 1.0f}})
        params.riverList.append(v);
    MapImages wet;
    ASSERT_TRUE(draw(wet, *pacific, W));
    params.riverList.release();
    int drawn = 0;
    for (int row = 0; row < W; ++row)
        for (int column = 0; column < W; ++column)
            if (!(wet.ground.getPixel(column, row) == dry.ground.getPixel(column, row))) {
                ++drawn;
                // 179.64 E is column 48.2, 179.64 W column 51.8, the equator row 50.
                EXPECT_TRUE(column >= 47 && column <= 52 && row >= 49 && row <= 50) << column << "," << row;
            }
    EXPECT_GE(drawn, 4);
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

// PROJ's inverse of a plane point and the forward transform back, made
// here without the renderer's code: the point of the sphere a plane point
// shows, or false when it is off the map.
bool inverseWithProj(PJ* operation, double x, double y, double& lon, double& lat)
{
    const PJ_COORD lonLat = proj_trans(operation, PJ_INV, proj_coord(x, y, 0, 0));
    const PJ_COORD back = proj_trans(operation, PJ_FWD, lonLat);
    lon = proj_todeg(lonLat.lp.lam);
    lat = proj_todeg(lonLat.lp.phi);
    return std::isfinite(back.xy.x) && std::isfinite(back.xy.y) && std::fabs(back.xy.x - x) < 1e-9
        && std::fabs(back.xy.y - y) < 1e-9;
}

// The position-coded panels show the sphere point at (lon, lat).
void expectShows(const MapImages& maps, int column, int row, double lon, double lat, const std::string& where)
{
    const Vec3 p = pointAt(lon, lat);
    const auto near = [](int byte, double value) { return std::abs(byte - value * 255.0) <= 6.0; };
    EXPECT_TRUE(near(maps.moisture.getPixel(column, row).blue, 0.5 + 0.5 * p.x)) << where;
    EXPECT_TRUE(near(maps.elevation.getPixel(column, row).red, 0.5 + 0.5 * p.y)) << where;
    EXPECT_TRUE(near(maps.temperature.getPixel(column, row).red, 0.5 + 0.5 * p.z)) << where;
}

// A world map's edges lie 180 degrees from its central meridian, and the
// extent is searched in that frame, so Mollweide's map is the whole
// ellipse, 4 sqrt 2 by 2 sqrt 2 and W x W/2, whatever the meridian. Every
// pixel is checked against PROJ's inverse of its centre, made here: on the
// map exactly where PROJ takes it back to the sphere, and showing that
// point; so the opaque pixels of each row mirror each other.
TEST_F(ProjectedPlanet, MollweideOfAnyCentralMeridianIsTheWholeEllipse)
{
    constexpr int W = 64;
    constexpr int H = W / 2;
    const double a = 2.0 * std::sqrt(2.0);
    const double b = std::sqrt(2.0);
    for (const char* meridian : {"-179.5", "-100", "0.25", "150", "180"}) {
        const std::string spec = std::string("+proj=moll +lon_0=") + meridian;
        const std::unique_ptr<Projection> projection = made(spec);
        ASSERT_TRUE(projection);
        const PlaneExtent& e = projection->extent();
        EXPECT_NEAR(e.west, -a, 1e-12) << spec;
        EXPECT_NEAR(e.east, a, 1e-12) << spec;
        EXPECT_NEAR(e.south, -b, 1e-10) << spec; // PROJ puts the poles 3e-11 short of sqrt 2
        EXPECT_NEAR(e.north, b, 1e-10) << spec;
        EXPECT_EQ(projection->mapHeight(2048), 1024) << spec;
        MapImages maps;
        ASSERT_TRUE(draw(maps, *projection, W));
        ASSERT_EQ(maps.ground.height, H);
        PJ_CONTEXT* context = proj_context_create();
        PJ* operation = proj_create(context, (spec + " +R=1").c_str());
        for (int row = 0; row < H; ++row) {
            int first = W;
            int last = -1;
            for (int column = 0; column < W; ++column) {
                const double x = -a + (column + 0.5) * 2.0 * a / W;
                const double y = -b + (row + 0.5) * 2.0 * b / H;
                if (std::fabs(x * x / (a * a) + y * y / (b * b) - 1.0) < 1e-9)
                    continue; // on the rim: either is right
                double lon = 0.0;
                double lat = 0.0;
                const bool inside = inverseWithProj(operation, x, y, lon, lat);
                const std::string where = spec + " pixel " + std::to_string(column) + "," + std::to_string(row);
                ASSERT_EQ(maps.isOnMap(column, row), inside) << where;
                if (!inside)
                    continue;
                first = std::min(first, column);
                last = std::max(last, column);
                expectShows(maps, column, row, lon, lat, where);
            }
            EXPECT_LE(std::abs(first - (W - 1 - last)), 1) << spec << " row " << row;
        }
        proj_destroy(operation);
        proj_context_destroy(context);
    }
}

// A regional map is the box around the region's projected points at the
// requested width, and shows the region's points only: every pixel is
// checked against an inverse made here (PROJ's, or degrees for the
// equirectangular map) and the region's own test, and the box is tight,
// with pixels on the map in its first and last rows and columns.
TEST_F(ProjectedPlanet, RegionsShowOnlyTheirPoints)
{
    struct Case {
        const char* spec;
        GeoBounds bounds;
        int heightAt96; // mapHeight(96); 0: not checked
    };
    const Case cases[] = {
        {"equirectangular", {170, -10, -170, 10}, 96}, // across the antimeridian, without a break
        {"equirectangular", {-180, 80, 180, 90}, 3},   // at a pole
        {"+proj=stere +lat_0=90", {-180, 60, 180, 90}, 96},
        {"+proj=moll +lon_0=180", {170, -10, -170, 10}, 0},
        {"mollweide", {-20, -90, 20, -60}, 0},
        {"orthographic:-40,175", {160, -50, -170, -30}, 0},
    };
    constexpr int W = 96;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.spec) + " " + boundsText(c.bounds));
        std::string error;
        const std::unique_ptr<Projection> projection = makeProjection(c.spec, c.bounds, error);
        ASSERT_TRUE(projection) << error;
        EXPECT_EQ(projection->region().source(), MapRegion::Source::Asked);
        if (c.heightAt96 > 0) {
            EXPECT_EQ(projection->mapHeight(W), c.heightAt96);
        }
        MapImages maps;
        ASSERT_TRUE(draw(maps, *projection, W));
        const int h = maps.ground.height;
        const PlaneExtent& e = projection->extent();
        const bool degrees = projection->definition() == "equirectangular";
        PJ_CONTEXT* context = proj_context_create();
        PJ* operation = degrees ? nullptr : proj_create(context, projection->definition().c_str());
        const double span = c.bounds.east - c.bounds.west + (c.bounds.east > c.bounds.west ? 0.0 : 360.0);
        int firstColumn = W, lastColumn = -1, firstRow = h, lastRow = -1;
        for (int row = 0; row < h; ++row) {
            for (int column = 0; column < W; ++column) {
                const double x = e.west + (column + 0.5) * (e.east - e.west) / W;
                const double y = e.south + (row + 0.5) * (e.north - e.south) / h;
                double lon = x > 180.0 ? x - 360.0 : x;
                double lat = y;
                const bool shown = degrees || inverseWithProj(operation, x, y, lon, lat);
                const double east = std::fmod(lon - c.bounds.west + 720.0, 360.0);
                const double margin = std::min({east, span - east, lat - c.bounds.south, c.bounds.north - lat});
                if (shown && std::fabs(margin) < 1e-6)
                    continue; // on the region's edge: either is right
                const bool inside = shown && margin > 0.0;
                const std::string where = "pixel " + std::to_string(column) + "," + std::to_string(row);
                ASSERT_EQ(maps.isOnMap(column, row), inside) << where << " at " << lon << "," << lat;
                if (!inside)
                    continue;
                expectShows(maps, column, row, lon, lat, where);
                firstColumn = std::min(firstColumn, column);
                lastColumn = std::max(lastColumn, column);
                firstRow = std::min(firstRow, row);
                lastRow = std::max(lastRow, row);
            }
        }
        EXPECT_EQ(firstColumn, 0);
        EXPECT_EQ(lastColumn, W - 1);
        EXPECT_EQ(firstRow, 0);
        EXPECT_EQ(lastRow, h - 1);
        if (operation)
            proj_destroy(operation);
        proj_context_destroy(context);
    }
}

} // namespace
