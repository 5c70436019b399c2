// Every file of a run read back with its own library: sizes, bit depths,
// bands and their names, georeferencing, the heightmap's scale and the
// sidecar (the rivers have rivers_test).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>

#include <geotiff/geotiffio.h>
#include <geotiff/xtiffio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>
#include <tiffio.h>

#include "DataLayers.h"
#include "GeoCoordinates.h"
#include "GeoTiffWriter.h"
#include "HeightmapWriter.h"
#include "MapRenderer.h"
#include "PlanetJsonWriter.h"
#include "PngFile.h"
#include "Projection.h"
#include "Version.h"
#include "output/ReadBack.h"
#include "output/SmallRun.h"

namespace {

// Sizes in these tests derive from the shared run's width. It must not exceed 256, because the
// GeoTIFF test expects a single tile and no overviews, and must be above 17, because one of the
// cells read lies in column 17.
constexpr int W = SmallRun::Width;
constexpr int H = W / 2;

// Samples the shared run's finished planet once, on first use, and hands the same lattice to each
// later caller. Its row 0 is the southernmost, while the files start in the north, so file row r
// is compared with lattice row H - 1 - r.
const DataLayers& sharedLayers()
{
    static const DataLayers layers = [] {
        DataLayers sampled;
        sampled.sample(*SmallRun::shared().run->finishedPlanet(), W, H, 1);
        return sampled;
    }();
    return layers;
}

// A missing, empty or malformed file makes the parser throw, which fails the calling test; there
// is no empty result to check for.
nlohmann::json readJson(const std::string& path)
{
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An ASCII tag of the current directory, "" when it has none. A reader that
// was not taught the tag reads it as an anonymous one, with its count.
std::string asciiTag(TIFF* tif, std::uint32_t tag)
{
    const TIFFField* field = TIFFFieldWithTag(tif, tag);
    if (!field)
        return "";
    const bool counted = TIFFFieldPassCount(field);
    std::uint32_t count = 0;
    const char* text = nullptr;
    if (!(counted ? TIFFGetField(tif, tag, &count, &text) : TIFFGetField(tif, tag, &text)) || !text)
        return "";
    return counted ? std::string(text, strnlen(text, count)) : std::string(text);
}

// One level of a tiled, band-separate float TIFF read back tile by tile:
// every band's plane, rows from the north.
struct TiffLevel {
    // Stays false until each tile of each band has been read. After a failure the sizes and some
    // planes may already be filled in, so callers check this first.
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<std::vector<float>> planes; // [band][row * width + column]
};

// Selects the level's directory and leaves the handle there, so tags the caller reads afterwards
// belong to this level. The pyramid test relies on that for the subfile type. Samples are taken to
// be 32-bit floats; the function does not check it.
TiffLevel readTiffLevel(TIFF* tif, int level)
{
    TiffLevel read;
    std::uint32_t width = 0, height = 0, tileWidth = 0, tileHeight = 0;
    std::uint16_t samples = 0;
    if (!TIFFSetDirectory(tif, static_cast<tdir_t>(level)) || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width)
        || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) || !TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth)
        || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight) || !TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples))
        return read;
    read.width = static_cast<int>(width);
    read.height = static_cast<int>(height);
    // Sized for a whole tile, because libtiff delivers full tiles even where they reach past the
    // east or south edge of the picture.
    std::vector<float> tile(static_cast<std::size_t>(tileWidth) * tileHeight);
    for (std::uint16_t band = 0; band < samples; ++band) {
        std::vector<float> plane(static_cast<std::size_t>(width) * height);
        for (std::uint32_t ty = 0; ty < height; ty += tileHeight)
            for (std::uint32_t tx = 0; tx < width; tx += tileWidth) {
                // The tile is named by a pixel inside it, not by a tile index. The last argument
                // picks the band, which works because each band has tiles of its own.
                if (TIFFReadTile(tif, tile.data(), tx, ty, 0, band) < 0)
                    return read;
                // Copies only what lies inside the picture. At a width of 530 the tiles start at
                // columns 0, 256 and 512, and the last one gives 530 - 512 = 18 columns; its other
                // columns are padding.
                for (std::uint32_t r = 0; r < tileHeight && ty + r < height; ++r)
                    for (std::uint32_t c = 0; c < tileWidth && tx + c < width; ++c)
                        plane[(ty + r) * width + tx + c] = tile[r * tileWidth + c];
            }
        read.planes.push_back(std::move(plane));
    }
    read.ok = true;
    return read;
}

