// The floating-point predictor shrinks smooth fields several times over
// under deflate. The tiles are made a row of tiles at a time from the sampled
// layers (LayerPyramid.h) and written as they are made, so the writer holds
// one row of tiles and libtiff's copies of one tile, never the file.
#include "GeoTiffWriter.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <geotiff/geotiffio.h>
#include <geotiff/geovalues.h>
#include <geotiff/xtiffio.h>
#include <tiffio.h>

#include "DataLayers.h"
#include "LargeBlock.h"
#include "LayerPyramid.h"

namespace {

// libtiff reports through process-wide handlers; the last error of this
// thread is kept for the reason, with the errno of the system call that
// failed just before it (a write on a full disk) when there was one.
thread_local char lastTiffError[200] = "";
thread_local int lastTiffErrno = 0;

void onTiffError(const char* module, const char* format, va_list args)
{
    if (lastTiffErrno == 0)
        lastTiffErrno = errno;
    char message[160];
    std::vsnprintf(message, sizeof message, format, args);
    std::snprintf(lastTiffError, sizeof lastTiffError, "%s%s%s", module ? module : "", module ? ": " : "", message);
}

void onTiffWarning(const char*, const char*, va_list) { }

// The band names and units GDAL reads from the GDAL_METADATA tag.
std::string gdalMetadata(EngineVariant variant)
{
    std::string xml = "<GDALMetadata>\n";
    for (int band = 0; band < LayerCount; ++band) {
        const LayerInfo& info = layerInfo(static_cast<Layer>(band), variant);
        const std::string sample = std::to_string(band);
        xml += "  <Item name=\"DESCRIPTION\" sample=\"" + sample + "\" role=\"description\">" + info.name + "</Item>\n";
        xml += "  <Item name=\"UNITTYPE\" sample=\"" + sample + "\" role=\"unittype\">" + info.unit + "</Item>\n";
    }
    return xml + "</GDALMetadata>";
}

bool writeGeoKeys(TIFF* tif, int width, int height)
{
    // The top-left corner of the top-left cell is (-180, 90).
    const double scale[3] = {360.0 / width, 180.0 / height, 0.0};
    const double tiepoint[6] = {0.0, 0.0, 0.0, -180.0, 90.0, 0.0};
    if (!TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale) || !TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tiepoint))
        return false;
    GTIF* gtif = GTIFNew(tif);
    if (!gtif)
        return false;
    GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeGeographic);
    GTIFKeySet(gtif, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
    GTIFKeySet(gtif, GTCitationGeoKey, TYPE_ASCII, 0, "Geoweave planet, longitude/latitude");
    GTIFKeySet(gtif, GeographicTypeGeoKey, TYPE_SHORT, 1, KvUserDefined);
    GTIFKeySet(gtif, GeogCitationGeoKey, TYPE_ASCII, 0, "Geoweave sphere");
    GTIFKeySet(gtif, GeogGeodeticDatumGeoKey, TYPE_SHORT, 1, KvUserDefined);
    GTIFKeySet(gtif, GeogPrimeMeridianGeoKey, TYPE_SHORT, 1, PM_Greenwich);
    GTIFKeySet(gtif, GeogAngularUnitsGeoKey, TYPE_SHORT, 1, Angular_Degree);
    GTIFKeySet(gtif, GeogLinearUnitsGeoKey, TYPE_SHORT, 1, Linear_Meter);
    GTIFKeySet(gtif, GeogEllipsoidGeoKey, TYPE_SHORT, 1, KvUserDefined);
    GTIFKeySet(gtif, GeogSemiMajorAxisGeoKey, TYPE_DOUBLE, 1, SphereRadius);
    GTIFKeySet(gtif, GeogSemiMinorAxisGeoKey, TYPE_DOUBLE, 1, SphereRadius);
    const int written = GTIFWriteKeys(gtif);
    GTIFFree(gtif);
    return written != 0;
}

