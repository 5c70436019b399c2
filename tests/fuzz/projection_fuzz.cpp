// Fuzz target for the projection factory. The first byte chooses:
//   even  makeProjection of the rest as text: a name, "orthographic:LAT,LON"
//         or a PROJ string, with the search for its extent;
//   odd   makeOrthographic of the next 16 bytes as two doubles (latitude,
//         longitude).
// A projection made must be drawable: a finite extent of some area, a map
// height for any width, a transform for a thread, and
// plane points that come back as finite longitudes and latitudes or off the
// map. A refusal is one line of text naming the projection. Nothing may
// crash or throw.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "FuzzArguments.h"
#include "Projection.h"

namespace {

void checkRefusal(const std::string& error)
{
    require(error.rfind("projection \"", 0) == 0);
    for (const char c : error)
        require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

void checkMade(const Projection& projection)
{
    const PlaneExtent& e = projection.extent();
    require(std::isfinite(e.west) && std::isfinite(e.east) && std::isfinite(e.south) && std::isfinite(e.north));
    require(e.east > e.west && e.north > e.south);
    // The equirectangular map is width / 2 rows, as the programs have always
    // drawn it; any other keeps its extent's shape in at least one row.
    for (const int width : {1, 4, 512, INT_MAX})
        require(projection.isEquirectangular() ? projection.mapHeight(width) == width / 2
                                               : projection.mapHeight(width) >= 1);
    require(projection.mapHeight(0) == 0);
    const std::unique_ptr<ProjectionTransform> transform = projection.newTransform();
    require(transform != nullptr);
    // The centre, the corners and points between, as pixel centres lie.
    for (const double u : {0.0, 0.25, 0.5, 0.999})
        for (const double v : {0.0, 0.5, 0.999}) {
            LonLat point;
            if (transform->toLonLat(e.west + u * (e.east - e.west), e.south + v * (e.north - e.south), point))
                require(std::isfinite(point.lonDegrees) && std::isfinite(point.latDegrees));
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string error;
    std::unique_ptr<Projection> projection;
    if (data[0] % 2 == 0) {
        const std::string spec(reinterpret_cast<const char*>(data + 1), size - 1);
        projection = makeProjection(spec, error);
        if (projection)
            require(projection->name() == (spec.empty() ? std::string("equirectangular") : spec));
    } else {
        if (size < 17)
            return 0;
        LonLat centre;
        std::memcpy(&centre.latDegrees, data + 1, sizeof(double));
        std::memcpy(&centre.lonDegrees, data + 9, sizeof(double));
        projection = makeOrthographic(centre, error);
        const bool inRange = std::fabs(centre.latDegrees) <= 90.0 && std::fabs(centre.lonDegrees) <= 180.0;
        require(static_cast<bool>(projection) == inRange);
    }
    if (!projection) {
        checkRefusal(error);
        return 0;
    }
    require(error.empty());
    checkMade(*projection);
    return 0;
}
