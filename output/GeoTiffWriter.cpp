// Bands are stored plane after plane (PlanarConfig separate), each plane in
// strips of rows from the north, deflate-compressed with the floating-point
// predictor, which shrinks smooth fields several times over.
#include "GeoTiffWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include <geotiff/geotiffio.h>
#include <geotiff/geovalues.h>
#include <geotiff/xtiffio.h>
#include <tiffio.h>

#include "DataLayers.h"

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
std::string gdalMetadata()
{
    std::string xml = "<GDALMetadata>\n";
    for (int band = 0; band < LayerCount; ++band) {
        const LayerInfo& info = layerInfo(static_cast<Layer>(band));
        const std::string sample = std::to_string(band);
        xml += "  <Item name=\"DESCRIPTION\" sample=\"" + sample + "\" role=\"description\">" + info.name + "</Item>\n";
        xml += "  <Item name=\"UNITTYPE\" sample=\"" + sample + "\" role=\"unittype\">" + info.unit + "</Item>\n";
    }
    return xml + "</GDALMetadata>";
}

bool writeGeoKeys(TIFF* tif, int width, int height)
{
    const double scale[3] = {360.0 / width, height > 1 ? 180.0 / (height - 1) : 180.0, 0.0};
    const double tiepoint[6] = {0.0, 0.0, 0.0, -180.0, height > 1 ? 90.0 : 0.0, 0.0};
    if (!TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale) || !TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tiepoint))
        return false;
    GTIF* gtif = GTIFNew(tif);
    if (!gtif)
        return false;
    GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeGeographic);
    GTIFKeySet(gtif, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsPoint);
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

bool writeBands(TIFF* tif, const DataLayers& layers)
{
    const auto width = static_cast<std::uint32_t>(layers.width);
    const auto height = static_cast<std::uint32_t>(layers.height);
    const std::vector<std::uint16_t> extraSamples(LayerCount - 1, EXTRASAMPLE_UNSPECIFIED);
    const std::string metadata = gdalMetadata();
    const bool tagged = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height)
        && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, LayerCount) && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32)
        && TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP)
        && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK)
        && TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, LayerCount - 1, extraSamples.data())
        && TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE)
        && TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE)
        && TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_FLOATINGPOINT)
        // The fastest deflate level: the layers of a large map compress in a
        // fraction of the default's time, the file only slightly larger.
        && TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1)
        && TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0))
        && TIFFSetField(tif, TIFFTAG_SOFTWARE, "Geoweave") && registerGdalMetadataTag(tif)
        && TIFFSetField(tif, TIFFTAG_GDAL_METADATA, metadata.c_str()) && writeGeoKeys(tif, layers.width, layers.height);
    if (!tagged)
        return false;
    std::vector<float> row(width);
    for (int band = 0; band < LayerCount; ++band) {
        for (std::uint32_t r = 0; r < height; ++r) {
            const int y = layers.height - 1 - static_cast<int>(r); // the first row is the north pole
            for (std::uint32_t x = 0; x < width; ++x)
                row[x] = layers.at(static_cast<Layer>(band), static_cast<int>(x), y);
            if (TIFFWriteScanline(tif, row.data(), r, static_cast<std::uint16_t>(band)) < 0)
                return false;
        }
    }
    return true;
}

} // namespace

bool GeoTiffWriter::write(const std::string& path, const RunProducts& products, std::string& reason) const
{
    lastTiffError[0] = '\0';
    lastTiffErrno = 0;
    TIFFSetErrorHandler(onTiffError);
    TIFFSetWarningHandler(onTiffWarning);
    errno = 0;
    TIFF* tif = XTIFFOpen(path.c_str(), "w");
    if (!tif) {
        reason = lastTiffErrno ? std::strerror(lastTiffErrno)
            : lastTiffError[0] ? lastTiffError
                               : "cannot create the file";
        return false;
    }
    // Only the errno of a failure from here on names the reason.
    errno = 0;
    lastTiffErrno = 0;
    const bool written = writeBands(tif, *products.layers) && TIFFFlush(tif);
    // The flush writes the last strips and the directory; a full disk shows up
    // there or in the error handler.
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
    // The deflate stream's state, and beside the caller's row a strip of
    // about 8 KB (one row when a row is longer) held by libtiff, its
    // compressed copy and the floating-point predictor's copy; the tags and
    // the directory are a few kilobytes.
    constexpr double DeflateState = (1 << 17) + (1 << 17) + 6 * 1024;
    constexpr double TagsAndDirectory = 16 * 1024;
    const double row = static_cast<double>(request.mapWidth) * sizeof(float);
    return DeflateState + TagsAndDirectory + row + 3.0 * std::max(row, 8192.0);
}

nlohmann::ordered_json GeoTiffWriter::description(const RunProducts& products) const
{
    nlohmann::ordered_json bands = nlohmann::ordered_json::array();
    for (int band = 0; band < LayerCount; ++band) {
        const LayerInfo& info = layerInfo(static_cast<Layer>(band));
        bands.push_back({{"band", band + 1}, {"name", info.name}, {"unit", info.unit}, {"meaning", info.description}});
    }
    return {
        {"format", "GeoTIFF, float32, one band per layer, deflate"},
        {"width", products.request.mapWidth},
        {"height", products.request.mapHeight},
        {"projection", "longitude/latitude lattice"},
        {"crs",
            {{"type", "geographic longitude/latitude, degrees"}, {"ellipsoid", "sphere"},
                {"radiusMetres", SphereRadius}, {"primeMeridian", "Greenwich"}}},
        {"rasterType", "pixel is point"},
        {"bands", bands},
    };
}