TEST(ColourPngTest, MapsAreEightBitRgbOfTheirPictureSizes)
{
    const SmallRun& run = SmallRun::shared();
    // Checked first because the later tests read this run's files: a failed run shows its own
    // message here instead of only a string of unreadable files.
    ASSERT_TRUE(run.outcome) << run.outcome.message;
    const struct {
        const char* file;
        int width;
        int height;
    } cases[] = {{"ground.png", W, H}, {"composite.png", 2 * W, 3 * H}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const PngContents png = readPng(run.file(c.file));
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_RGB);
    }
}

TEST(ColourPngTest, PngHoldsTheBitmapsPixels)
{
    const SmallRun& run = SmallRun::shared();
    for (const char* name : {"ground", "composite"}) {
        SCOPED_TRACE(name);
        const PngContents png = readPng(run.file(std::string(name) + ".png"));
        // The rows are compared as they come, so readBitmap must return them in the PNG's order,
        // top row first and red before blue, although a BMP file usually keeps them bottom up and
        // blue first.
        const BitmapContents bmp = readBitmap(run.file(std::string(name) + ".bmp"));
        ASSERT_EQ(bmp.height, png.height);
        // Strict equality is demanded here: both files hold the same picture.
        EXPECT_EQ(bmp.rows, png.rows);
    }
}

// The PNG helper's three kinds, a 2 x 2 picture each: row 0 written is the
// top row read, samples kept exactly.
TEST(PngFileTest, KindsReadBackAsWritten)
{
    TempFolder folder;
    const struct {
        PngPicture::Kind kind;
        int bitDepth;
        int colourType;
        int bytesPerPixel;
    } cases[] = {
        {PngPicture::Kind::Rgb8, 8, PNG_COLOR_TYPE_RGB, 3},
        {PngPicture::Kind::Rgba8, 8, PNG_COLOR_TYPE_RGB_ALPHA, 4},
        {PngPicture::Kind::Grey16, 16, PNG_COLOR_TYPE_GRAY, 2},
    };
    for (const auto& c : cases) {
        // Gives each kind its own number in the trace: 82 for RGB, 86 for RGB with alpha, 160 for
        // 16-bit grey.
        SCOPED_TRACE(c.bitDepth * 10 + c.colourType);
        PngPicture picture;
        picture.kind = c.kind;
        picture.width = 2;
        picture.height = 2;
        // Each byte tells its place: row 0 counts up from 0 and row 1 from 16. A row has at most
        // eight bytes, so no value occurs twice and a swapped row or channel is caught.
        picture.fillRow = [&c](int r, std::uint8_t* bytes) {
            for (int i = 0; i < 2 * c.bytesPerPixel; ++i)
                bytes[i] = static_cast<std::uint8_t>(16 * r + i);
        };
        picture.texts = {{"Key", "value"}};
        std::string reason;
        ASSERT_TRUE(writePng(folder.file("p.png"), picture, reason)) << reason;
        const PngContents png = readPng(folder.file("p.png"));
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.bitDepth, c.bitDepth);
        EXPECT_EQ(png.colourType, c.colourType);
        EXPECT_EQ(png.texts.at("Key"), "value");
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < 2 * c.bytesPerPixel; ++i) {
                // 16-bit samples are stored big-endian; the rows held them natively.
                const int stored = c.bitDepth == 16 ? (i ^ 1) : i;
                // For 16-bit grey on a little-endian machine, row 1 begins with bytes 16 and 17,
                // which form the sample 17 * 256 + 16. The file stores 17 first, so byte 0 as
                // written is found at index 1.
                EXPECT_EQ(png.rows[r][stored], 16 * r + i) << r << "," << i;
            }
    }
    std::string reason;
    PngPicture picture;
    picture.width = picture.height = 1;
    picture.fillRow = [](int, std::uint8_t* bytes) { bytes[0] = bytes[1] = bytes[2] = 0; };
    // A folder that does not exist must give false and the system's own error text, without the
    // path; the caller adds the file's name.
    EXPECT_FALSE(writePng(folder.file("missing/p.png"), picture, reason));
    EXPECT_EQ(reason, "No such file or directory");
}