// libtiff knows the GDAL tag's number but not its type; it is taught per file.
bool registerGdalMetadataTag(TIFF* tif)
{
    static const TIFFFieldInfo info[] = {
        {TIFFTAG_GDAL_METADATA, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GDALMetadata")},
    };
    return TIFFMergeFieldInfo(tif, info, 1) == 0;
}

// The fastest deflate level: the layers of a large map compress in a fraction
// of the default's time, the file only slightly larger. libtiff keeps it with
// the codec, not in the file, so it is set again whenever a directory is read.
bool setFastDeflate(TIFF* tif)
{
    return TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
}

// The tags of one level's directory; the full-size level also carries the
// georeferencing and the band names, which readers take for every level.
bool setLevelTags(TIFF* tif, const PyramidLevel& level, bool overview, const std::string& metadata)
{
    const std::vector<std::uint16_t> extraSamples(LayerCount - 1, EXTRASAMPLE_UNSPECIFIED);
    const bool tagged = (!overview || TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE))
        && TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(level.width))
        && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(level.height))
        && TIFFSetField(tif, TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(TileSize))
        && TIFFSetField(tif, TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(TileSize))
        && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, LayerCount) && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32)
        && TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP)
        && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK)
        && TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, LayerCount - 1, extraSamples.data())
        && TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE)
        && TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE)
        && TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_FLOATINGPOINT) && setFastDeflate(tif);
    if (!tagged || overview)
        return tagged;
    return TIFFSetField(tif, TIFFTAG_SOFTWARE, "Geoweave") && registerGdalMetadataTag(tif)
        && TIFFSetField(tif, TIFFTAG_GDAL_METADATA, metadata.c_str()) && writeGeoKeys(tif, level.width, level.height);
}

// Every level's directory, one after the other from the start of the file,
// their tile arrays held back (TIFFDeferStrileArrayWriting) so that no array
// comes between them; then the arrays, all zeros until the tiles are written.
bool writeDirectories(TIFF* tif, const std::vector<PyramidLevel>& levels, EngineVariant variant)
{
    const std::string metadata = gdalMetadata(variant);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (!setLevelTags(tif, levels[i], i > 0, metadata) || !TIFFDeferStrileArrayWriting(tif)
            || !TIFFWriteCheck(tif, 1, "layers") || !TIFFWriteDirectory(tif))
            return false;
    }
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (!TIFFSetDirectory(tif, static_cast<tdir_t>(i)) || !TIFFForceStrileArrayWriting(tif))
            return false;
    return true;
}

// The tiles of one level, band after band, each band's rows of tiles from the
// north, appended at the end of the file; then the level's tile arrays are
// written over the zeros, in place.
bool writeLevelTiles(TIFF* tif, const DataLayers& layers, const std::vector<PyramidLevel>& levels, std::size_t index,
    LargeTable<float>& tileRow)
{
    const PyramidLevel& level = levels[index];
    if (!TIFFSetDirectory(tif, static_cast<tdir_t>(index)) || !setFastDeflate(tif))
        return false;
    constexpr tmsize_t TileBytes = TilePixels * sizeof(float);
    for (int band = 0; band < LayerCount; ++band)
        for (int ty = 0; ty < level.tilesDown(); ++ty) {
            fillTileRow(layers, static_cast<Layer>(band), level, ty, tileRow.data());
            for (int tx = 0; tx < level.tilesAcross(); ++tx) {
                const std::uint32_t number = TIFFComputeTile(tif, static_cast<std::uint32_t>(tx * TileSize),
                    static_cast<std::uint32_t>(ty * TileSize), 0, static_cast<std::uint16_t>(band));
                float* tile = tileRow.data() + static_cast<std::size_t>(tx) * TilePixels;
                if (TIFFWriteEncodedTile(tif, number, tile, TileBytes) < 0)
                    return false;
            }
        }
    return TIFFForceStrileArrayWriting(tif) != 0;
}

// Bytes of one row of the full-size level's tiles, the widest of any level.
double tileRowBytes(const PyramidLevel& full)
{
    return static_cast<double>(full.tilesAcross()) * TilePixels * sizeof(float);
}

bool writeLayers(TIFF* tif, const DataLayers& layers)
{
    const std::vector<PyramidLevel> levels = pyramidLevels(layers.width, layers.height);
    if (!writeDirectories(tif, levels, layers.variant))
        return false;
    LargeTable<float> tileRow;
    try {
        tileRow.resize(static_cast<std::size_t>(levels.front().tilesAcross()) * TilePixels);
    } catch (const std::bad_alloc&) {
        std::snprintf(lastTiffError, sizeof lastTiffError, "out of memory");
        return false;
    }
    for (std::size_t i = levels.size(); i-- > 0;)
        if (!writeLevelTiles(tif, layers, levels, i, tileRow))
            return false;
    return true;
}

// Bytes a level's tiles take at most: a tile holds TilePixels floats, and
// deflate grows incompressible data by a few bytes in ten thousand; a
// percent and a few bytes a tile are counted.
double levelBytesAtMost(const PyramidLevel& level)
{
    constexpr double TileBytes = TilePixels * sizeof(float);
    const double tiles = static_cast<double>(level.tilesAcross()) * level.tilesDown() * LayerCount;
    return tiles * (TileBytes * 1.01 + 64.0);
}

} // namespace

