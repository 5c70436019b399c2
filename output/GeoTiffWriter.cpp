// The floating-point predictor shrinks smooth fields several times over
// under deflate. The tiles are made a row of tiles at a time from the sampled
// layers (LayerPyramid.h), each tile made and encoded on any core, and
// written in order as they are made, so the writer holds one row of tiles and their encoded copies, never
// the file.
//
// A tile is encoded here, not by libtiff, so that tiles are encoded at once:
// each of its rows goes through the floating-point predictor (TIFF Technical
// Note 3: the row's floats split into byte planes, most significant first,
// then each byte the difference to the byte before it, modulo 256), and the
// whole tile is deflated as one zlib stream by libdeflate at its fastest
// level, smaller and about twice as fast as zlib's fastest on these tiles.
// Example: a row of the two floats 1.0 (3F800000) and 2.0 (40000000) is the
// planes 3F 40 | 80 00 | 00 00 | 00 00, differenced 3F 01 40 80 00 00 00 00.
// The tiles are written raw in the same order as before, so the file is the
// same for any number of threads.
#include "GeoTiffWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <libdeflate.h>

#include <geotiff/geotiffio.h>
#include <geotiff/geovalues.h>
#include <geotiff/xtiffio.h>
#include <tiffio.h>

#include "DataLayers.h"
#include "LargeBlock.h"
#include "LayerPyramid.h"
#include "RowWorkers.h"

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