// 16-bit heightmap: the sample of round(65535 (e - low) / (high - low)).
TEST(HeightmapTest, SampleScale)
{
    // Two cases cannot go through the formula. Equal low and high would divide zero by zero, and a
    // value that is not a number has no defined conversion to an integer; both must come out as 0.
    const struct {
        float elevation;
        float low;
        float high;
        int expected;
    } cases[] = {
        {-0.2f, -0.2f, 0.8f, 0},        // lowest rock
        {0.8f, -0.2f, 0.8f, 65535},     // highest rock
        {0.3f, -0.2f, 0.8f, 32768},     // halfway rounds up from 32767.5
        {0.55f, 0.5f, 0.6f, 32768},     // halfway of another range
        {-1.0f, -0.2f, 0.8f, 0},        // below the range clamps
        {2.0f, -0.2f, 0.8f, 65535},     // above the range clamps
        {0.4f, 0.4f, 0.4f, 0},          // no relief at all
        {std::nanf(""), 0.0f, 1.0f, 0}, // not a number
    };
    for (const auto& c : cases)
        EXPECT_EQ(heightmapSample(c.elevation, c.low, c.high), c.expected) << c.elevation;
}

TEST(HeightmapTest, SixteenBitGreyOfTheElevationLayerNorthUp)
{
    const SmallRun& run = SmallRun::shared();
    const PlanetParams& params = run.run->params();
    const PngContents png = readPng(run.file("heightmap.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, W);
    EXPECT_EQ(png.height, H);
    EXPECT_EQ(png.bitDepth, 16);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_GRAY);
    // The sea level goes through the same scale as the pixels, so a reader can tell land from sea
    // by comparing samples. The PNG text and planet.json must both give this number.
    const int seaSample = heightmapSample(params.seaLevel, params.elevationLow, params.elevationHigh);
    EXPECT_EQ(png.texts.at("SeaLevel"), std::to_string(seaSample));
    // Strict equality after a trip through text: the writer has to print enough digits to give
    // back the same float, up to nine significant ones.
    EXPECT_EQ(std::stof(png.texts.at("ElevationLow")), params.elevationLow);
    EXPECT_EQ(std::stof(png.texts.at("ElevationHigh")), params.elevationHigh);
    EXPECT_EQ(readJson(run.file("planet.json"))["files"]["heightmap.png"]["seaLevelSample"], seaSample);

    const DataLayers& layers = sharedLayers();
    // The two start at the opposite ends of the range, so the first pixel replaces them whatever
    // its value.
    int lowest = 65535;
    int highest = 0;
    for (int r = 0; r < H; ++r)
        for (int x = 0; x < W; ++x) {
            // PNG stores the high byte first: bytes 0x12 and 0x34 make 0x1234.
            const int stored = png.rows[r][2 * x] << 8 | png.rows[r][2 * x + 1];
            const float elevation = layers.at(Layer::Elevation, x, H - 1 - r);
            // An assertion, so the first wrong pixel ends the test instead of reporting a whole
            // shifted picture pixel by pixel.
            ASSERT_EQ(stored, heightmapSample(elevation, params.elevationLow, params.elevationHigh)) << x << "," << r;
            lowest = std::min(lowest, stored);
            highest = std::max(highest, stored);
        }
    // The map samples the planet's range: ocean floors and peaks both show.
    EXPECT_LT(lowest, seaSample);
    EXPECT_GT(highest, seaSample);
}

TEST(GeoTiffTest, SevenNamedFloatBandsOfTheLayersInCompressedTiles)
{
    const SmallRun& run = SmallRun::shared();
    // The GeoTIFF library's open call also makes its tags known to libtiff; the georeferencing
    // test needs them to read scale and tie point.
    TIFF* tif = XTIFFOpen(run.file("layers.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint32_t tileWidth = 0, tileHeight = 0;
    std::uint16_t samples = 0, bits = 0, format = 0, planar = 0, compression = 0, predictor = 0;
    // The results of these calls are not checked: a tag that is absent leaves its variable at
    // zero, and no expectation below accepts zero.
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor);
    ASSERT_TRUE(TIFFIsTiled(tif));
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    EXPECT_EQ(tileWidth, 256u);
    EXPECT_EQ(tileHeight, 256u);
    EXPECT_EQ(samples, LayerCount);
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(format, SAMPLEFORMAT_IEEEFP);
    EXPECT_EQ(planar, PLANARCONFIG_SEPARATE);
    EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
    EXPECT_EQ(predictor, PREDICTOR_FLOATINGPOINT);
    // A lattice of one tile has no overviews.
    EXPECT_EQ(TIFFNumberOfDirectories(tif), 1);

    // Band names in the GDAL metadata, sample by sample.
    const std::string names[LayerCount]
        = {"elevation", "temperature", "moisture", "rainfall", "water_depth", "water_flow", "soil"};
    const TIFFField* gdalTag = TIFFFieldWithTag(tif, TIFFTAG_GDAL_METADATA);
    ASSERT_NE(gdalTag, nullptr);
    std::uint32_t length = 0;
    void* raw = nullptr;
    ASSERT_TRUE(
        TIFFGetField(tif, TIFFTAG_GDAL_METADATA, &length, &raw) || TIFFGetField(tif, TIFFTAG_GDAL_METADATA, &raw));
    const std::string xml = static_cast<const char*>(raw);
    // The search is for literal text, so the order of the attributes counts as well as their
    // values. The sample number is the band counted from 0, in the order of the Layer values.
    for (int band = 0; band < LayerCount; ++band)
        EXPECT_NE(xml.find("<Item name=\"DESCRIPTION\" sample=\"" + std::to_string(band) + "\" role=\"description\">"
                      + names[band] + "</Item>"),
            std::string::npos)
            << xml;

    // Every value, north row first. Strict equality is demanded here: the
    // file stores the very floats the planet gives.
    const DataLayers& layers = sharedLayers();
    // Directory 0 is the full-size picture.
    const TiffLevel read = readTiffLevel(tif, 0);
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(read.width, W);
    ASSERT_EQ(read.height, H);
    for (int band = 0; band < LayerCount; ++band)
        for (int r = 0; r < H; ++r)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(read.planes[band][r * W + x], layers.at(static_cast<Layer>(band), x, H - 1 - r))
                    << band << ": " << x << "," << r;
    XTIFFClose(tif);
}

// Cell (x, y) of the lattice holds the renderer's sample at the cell's
// centre, longitude -180 + 360 (x + 0.5) / W and latitude
// 90 - 180 (r + 0.5) / H for file row r: the map fractions of those degrees,
// located and interpolated as a map pixel is.
TEST(GeoTiffTest, CellsHoldTheRenderersSampleAtTheirCentres)
{
    const SmallRun& run = SmallRun::shared();
    const FinishedPlanet& planet = *run.run->finishedPlanet();
    TIFF* tif = XTIFFOpen(run.file("layers.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    const TiffLevel read = readTiffLevel(tif, 0);
    XTIFFClose(tif);
    ASSERT_TRUE(read.ok);
    // Four of the cells lie at the north-west, south-east and north-east corners and at the
    // middle, where a flipped or shifted lattice shows; the fifth is an ordinary cell off any
    // symmetry.
    const std::pair<int, int> cells[] = {{0, 0}, {W - 1, H - 1}, {W / 2, H / 2}, {17, 5}, {W - 1, 0}};
    for (const auto& [x, r] : cells) {
        // The half moves from the cell's edge to its centre. Column W / 2 gives 180 / W degrees,
        // half a cell east of the zero meridian, and row H / 2 gives -90 / H, half a cell south of
        // the equator.
        const double lon = -180.0 + 360.0 * (x + 0.5) / W;
        const double lat = 90.0 - 180.0 * (r + 0.5) / H;
        // Worked out in double and narrowed once at the end. Rounding at other steps could change
        // the last bit and with it the interpolated values, which are compared exactly.
        const float u = static_cast<float>(lonFractionOf(lon));
        const float v = static_cast<float>(latFractionOf(lat));
        // Both calls take the latitude fraction before the longitude fraction; both are floats, so
        // a swap would compile.
        const SurfacePoint p
            = planet.values().interpolate(MapRenderer::locateSample(planet.shape(), Planet::directionAt(v, u), v, u));
        // Listed in band order; a change to the order of the Layer values has to be made here too.
        const float expected[LayerCount]
            = {p.elevation, p.temperature, p.moisture, p.rainfall, p.waterDepth, p.waterFlow, p.soil};
        for (int band = 0; band < LayerCount; ++band)
            EXPECT_EQ(read.planes[band][r * W + x], expected[band]) << band << ": " << x << "," << r;
    }
}

TEST(GeoTiffTest, LongitudeLatitudeOnTheSphere)
{
    const SmallRun& run = SmallRun::shared();
    TIFF* tif = XTIFFOpen(run.file("layers.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint16_t count = 0;
    double* scale = nullptr;
    double* tiepoint = nullptr;
    // The arrays belong to the open file, so they are read before it is closed.
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_GEOPIXELSCALE, &count, &scale));
    ASSERT_EQ(count, 3);
    EXPECT_DOUBLE_EQ(scale[0], 360.0 / W);
    EXPECT_DOUBLE_EQ(scale[1], 180.0 / H);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_GEOTIEPOINTS, &count, &tiepoint));
    // One tie point is six numbers: column, row and depth in the raster, then longitude, latitude
    // and height. Indices 3 and 4 are therefore the place of raster corner (0, 0).
    ASSERT_EQ(count, 6);
    EXPECT_EQ(tiepoint[0], 0.0);
    EXPECT_EQ(tiepoint[1], 0.0);
    EXPECT_EQ(tiepoint[3], -180.0);
    EXPECT_EQ(tiepoint[4], 90.0);
    // The cells cover the globe exactly: the bottom-right corner is (180, -90).
    EXPECT_DOUBLE_EQ(tiepoint[3] + scale[0] * W, 180.0);
    // The scale is positive while rows run south, hence the minus: 90 - (180 / H) * H = -90.
    EXPECT_DOUBLE_EQ(tiepoint[4] - scale[1] * H, -90.0);

    // A second handle on the same open file, for the GeoTIFF keys. It is freed before the file it
    // reads from is closed.
    GTIF* gtif = GTIFNew(tif);
    ASSERT_NE(gtif, nullptr);
    std::uint16_t modelType = 0, rasterType = 0, geographic = 0, ellipsoid = 0, angular = 0;
    double major = 0.0, minor = 0.0;
    GTIFKeyGet(gtif, GTModelTypeGeoKey, &modelType, 0, 1);
    GTIFKeyGet(gtif, GTRasterTypeGeoKey, &rasterType, 0, 1);
    GTIFKeyGet(gtif, GeographicTypeGeoKey, &geographic, 0, 1);
    GTIFKeyGet(gtif, GeogEllipsoidGeoKey, &ellipsoid, 0, 1);
    GTIFKeyGet(gtif, GeogAngularUnitsGeoKey, &angular, 0, 1);
    GTIFKeyGet(gtif, GeogSemiMajorAxisGeoKey, &major, 0, 1);
    GTIFKeyGet(gtif, GeogSemiMinorAxisGeoKey, &minor, 0, 1);
    EXPECT_EQ(modelType, ModelTypeGeographic);
    // With pixels as areas, the tie point is the outer corner of the first cell. Read as a point
    // it would be the cell's centre, and the map would shift by half a cell.
    EXPECT_EQ(rasterType, RasterPixelIsArea);
    EXPECT_EQ(geographic, KvUserDefined);
    EXPECT_EQ(ellipsoid, KvUserDefined);
    EXPECT_EQ(angular, Angular_Degree);
    EXPECT_EQ(major, 6371000.0);
    // Equal axes make the ellipsoid a sphere.
    EXPECT_EQ(minor, major);
    GTIFFree(gtif);
    XTIFFClose(tif);
}

TEST(PlanetJsonTest, SettingsStatisticsVersionAndEveryFile)
{
    const SmallRun& run = SmallRun::shared();
    const PlanetParams& params = run.run->params();
    const nlohmann::json planet = readJson(run.file("planet.json"));
    EXPECT_EQ(planet["program"]["version"], geoweaveVersion());
    EXPECT_EQ(planet["settings"]["seed"], 19800518);
    EXPECT_EQ(planet["settings"]["width"], W);
    EXPECT_EQ(planet["settings"]["projection"]["name"], "equirectangular");
    // The built-in map has no separate definition, so its name stands in both places.
    EXPECT_EQ(planet["settings"]["projection"]["definition"], "equirectangular");
    // The statistics read back as the very floats of the summary line.
    const std::pair<const char*, float> statistics[] = {{"elevationLow", params.elevationLow},
        {"elevationHigh", params.elevationHigh}, {"seaLevel", params.seaLevel}, {"waterFlowing", params.waterFlowing},
        {"rainfall", params.rainfall}, {"temperatureLow", params.temperatureLow},
        {"temperatureHigh", params.temperatureHigh}, {"tileElevDiff", params.tileElevDiff}};
    for (const auto& [name, value] : statistics)
        EXPECT_EQ(planet["statistics"][name].get<float>(), value) << name;
    // planet.json lists itself along with the other files.
    for (const char* file : {"ground.png", "composite.png", "ground.bmp", "composite.bmp", "heightmap.png",
             "layers.tif", "rivers.geojson", "planet.json"})
        EXPECT_TRUE(planet["files"].contains(file)) << file;
    EXPECT_EQ(planet["files"]["layers.tif"]["bands"].size(), static_cast<std::size_t>(LayerCount));
    // Searching backwards from position 0 can match only at the start, so this tests how the text
    // begins and leaves the rest of it free.
    EXPECT_EQ(planet["units"]["temperature"].get<std::string>().rfind("degrees Celsius", 0), 0u);
}

// A projection known by any name, as a front end might pass one on.
class NamedProjection final : public Projection {
public:
    // The one string serves as both name and definition, so a test sees how a writer treats it in
    // either place. The extent is the whole globe in degrees.
    explicit NamedProjection(const std::string& name)
        : Projection(name, name, PlaneExtent{-180.0, 180.0, -90.0, 90.0})
    {
    }
    bool isEquirectangular() const override { return true; }
    // There is no transform to give, so this projection suits only writers that do not project
    // points through it.
    std::unique_ptr<ProjectionTransform> newTransform() const override { return nullptr; }
};

// User text that is not UTF-8 cannot be JSON: its malformed bytes become
// U+FFFD and the file is written, valid, instead of the writer throwing.
TEST(PlanetJsonTest, UserTextThatIsNotUtf8IsReplaced)
{
    const SmallRun& run = SmallRun::shared();
    const std::string replacement = "\xef\xbf\xbd";
    // The number of replacements follows the malformed parts, not the bytes. A sequence cut short
    // after two good bytes gives one. The surrogate gives three, because 0xA0 may not follow 0xED
    // and so each byte is wrong by itself.
    const struct {
        std::string name;
        std::string written;
    } cases[] = {
        {"+proj=moll +lon_0=\xff", "+proj=moll +lon_0=" + replacement},
        {"caf\xc3\xa9 \xe2\x82", "caf\xc3\xa9 " + replacement},             // a sequence cut short
        {"\xed\xa0\x80!", replacement + replacement + replacement + "!"},   // a surrogate
        {"\"quoted\"\t\x01 \xe2\x82\xac", "\"quoted\"\t\x01 \xe2\x82\xac"}, // well-formed text is kept
    };
    for (const auto& c : cases) {
        const NamedProjection projection(c.name);
        const FinishedPlanet& finished = *run.run->finishedPlanet();
        // Both pointers are null: the JSON writer has to manage with the planet, its parameters
        // and the projection.
        const RunProducts products{
            run.run->request().map, finished, finished.params(), projection, nullptr, nullptr, {}};
        // A name of its own in the shared folder, so the run's planet.json stays as other tests
        // expect it.
        const std::string path = run.folder.file("user-text.json");
        std::string reason;
        ASSERT_TRUE(PlanetJsonWriter().write(path, products, reason)) << reason;
        const nlohmann::json planet = readJson(path);
        EXPECT_EQ(planet["settings"]["projection"]["name"], c.written);
        EXPECT_EQ(planet["settings"]["projection"]["definition"], c.written);
    }
}

// The pyramid of a lattice that is no whole number of tiles or overview
// factors: every level's size, and every overview pixel the mean of the
// cells it covers (summed in double, rounded to float), the partial ones at
// the east and south edges included, and every level declaring NaN no data;
// the same in classic TIFF and BigTIFF.
TEST(GeoTiffTest, OverviewsAverageTheCellsTheyCover)
{
    constexpr int Wide = 530;
    constexpr int High = 265;
    const SmallRun& run = SmallRun::shared();
    const FinishedPlanet& finished = *run.run->finishedPlanet();
    DataLayers layers;
    ASSERT_TRUE(layers.sample(finished, Wide, High, 0));
    const NamedProjection projection("equirectangular");
    const RunProducts products{run.run->request().map, finished, finished.params(), projection, nullptr, &layers, {}};
    const struct {
        int width;
        int height;
        int factor;
    } levels[] = {{Wide, High, 1}, {265, 133, 2}, {133, 67, 4}};
    const struct {
        TiffOffsets offsets;
        const char* magic; // the file's first four bytes: classic TIFF or BigTIFF, little-endian
    } kinds[] = {{TiffOffsets::AsNeeded, "II*"}, {TiffOffsets::Always64, "II+"}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.magic);
        const std::string path = run.folder.file("pyramid.tif");
        std::string reason;
        ASSERT_TRUE(GeoTiffWriter(kind.offsets).write(path, products, reason)) << reason;
        EXPECT_EQ(readText(path).substr(0, 4), std::string(kind.magic, 4));
        TIFF* tif = XTIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        EXPECT_EQ(TIFFNumberOfDirectories(tif), 3);
        for (int level = 0; level < 3; ++level) {
            SCOPED_TRACE(level);
            const TiffLevel read = readTiffLevel(tif, level);
            ASSERT_TRUE(read.ok);
            const int f = levels[level].factor;
            ASSERT_EQ(read.width, levels[level].width);
            ASSERT_EQ(read.height, levels[level].height);
            std::uint32_t subfile = 0;
            TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfile);
            EXPECT_EQ(subfile, level == 0 ? 0u : static_cast<std::uint32_t>(FILETYPE_REDUCEDIMAGE));
            // GDAL reads each level's no-data value from its own directory.
            EXPECT_EQ(asciiTag(tif, TIFFTAG_GDAL_NODATA), "nan");
            for (int band = 0; band < LayerCount; ++band)
                for (int r = 0; r < read.height; ++r)
                    for (int c = 0; c < read.width; ++c) {
                        double sum = 0.0;
                        int count = 0;
                        for (int fileRow = r * f; fileRow < std::min((r + 1) * f, High); ++fileRow)
                            for (int x = c * f; x < std::min((c + 1) * f, Wide); ++x, ++count)
                                sum += layers.at(static_cast<Layer>(band), x, High - 1 - fileRow);
                        ASSERT_EQ(read.planes[band][r * read.width + c], static_cast<float>(sum / count))
                            << band << ": " << c << "," << r;
                    }
        }
        XTIFFClose(tif);
    }
    // BigTIFF only where classic TIFF's 4 GB could run out.
    EXPECT_FALSE(layersNeedBigTiff(4096, 2048));
    EXPECT_FALSE(layersNeedBigTiff(8192, 4096));
    EXPECT_TRUE(layersNeedBigTiff(16384, 8192));
}

