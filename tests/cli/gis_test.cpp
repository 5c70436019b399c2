// geoweave's GeoTIFF in GDAL, black-box: GDAL's validator finds it a
// cloud-optimised GeoTIFF, it warps to another projection without a
// complaint (no sample off the globe) and with the pixels off the globe
// marked as no data, and one band or one window reads the
// same as the whole. Needs GDAL's tools and Python bindings, which
// scripts/install-deps.sh installs; a machine without them skips these
// tests, except under CI, where they must run.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "cli/CommandRunner.h"
#include "console/ConsoleRunner.h"

namespace {

const std::string Program = GEOWEAVE_COMMAND_BINARY;
// Debian's own: the bindings are installed for it, whatever python3 a
// user's PATH finds first.
const std::string Python = "/usr/bin/python3";
const std::string Gdalwarp = "/usr/bin/gdalwarp";

class GisTest : public ::testing::Test {
protected:
    // One planet for every test: wide enough for two overviews (1024 x 512,
    // then 512 x 256 and 256 x 128), on a coarse grid to be quick.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<ScratchFolder>();
        made = runCommand(Program,
            {"--width", "1024", "--zoom", "8", "--turns", "1", "--formats", "geotiff", "--quiet"}, folder->path());
    }
    static void TearDownTestSuite() { folder.reset(); }

    void SetUp() override
    {
        const bool tools = std::filesystem::exists(Gdalwarp)
            && runCommand(Python, {"-c", "from osgeo import gdal"}, folder->path()).status == 0;
        if (!tools) {
            const char* ci = std::getenv("CI");
            ASSERT_FALSE(ci && std::string(ci) == "true") << "GDAL's tools or Python bindings are missing under CI";
            GTEST_SKIP() << "GDAL's tools or Python bindings are missing: run scripts/install-deps.sh";
        }
        ASSERT_EQ(made.status, 0) << made.err;
    }

    static std::string layers() { return (folder->path() / "planet/layers.tif").string(); }

    static std::unique_ptr<ScratchFolder> folder;
    static CommandRun made;
};

std::unique_ptr<ScratchFolder> GisTest::folder;
CommandRun GisTest::made;

TEST_F(GisTest, ValidatorFindsACloudOptimisedGeoTiff)
{
    const CommandRun check
        = runCommand(Python, {"-m", "osgeo_utils.samples.validate_cloud_optimized_geotiff", layers()}, folder->path());
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("is a valid cloud optimized GeoTIFF"), std::string::npos) << check.out << check.err;
}

// Samples on the poles or past them made PROJ report "Invalid latitude" for
// every row beyond the globe; cells inside it give no message at all.
TEST_F(GisTest, WarpsToMollweideWithoutAComplaint)
{
    const CommandRun warp
        = runCommand(Gdalwarp, {"-q", "-t_srs", "+proj=moll +R=6371000", layers(), "mollweide.tif"}, folder->path());
    EXPECT_EQ(warp.status, 0);
    EXPECT_EQ(warp.err, "");
    EXPECT_EQ(warp.out, "");
    EXPECT_TRUE(std::filesystem::exists(folder->path() / "mollweide.tif"));
}

// Off the globe a warp writes the file's no-data value, NaN, not 0 (a valid
// elevation and temperature): the pixels outside Mollweide's ellipse (1 - pi/4
// of its rectangle) and in the gaps of the interrupted Goode map, none on
// the globe, and the source itself holds no NaN.
TEST_F(GisTest, WarpsMarkThePixelsOffTheGlobeAsNoData)
{
    const std::string script = R"(
import math, sys
import numpy
from osgeo import gdal
gdal.UseExceptions()
source = gdal.Open(sys.argv[1])
for level in range(-1, source.GetRasterBand(1).GetOverviewCount()):
    for number in range(1, 8):
        band = source.GetRasterBand(number)
        band = band if level < 0 else band.GetOverview(level)
        assert math.isnan(band.GetNoDataValue()), (level, number, band.GetNoDataValue())
        assert not numpy.isnan(band.ReadAsArray()).any(), (level, number)
warped = gdal.Open(sys.argv[2])
off = numpy.isnan(warped.GetRasterBand(1).ReadAsArray())
for number in range(1, 8):
    band = warped.GetRasterBand(number)
    assert math.isnan(band.GetNoDataValue()), (number, band.GetNoDataValue())
    values = band.ReadAsArray()
    assert (numpy.isnan(values) == off).all(), number
print(round(off.mean(), 3), off[0, 0], off[off.shape[0] // 2, off.shape[1] // 2])
)";
    const struct {
        const char* projection;
        double lowShare; // of the pixels off the globe
        double highShare;
    } warps[] = {{"+proj=moll +R=6371000", 0.20, 0.23}, {"+proj=igh +R=6371000", 0.20, 0.35}};
    for (const auto& warp : warps) {
        SCOPED_TRACE(warp.projection);
        const CommandRun warped = runCommand(
            Gdalwarp, {"-q", "-overwrite", "-t_srs", warp.projection, layers(), "warped.tif"}, folder->path());
        ASSERT_EQ(warped.status, 0) << warped.err;
        const CommandRun read
            = runCommand(Python, {"-c", script, layers(), (folder->path() / "warped.tif").string()}, folder->path());
        ASSERT_EQ(read.status, 0) << read.err;
        double share = 0.0;
        char corner[8] = "", centre[8] = "";
        ASSERT_EQ(std::sscanf(read.out.c_str(), "%lf %7s %7s", &share, corner, centre), 3) << read.out;
        EXPECT_GE(share, warp.lowShare) << read.out;
        EXPECT_LE(share, warp.highShare) << read.out;
        EXPECT_STREQ(corner, "True");
        EXPECT_STREQ(centre, "False");
    }
}

// The window crosses tile boundaries both ways; the overviews are the
// pyramid's, the full size halved and halved again.
TEST_F(GisTest, OneBandOrOneWindowReadsAsTheWhole)
{
    const std::string script = R"(
import sys
from osgeo import gdal
gdal.UseExceptions()
ds = gdal.Open(sys.argv[1])
assert (ds.RasterXSize, ds.RasterYSize, ds.RasterCount) == (1024, 512, 7), (ds.RasterXSize, ds.RasterYSize)
assert ds.GetGeoTransform() == (-180.0, 0.3515625, 0.0, 90.0, 0.0, -0.3515625), ds.GetGeoTransform()
for number in (1, 4, 7):
    band = ds.GetRasterBand(number)
    whole = band.ReadAsArray()
    window = band.ReadAsArray(200, 100, 300, 200)
    assert (window == whole[100:300, 200:500]).all(), number
    again = gdal.Open(sys.argv[1])
    one = again.GetRasterBand(number).ReadAsArray(1023, 511, 1, 1)
    assert one[0][0] == whole[511][1023], number
    assert [(band.GetOverview(i).XSize, band.GetOverview(i).YSize) for i in range(band.GetOverviewCount())] == [(512, 256), (256, 128)]
print("same")
)";
    const CommandRun read = runCommand(Python, {"-c", script, layers()}, folder->path());
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "same\n") << read.err;
}

} // namespace