// libtiff knows the GDAL tags' numbers but not their types; it is taught for
// every directory, since starting a new one forgets what it was taught.
bool registerGdalTags(TIFF* tif)
{
    static const TIFFFieldInfo info[] = {
        {TIFFTAG_GDAL_METADATA, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GDALMetadata")},
        {TIFFTAG_GDAL_NODATA, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GDALNoDataValue")},
    };
    return TIFFMergeFieldInfo(tif, info, 2) == 0;
}

// Every cell of the lattice holds a value, so no band has one NaN; declared
// as no data, NaN is what a warp writes where its output lies off the globe
// (the corners of an elliptical or interrupted projection), where it would
// otherwise write 0, a valid elevation and temperature. GDAL takes the tag
// of each directory for that level, so every level carries it.
constexpr const char* NoDataText = "nan";

// libdeflate's fastest level: the layers of a large map compress in a
// fraction of the default's time, the file only slightly larger.
constexpr int DeflateLevel = 1;
constexpr tmsize_t TileBytes = TilePixels * sizeof(float);

// One thread's tile encoder: libdeflate's state, and the predictor's copy of
// the tile at `copy` (TileBytes, the caller's).
class TileEncoder {
public:
    explicit TileEncoder(std::uint8_t* copy)
        : compressor(libdeflate_alloc_compressor(DeflateLevel))
        , predicted(copy)
    {
        if (!compressor)
            throw std::bad_alloc();
    }
    ~TileEncoder() { libdeflate_free_compressor(compressor); }
    TileEncoder(const TileEncoder&) = delete;
    TileEncoder& operator=(const TileEncoder&) = delete;

    // Encodes one tile into out, which has room for encodedTileBytesAtMost();
    // the bytes written.
    std::size_t encode(const float* tile, std::uint8_t* out, std::size_t room)
    {
        for (int r = 0; r < TileSize; ++r) {
            const float* values = tile + static_cast<std::size_t>(r) * TileSize;
            std::uint8_t* row = predicted + static_cast<std::size_t>(r) * TileSize * sizeof(float);
            for (int x = 0; x < TileSize; ++x) {
                std::uint32_t bits;
                std::memcpy(&bits, values + x, sizeof bits);
                row[x] = static_cast<std::uint8_t>(bits >> 24);
                row[TileSize + x] = static_cast<std::uint8_t>(bits >> 16);
                row[2 * TileSize + x] = static_cast<std::uint8_t>(bits >> 8);
                row[3 * TileSize + x] = static_cast<std::uint8_t>(bits);
            }
            for (int i = 4 * TileSize - 1; i > 0; --i)
                row[i] = static_cast<std::uint8_t>(row[i] - row[i - 1]);
        }
        return libdeflate_zlib_compress(compressor, predicted, static_cast<std::size_t>(TileBytes), out, room);
    }

    static std::size_t encodedTileBytesAtMost()
    {
        return libdeflate_zlib_compress_bound(nullptr, static_cast<std::size_t>(TileBytes));
    }

private:
    libdeflate_compressor* compressor;
    std::uint8_t* predicted;
};

// The tags of one level's directory; the full-size level also carries the
// georeferencing and the band names, which readers take for every level.
bool setLevelTags(TIFF* tif, const PyramidLevel& level, bool overview, const std::string& metadata)
{
    const std::vector<std::uint16_t> extraSamples(LayerCount - 1, EXTRASAMPLE_UNSPECIFIED);
    const bool tagged = registerGdalTags(tif)
        && (!overview || TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE))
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
        && TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_FLOATINGPOINT)
        && TIFFSetField(tif, TIFFTAG_GDAL_NODATA, NoDataText);
    if (!tagged || overview)
        return tagged;
    return TIFFSetField(tif, TIFFTAG_SOFTWARE, "Geoweave") && TIFFSetField(tif, TIFFTAG_GDAL_METADATA, metadata.c_str())
        && writeGeoKeys(tif, level.width, level.height);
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

// What the tiles of one row are encoded with: the row's encoded tiles one
// after the other, each in room of encodedTileBytesAtMost(), then each
// thread's predictor copy; and the threads' encoders.
struct RowEncoding {
    LargeTable<std::uint8_t> encoded;
    std::size_t copiesAt = 0;
    std::vector<std::size_t> lengths;
    std::vector<std::unique_ptr<TileEncoder>> encoders;
    int threads = 0;
};

// The tiles of one level, band after band, each band's rows of tiles from the
// north, appended at the end of the file; then the level's tile arrays are
// written over the zeros, in place.
bool writeLevelTiles(TIFF* tif, const DataLayers& layers, const std::vector<PyramidLevel>& levels, std::size_t index,
    LargeTable<float>& tileRow, RowEncoding& encoding)
{
    const PyramidLevel& level = levels[index];
    if (!TIFFSetDirectory(tif, static_cast<tdir_t>(index)))
        return false;
    const std::size_t room = TileEncoder::encodedTileBytesAtMost();
    const int across = level.tilesAcross();
    for (int band = 0; band < LayerCount; ++band)
        for (int ty = 0; ty < level.tilesDown(); ++ty) {
            forEachRowOnWorkers(
                across, encoding.threads,
                [&](int tx, int worker) {
                    fillTile(layers, static_cast<Layer>(band), level, tx, ty,
                        tileRow.data() + static_cast<std::size_t>(tx) * TilePixels);
                    auto& encoder = encoding.encoders[static_cast<std::size_t>(worker)];
                    encoding.lengths[static_cast<std::size_t>(tx)] = 0;
                    if (!encoder) {
                        // Nothing may leave a helper thread: a state that
                        // cannot be had leaves the tile unencoded.
                        try {
                            encoder = std::make_unique<TileEncoder>(encoding.encoded.data() + encoding.copiesAt
                                + static_cast<std::size_t>(worker) * static_cast<std::size_t>(TileBytes));
                        } catch (const std::bad_alloc&) {
                            return;
                        }
                    }
                    encoding.lengths[static_cast<std::size_t>(tx)]
                        = encoder->encode(tileRow.data() + static_cast<std::size_t>(tx) * TilePixels,
                            encoding.encoded.data() + static_cast<std::size_t>(tx) * room, room);
                },
                nullptr, nullptr);
            for (int tx = 0; tx < across; ++tx) {
                const std::uint32_t number = TIFFComputeTile(tif, static_cast<std::uint32_t>(tx * TileSize),
                    static_cast<std::uint32_t>(ty * TileSize), 0, static_cast<std::uint16_t>(band));
                const std::size_t length = encoding.lengths[static_cast<std::size_t>(tx)];
                if (length == 0) {
                    std::snprintf(lastTiffError, sizeof lastTiffError, "out of memory");
                    return false;
                }
                if (TIFFWriteRawTile(tif, number, encoding.encoded.data() + static_cast<std::size_t>(tx) * room,
                        static_cast<tmsize_t>(length))
                    < 0)
                    return false;
            }
        }
    return TIFFForceStrileArrayWriting(tif) != 0;
}

// Threads that encode a row of tiles, each of at least TilesPerThread tiles
// of the full-size level's rows, the widest: fewer tiles are done before
// another thread's state is worth having.
constexpr int TilesPerThread = 4;

int tileThreads(const PyramidLevel& full, int threads)
{
    return rowThreadCount(std::max(1, full.tilesAcross() / TilesPerThread), threads);
}

// Bytes of one row of the full-size level's tiles, the widest of any level.
double tileRowBytes(const PyramidLevel& full)
{
    return static_cast<double>(full.tilesAcross()) * TilePixels * sizeof(float);
}

bool writeLayers(TIFF* tif, const DataLayers& layers, int threads)
{
    const std::vector<PyramidLevel> levels = pyramidLevels(layers.width, layers.height);
    if (!writeDirectories(tif, levels, layers.variant))
        return false;
    LargeTable<float> tileRow;
    RowEncoding encoding;
    try {
        const auto across = static_cast<std::size_t>(levels.front().tilesAcross());
        tileRow.resize(across * TilePixels);
        encoding.threads = tileThreads(levels.front(), threads);
        encoding.copiesAt = across * TileEncoder::encodedTileBytesAtMost();
        encoding.encoded.resize(
            encoding.copiesAt + static_cast<std::size_t>(encoding.threads) * static_cast<std::size_t>(TileBytes));
        encoding.lengths.resize(across);
        encoding.encoders.resize(static_cast<std::size_t>(encoding.threads));
    } catch (const std::bad_alloc&) {
        std::snprintf(lastTiffError, sizeof lastTiffError, "out of memory");
        return false;
    }
    for (std::size_t i = levels.size(); i-- > 0;)
        if (!writeLevelTiles(tif, layers, levels, i, tileRow, encoding))
            return false;
    return true;
}

// Bytes a level's tiles take at most: a tile holds TilePixels floats, and
// deflate grows incompressible data by a few bytes in ten thousand; a
// percent and a few bytes a tile are counted.
double levelBytesAtMost(const PyramidLevel& level)
{
    const double tiles = static_cast<double>(level.tilesAcross()) * level.tilesDown() * LayerCount;
    return tiles * (static_cast<double>(TileBytes) * 1.01 + 64.0);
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
    bool written = false;
    try {
        written = writeLayers(tif, layers, products.threads) && TIFFFlush(tif);
    } catch (const std::bad_alloc&) {
        std::snprintf(lastTiffError, sizeof lastTiffError, "out of memory");
    }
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

double GeoTiffWriter::bytesNeeded(const MapRequest& request, const WritingPlan& plan) const
{
    // The row of tiles being written and their encoded copies with each
    // thread's predictor copy of a tile; each thread's libdeflate state at
    // its fastest level (about 200 KB); libtiff's offset and
    // byte count (8 bytes each) of every tile of the level being written,
    // the largest level's at most, and the copy it makes of one array to
    // write it; the tags and directories.
    constexpr double EncoderState = 208 * 1024;
    constexpr double TagsAndDirectories = 16 * 1024;
    const PyramidLevel full = pyramidLevels(request.mapWidth, request.mapHeight).front();
    const double tiles = static_cast<double>(full.tilesAcross()) * full.tilesDown() * LayerCount;
    const int encoders = tileThreads(full, plan.threads);
    const double encoded
        = static_cast<double>(full.tilesAcross()) * static_cast<double>(TileEncoder::encodedTileBytesAtMost())
        + encoders * static_cast<double>(TileBytes);
    return largeBlockBytes(tileRowBytes(full)) + largeBlockBytes(encoded) + encoders * EncoderState + 24.0 * tiles
        + TagsAndDirectories;
}

int GeoTiffWriter::helperThreads(const MapRequest& request, const WritingPlan& plan) const
{
    return tileThreads(pyramidLevels(request.mapWidth, request.mapHeight).front(), plan.threads) - 1;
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
        {"noData", "NaN, declared for warps: every cell holds a value"},
        {"bands", bands},
    };
}