// Every PNG says what made it: the seed and planet.json's settings, as ASCII
// JSON even when a setting is not (a projection name in UTF-8 comes back
// whole from its escapes).
TEST(PictureTextsTest, PngsCarryTheSettingsAndSeed)
{
    const SmallRun& run = SmallRun::shared();
    const nlohmann::json planet = readJson(run.file("planet.json"));
    for (const char* file : {"ground.png", "composite.png", "heightmap.png"}) {
        SCOPED_TRACE(file);
        const PngContents png = readPng(run.file(file));
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.texts.at("Software"), "Geoweave");
        EXPECT_EQ(png.texts.at("Seed"), "19800518");
        // The parsed values are compared, not the text, so spacing, key order and escapes may
        // differ between the PNG and planet.json.
        EXPECT_EQ(nlohmann::json::parse(png.texts.at("Settings")), planet["settings"]);
    }

    const NamedProjection projection("caf\xc3\xa9");
    const FinishedPlanet& finished = *run.run->finishedPlanet();
    // The heightmap is made from the elevation layer, so this time the layers are handed over.
    const RunProducts products{
        run.run->request().map, finished, finished.params(), projection, nullptr, &sharedLayers(), {}};
    const std::string path = run.folder.file("named.png");
    std::string reason;
    ASSERT_TRUE(HeightmapWriter().write(path, products, reason)) << reason;
    const std::string settings = readPng(path).texts.at("Settings");
    // Where char is signed, bytes from 0x80 up are negative, so this accepts only ASCII and also
    // rejects a zero byte. The accented letter must therefore be stored as an escape, which the
    // parser below turns back into its two UTF-8 bytes.
    EXPECT_TRUE(std::all_of(settings.begin(), settings.end(), [](char c) { return c > 0; })) << settings;
    EXPECT_EQ(nlohmann::json::parse(settings)["projection"]["name"], "caf\xc3\xa9");
}

} // namespace