bool layersNeedBigTiff(int width, int height)
{
    constexpr double ClassicLimit = 4294967295.0; // the largest 32-bit offset
    constexpr double Directories = 1 << 20;       // directories, tags and tile arrays, generously
    double bytes = Directories;
    for (const PyramidLevel& level : pyramidLevels(width, height))
        bytes += levelBytesAtMost(level);
    return bytes > ClassicLimit;
}

bool GeoTiffWriter::write(const std::string& path, const RunProducts& products, std::string& reason) const
{
    const DataLayers& layers = *products.layers;
    const bool big = offsets == TiffOffsets::Always64 || layersNeedBigTiff(layers.width, layers.height);
    lastTiffError[0] = '\0';
    lastTiffErrno = 0;
    TIFFSetErrorHandler(onTiffError);
    TIFFSetWarningHandler(onTiffWarning);
    errno = 0;
    TIFF* tif = XTIFFOpen(path.c_str(), big ? "w8" : "w");
    if (!tif) {
        reason = lastTiffErrno ? std::strerror(lastTiffErrno)
            : lastTiffError[0] ? lastTiffError
                               : "cannot create the file";
        return false;
    }
    // Only the errno of a failure from here on names the reason.
    errno = 0;
    lastTiffErrno = 0;
    const bool written = writeLayers(tif, layers) && TIFFFlush(tif);
    // A full disk shows up as a failed write of a tile or of the tile arrays,
    // or in the error handler.
    XTIFFClose(tif);
    if (!written || lastTiffError[0]) {
        reason = lastTiffErrno ? std::strerror(lastTiffErrno)
            : lastTiffError[0] ? lastTiffError
                               : "TIFF encoding failed";
        return false;
    }
    return true;
}

double GeoTiffWriter::bytesNeeded(const MapRequest& request, int) const
{
    // The row of tiles being written; the deflate stream's state; libtiff's
    // buffer for a tile's compressed copy (a tile and a tenth) and the
    // floating-point predictor's copy of the tile; libtiff's offset and byte
    // count (8 bytes each) of every tile of the level being written, the
    // largest level's at most, and the copy it makes of one array to write
    // it; the tags and directories.
    constexpr double DeflateState = (1 << 17) + (1 << 17) + 6 * 1024;
    constexpr double TileBytes = TilePixels * sizeof(float);
    constexpr double TagsAndDirectories = 16 * 1024;
    const PyramidLevel full = pyramidLevels(request.mapWidth, request.mapHeight).front();
    const double tiles = static_cast<double>(full.tilesAcross()) * full.tilesDown() * LayerCount;
    return largeBlockBytes(tileRowBytes(full)) + DeflateState + 2.1 * TileBytes + 24.0 * tiles + TagsAndDirectories;
}

nlohmann::ordered_json GeoTiffWriter::description(const RunProducts& products) const
{
    nlohmann::ordered_json bands = nlohmann::ordered_json::array();
    for (int band = 0; band < LayerCount; ++band) {
        const LayerInfo& info = layerInfo(static_cast<Layer>(band), products.request.variant);
        bands.push_back({{"band", band + 1}, {"name", info.name}, {"unit", info.unit}, {"meaning", info.description}});
    }
    const int width = products.request.mapWidth;
    const int height = products.request.mapHeight;
    nlohmann::ordered_json overviews = nlohmann::ordered_json::array();
    const std::vector<PyramidLevel> levels = pyramidLevels(width, height);
    for (std::size_t i = 1; i < levels.size(); ++i)
        overviews.push_back({{"width", levels[i].width}, {"height", levels[i].height}, {"factor", levels[i].factor}});
    return {
        {"format", "cloud-optimised GeoTIFF, float32, one band per layer, deflate with the floating-point predictor"},
        {"width", width},
        {"height", height},
        {"projection", "longitude/latitude lattice"},
        {"crs",
            {{"type", "geographic longitude/latitude, degrees"}, {"ellipsoid", "sphere"},
                {"radiusMetres", SphereRadius}, {"primeMeridian", "Greenwich"}}},
        {"rasterType", "pixel is area: each pixel a cell of the lattice, sampled at its centre"},
        {"extent", {{"west", -180}, {"south", -90}, {"east", 180}, {"north", 90}}},
        {"tiles", {{"width", TileSize}, {"height", TileSize}}},
        {"overviews", overviews},
        {"overviewResampling", "average of the lattice cells each overview pixel covers"},
        {"bands", bands},
    };
}
