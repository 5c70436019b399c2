// Projections through PROJ's C API: one context and one operation per
// thread, since neither may be shared between threads.
//
// The extent is found by projecting a grid of the map's region (MapRegion.h;
// the whole sphere every half degree of longitude and latitude) and keeping
// the box around every point PROJ shows (a globe shows only one
// hemisphere). The grid's rows run round the projection's own frame, from
// its central meridian - 180 to + 180 degrees, so the edges of a world map
// with any central meridian are sampled exactly. Where a row still jumps
// across the map between two neighbouring samples (a cut of the sphere that
// is not a meridian of the frame: an oblique aspect, a pipeline), the jump
// is narrowed by halving down to the last bit, and the points on both sides
// of it join the box. A region asked for that is cut this way is refused:
// its map would be two pieces at opposite edges.
//
// Off the map: PROJ's inverse gives no point outside most projections'
// shapes, but some inverses (Winkel tripel's, for one) return a point of the
// sphere for plane points that lie off the map. So a plane point is on the
// map only when projecting its longitude and latitude forward again gives
// back the plane point itself. That second transform costs as much as the
// first; it is skipped when a dense sample of the extent (512 x 256 points)
// shows the inverse refusing every off-map point by itself.
//
// Strings PROJ takes can still give no usable map, and those are refused
// here with the reason rather than drawn as empty pictures or priced as
// impossible memory:
// - too slow: a point costing more than SlowestPointSeconds to take to the
//   plane and back (thread CPU time, the least of a few small batches, so
//   that waiting for the processor does not count). Measured this way on
//   the build machine (an AMD EPYC server), the named projections cost 0.25
//   (orthographic) to 0.75 microseconds (Winkel tripel), and the dearest of
//   PROJ's 108 invertible projections on a sphere 3 (Peirce quincuncial). A limit eight
//   times that leaves room for slower machines and any of them, and stops
//   pipelines of thousands of steps, whose points cost a fraction of a
//   millisecond: the extent search alone (some 400,000 points) would take
//   minutes, and every pixel of the map as long. At the limit the search
//   takes 10 s, and since a pixel costs at most one point each way, no
//   accepted projection makes a map take more than 25 s a million pixels
//   on one core.
// - no finite size: the extent's width or height overflows (a radius of
//   1e308).
// - degenerate: one side of the extent more than MostElongated times the
//   other. The tallest map of a named kind of projection, Mercator asked
//   for up to the poles (its samples stop half a degree short of them), is
//   12 times as high as wide; a box a
//   thousand times longer than wide is the mark of a few points run off
//   towards infinity (S2's, 10^8 times), and its map would be a line.
// - empty: no pixel centre of a 64 x 64 sample of the extent lies on the
//   map (a geocentric conversion, whose plane points PROJ takes back to no
//   longitude and latitude; a central meridian beyond any sense, 1e308).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include <proj.h>
#include <time.h>

#include "DefaultRegions.h"
#include "ProjParameters.h"
#include "ProjProjection.h"
#include "SurfacePoint.h"

namespace {

constexpr double RadiansPerDegree = Pi / 180.0;
constexpr double DegreesPerRadian = 180.0 / Pi;

// Neighbouring samples of a row farther apart than this share of the map's
// larger side lie on the two sides of a cut; continuous steps are hundreds
// of times shorter.
constexpr double JumpShare = 0.25;
constexpr int MostHalvings = 64;
constexpr int StrictnessColumns = 512;
constexpr int StrictnessRows = 256;
// A point projected back within this share of the map's larger side is the
// same point (iterative inverses stop near 1e-10 of it).
constexpr double SamePointShare = 1e-6;

// Refusals (see the top of this file).
constexpr double SlowestPointSeconds = 25e-6; // one point to the plane and back, thread CPU time
constexpr int CostBatchPoints = 8;
constexpr int CostBatches = 8;
constexpr double CostSampleSeconds = 0.1; // the sample stops once it has taken this long
constexpr double MostElongated = 1000.0;  // the larger side of the extent over the smaller
constexpr int EmptySampleSide = 64;

// PROJ reports why it refuses a string through its log; the last message is
// kept for the error text instead of going to standard error.
void keepMessage(void* lastMessage, int, const char* message)
{
    *static_cast<std::string*>(lastMessage) = message ? message : "";
}

// One PROJ context and the operation made in it.
class ProjHandle {
public:
    explicit ProjHandle(const std::string& definition)
        : context(proj_context_create())
    {
        if (!context)
            return;
        proj_log_func(context, &lastMessage, keepMessage);
        operation = proj_create(context, definition.c_str());
    }
    ~ProjHandle()
    {
        if (operation)
            proj_destroy(operation);
        if (context)
            proj_context_destroy(context);
    }
    ProjHandle(const ProjHandle&) = delete;
    ProjHandle& operator=(const ProjHandle&) = delete;

    PJ* get() const { return operation; }
    // Why proj_create failed, as PROJ puts it.
    std::string refusal() const
    {
        if (!context)
            return "no PROJ context could be made";
        // "proj_create: Error 1027 (Invalid value for an argument): ortho:
        // Invalid value for lat_0: ..." keeps only what follows the code.
        std::string why = lastMessage;
        const std::string prefix = "proj_create: ";
        if (why.rfind(prefix, 0) == 0)
            why = why.substr(prefix.size());
        const std::size_t code = why.find("): ");
        if (why.rfind("Error ", 0) == 0 && code != std::string::npos)
            why = why.substr(code + 3);
        return why.empty() ? proj_context_errno_string(context, proj_context_errno(context)) : why;
    }

private:
    PJ_CONTEXT* context = nullptr;
    PJ* operation = nullptr;
    std::string lastMessage;
};

// Transforms x and y (radians for longitude and latitude) in place; a point
// PROJ cannot transform comes back as HUGE_VAL.
void transform(PJ* operation, PJ_DIRECTION direction, double* x, double* y, std::size_t count)
{
    proj_trans_generic(
        operation, direction, x, sizeof(double), count, y, sizeof(double), count, nullptr, 0, 0, nullptr, 0, 0);
    proj_errno_reset(operation);
}

bool usable(double x, double y)
{
    return std::isfinite(x) && std::isfinite(y) && x != HUGE_VAL && y != HUGE_VAL;
}

class ProjTransform final : public ProjectionTransform {
public:
    ProjTransform(const std::string& definition, bool checkInverse, double tolerance, const MapRegion& region)
        : handle(definition)
        , roundTrip(checkInverse)
        , samePoint(tolerance)
        , shown(region)
    {
    }
    bool isReady() const { return handle.get() != nullptr; }

    void toLonLat(double* x, double* y, std::size_t count, std::uint8_t* onMap) override
    {
        if (roundTrip) {
            planeX.assign(x, x + count);
            planeY.assign(y, y + count);
        }
        transform(handle.get(), PJ_INV, x, y, count);
        for (std::size_t i = 0; i < count; ++i)
            onMap[i] = usable(x[i], y[i]);
        if (roundTrip) {
            backX.assign(x, x + count);
            backY.assign(y, y + count);
            transform(handle.get(), PJ_FWD, backX.data(), backY.data(), count);
            for (std::size_t i = 0; i < count; ++i)
                onMap[i] = onMap[i] && usable(backX[i], backY[i]) && std::fabs(backX[i] - planeX[i]) <= samePoint
                    && std::fabs(backY[i] - planeY[i]) <= samePoint;
        }
        for (std::size_t i = 0; i < count; ++i) {
            x[i] = onMap[i] ? x[i] * DegreesPerRadian : 0.0;
            y[i] = onMap[i] ? y[i] * DegreesPerRadian : 0.0;
        }
        if (shown.shape() != MapRegion::Shape::Whole)
            for (std::size_t i = 0; i < count; ++i)
                onMap[i] = onMap[i] && shown.contains(x[i], y[i]);
    }

    void toPlane(double* lonDegrees, double* latDegrees, std::size_t count, std::uint8_t* visible) override
    {
        const bool everywhere = shown.shape() == MapRegion::Shape::Whole;
        for (std::size_t i = 0; i < count; ++i) {
            visible[i] = everywhere || shown.contains(lonDegrees[i], latDegrees[i]);
            lonDegrees[i] *= RadiansPerDegree;
            latDegrees[i] *= RadiansPerDegree;
        }
        transform(handle.get(), PJ_FWD, lonDegrees, latDegrees, count);
        for (std::size_t i = 0; i < count; ++i)
            visible[i] = visible[i] && usable(lonDegrees[i], latDegrees[i]);
    }

private:
    ProjHandle handle;
    bool roundTrip;
    double samePoint; // plane units
    MapRegion shown;
    std::vector<double> planeX, planeY, backX, backY;
};

class ProjProjection final : public Projection {
public:
    ProjProjection(
        const std::string& name, const std::string& definition, PlaneExtent extent, bool checkInverse, MapRegion region)
        : Projection(name, definition, extent, std::move(region))
        , roundTrip(checkInverse)
    {
    }
    bool isEquirectangular() const override { return false; }
    std::unique_ptr<ProjectionTransform> newTransform() const override
    {
        auto made = std::make_unique<ProjTransform>(definition(), roundTrip, tolerance(extent()), region());
        if (!made->isReady())
            return nullptr;
        return made;
    }

    static double tolerance(const PlaneExtent& e)
    {
        return SamePointShare * std::max(e.east - e.west, e.north - e.south);
    }

private:
    bool roundTrip;
};

// "+R=1" unless the string gives its own radius. Only PROJ strings take
// parameters; anything else (a CRS code, say) is left for PROJ to judge.
std::string onTheUnitSphere(const std::string& definition)
{
    if (definition.find("proj=") == std::string::npos)
        return definition;
    std::size_t at = 0;
    while ((at = definition.find("R=", at)) != std::string::npos) {
        if (at == 0 || definition[at - 1] == '+' || definition[at - 1] == ' ')
            return definition;
        at += 2;
    }
    return definition + " +R=1";
}

struct ExtentSearch {
    PlaneExtent extent;
    bool found = false; // PROJ shows some sample
    int cuts = 0;       // jumps across the map found between neighbouring samples
};

void include(ExtentSearch& search, double x, double y)
{
    if (!search.found)
        search.extent = {x, x, y, y};
    search.found = true;
    search.extent.west = std::min(search.extent.west, x);
    search.extent.east = std::max(search.extent.east, x);
    search.extent.south = std::min(search.extent.south, y);
    search.extent.north = std::max(search.extent.north, y);
}

// The plane point of sample (row, column) of the region; false when PROJ
// does not show it.
bool projectSample(PJ* operation, const MapRegion& region, double frame, int row, double column, double& x, double& y)
{
    const LonLat point = region.samplePoint(row, column, frame);
    x = point.lonDegrees * RadiansPerDegree;
    y = point.latDegrees * RadiansPerDegree;
    transform(operation, PJ_FWD, &x, &y, 1);
    return usable(x, y);
}

// Narrows a jump between columns a and a + 1 of a row by halving, and adds
// the points on both sides of it to the box. True when it is a cut: the two
// sides stay far apart however close their samples come.
bool narrowJump(PJ* operation, const MapRegion& region, double frame, int row, int column, double ax, double ay,
    double bx, double by, double jump, ExtentSearch& search)
{
    double a = column;
    double b = column + 1.0;
    for (int halving = 0; halving < MostHalvings; ++halving) {
        const double m = 0.5 * (a + b);
        double mx = 0.0;
        double my = 0.0;
        if (m <= a || m >= b || !projectSample(operation, region, frame, row, m, mx, my))
            break;
        if (std::hypot(mx - ax, my - ay) <= std::hypot(mx - bx, my - by)) {
            a = m;
            ax = mx;
            ay = my;
        } else {
            b = m;
            bx = mx;
            by = my;
        }
    }
    include(search, ax, ay);
    include(search, bx, by);
    return std::hypot(bx - ax, by - ay) > 0.5 * jump;
}

// The box around every point of the region the operation shows, in the
// projection's frame (frame: its central meridian, degrees). A jump is a
// step between neighbouring samples longer than JumpShare of the final
// box's larger side; since the box only grows, every such step is also
// longer than that share of the box so far, so the steps kept as they come
// hold every jump, and a few more from the first rows.
ExtentSearch searchExtent(PJ* operation, const MapRegion& region, double frame)
{
    struct Step {
        int row, column;
        double ax, ay, bx, by;
    };
    const std::size_t width = static_cast<std::size_t>(MapRegion::SampleColumns);
    std::vector<double> x(width);
    std::vector<double> y(width);
    std::vector<Step> steps;
    ExtentSearch search;
    for (int r = 0; r < MapRegion::SampleRows; ++r) {
        for (std::size_t c = 0; c < width; ++c) {
            const LonLat point = region.samplePoint(r, static_cast<double>(c), frame);
            x[c] = point.lonDegrees * RadiansPerDegree;
            y[c] = point.latDegrees * RadiansPerDegree;
        }
        transform(operation, PJ_FWD, x.data(), y.data(), width);
        for (std::size_t i = 0; i < width; ++i)
            if (usable(x[i], y[i]))
                include(search, x[i], y[i]);
        const PlaneExtent& e = search.extent;
        const double jump = JumpShare * std::max(e.east - e.west, e.north - e.south);
        for (std::size_t c = 0; search.found && c + 1 < width; ++c)
            if ((std::fabs(x[c + 1] - x[c]) > jump || std::fabs(y[c + 1] - y[c]) > jump) && usable(x[c], y[c])
                && usable(x[c + 1], y[c + 1]))
                steps.push_back({r, static_cast<int>(c), x[c], y[c], x[c + 1], y[c + 1]});
    }
    if (!search.found)
        return search;
    const PlaneExtent e = search.extent;
    const double jump = JumpShare * std::max(e.east - e.west, e.north - e.south);
    if (!std::isfinite(jump))
        return search;
    for (const Step& s : steps)
        if ((std::fabs(s.bx - s.ax) > jump || std::fabs(s.by - s.ay) > jump)
            && narrowJump(operation, region, frame, s.row, s.column, s.ax, s.ay, s.bx, s.by, jump, search))
            ++search.cuts;
    return search;
}

// CPU time of the calling thread, in seconds.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Seconds one point costs taken to the plane and back: the least of a few
// batches of points spread over the sphere. Stops at the first batch within
// the limit, and once the sample has taken CostSampleSeconds, so that even a
// very slow operation is priced in a fraction of a second.
double secondsPerPoint(PJ* operation)
{
    std::vector<double> x(CostBatchPoints);
    std::vector<double> y(x.size());
    double least = std::numeric_limits<double>::infinity();
    double spent = 0.0;
    for (int batch = 0; batch < CostBatches && least > SlowestPointSeconds && spent < CostSampleSeconds; ++batch) {
        for (int i = 0; i < CostBatchPoints; ++i) {
            const int k = batch * CostBatchPoints + i;
            const int points = CostBatches * CostBatchPoints;
            x[static_cast<std::size_t>(i)] = (-180.0 + 360.0 * (k + 0.5) / points) * RadiansPerDegree;
            y[static_cast<std::size_t>(i)] = (-80.0 + 160.0 * ((k * 7) % points + 0.5) / points) * RadiansPerDegree;
        }
        const double start = threadSeconds();
        transform(operation, PJ_FWD, x.data(), y.data(), x.size());
        transform(operation, PJ_INV, x.data(), y.data(), x.size());
        const double took = threadSeconds() - start;
        spent += took;
        least = std::min(least, took / CostBatchPoints);
    }
    return least;
}

// A number for a message, to three significant digits.
std::string roughly(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

// Whether any pixel centre of a small map of the extent lies on the map, as
// the renderer decides it. True when no transform can be made to look: that
// is a shortage of memory, which the run reports as such.
bool showsAnyPoint(const Projection& projection)
{
    const std::unique_ptr<ProjectionTransform> transform = projection.newTransform();
    if (!transform)
        return true;
    const PlaneExtent& e = projection.extent();
    std::vector<double> x(EmptySampleSide);
    std::vector<double> y(x.size());
    std::vector<std::uint8_t> onMap(x.size());
    for (int r = 0; r < EmptySampleSide; ++r) {
        for (int c = 0; c < EmptySampleSide; ++c) {
            x[static_cast<std::size_t>(c)] = e.west + (e.east - e.west) * (c + 0.5) / EmptySampleSide;
            y[static_cast<std::size_t>(c)] = e.south + (e.north - e.south) * (r + 0.5) / EmptySampleSide;
        }
        transform->toLonLat(x.data(), y.data(), x.size(), onMap.data());
        if (std::find(onMap.begin(), onMap.end(), 1) != onMap.end())
            return true;
    }
    return false;
}

// Whether the inverse alone refuses every off-map point of a dense sample.
bool inverseRefusesOffMapPoints(PJ* operation, const PlaneExtent& extent)
{
    const double samePoint = ProjProjection::tolerance(extent);
    std::vector<double> x(StrictnessColumns);
    std::vector<double> y(x.size());
    std::vector<double> backX(x.size());
    std::vector<double> backY(x.size());
    for (int r = 0; r < StrictnessRows; ++r) {
        for (int c = 0; c < StrictnessColumns; ++c) {
            x[static_cast<std::size_t>(c)] = extent.west + (extent.east - extent.west) * (c + 0.5) / StrictnessColumns;
            y[static_cast<std::size_t>(c)] = extent.south + (extent.north - extent.south) * (r + 0.5) / StrictnessRows;
        }
        backX = x;
        backY = y;
        transform(operation, PJ_INV, backX.data(), backY.data(), x.size());
        transform(operation, PJ_FWD, backX.data(), backY.data(), x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (usable(backX[i], backY[i])
                && (std::fabs(backX[i] - x[i]) > samePoint || std::fabs(backY[i] - y[i]) > samePoint))
                return false;
        }
    }
    return true;
}

} // namespace

namespace {

// Whether PROJ takes the string, as a projection of longitude and latitude
// onto a plane with an inverse; error names why not.
bool usableOperation(const ProjHandle& handle, const std::string& named, std::string& error)
{
    PJ* operation = handle.get();
    if (!operation) {
        error = named + ": PROJ refuses it: " + handle.refusal();
        return false;
    }
    if (!proj_angular_input(operation, PJ_FWD) || proj_angular_output(operation, PJ_FWD)) {
        error = named + ": not a map projection (PROJ does not take longitude and latitude to a plane with it)";
        return false;
    }
    if (!proj_pj_info(operation).has_inverse) {
        error = named + ": PROJ has no inverse for it, and a map needs one";
        return false;
    }
    return true;
}

} // namespace

bool drawableExtent(const PlaneExtent& extent, const std::string& named, std::string& error)
{
    const double wide = extent.east - extent.west;
    const double high = extent.north - extent.south;
    if (!std::isfinite(wide) || !std::isfinite(high)) {
        error = named + ": gives a map of no finite size";
        return false;
    }
    if (!(wide > 0.0) || !(high > 0.0)) {
        error = named + ": gives a map of no area";
        return false;
    }
    if (high > wide * MostElongated) {
        error = named + ": gives a degenerate map, " + roughly(high / wide) + " times as high as wide";
        return false;
    }
    if (wide > high * MostElongated) {
        error = named + ": gives a degenerate map, " + roughly(wide / high) + " times as wide as high";
        return false;
    }
    return true;
}

std::unique_ptr<Projection> makeProjProjection(
    const std::string& name, const std::string& definition, const GeoBounds* asked, std::string& error)
{
    const std::string used = onTheUnitSphere(definition);
    const std::string named = "projection \"" + name + "\"";
    const ProjHandle handle(used);
    if (!usableOperation(handle, named, error))
        return nullptr;
    PJ* operation = handle.get();
    const double cost = secondsPerPoint(operation);
    if (cost > SlowestPointSeconds) {
        const double searchPoints = static_cast<double>(MapRegion::SampleRows) * MapRegion::SampleColumns
            + static_cast<double>(StrictnessColumns) * StrictnessRows;
        error = named + ": too slow to compute: about " + roughly(cost * 1e6)
            + " microseconds a point where the limit is " + roughly(SlowestPointSeconds * 1e6)
            + "; finding its extent alone would take " + roughly(cost * searchPoints) + " s";
        return nullptr;
    }
    const ProjParameters parameters(proj_pj_info(operation).definition);
    // A pipeline's steps may each have a central meridian; its frame is
    // Greenwich's, and a cut elsewhere is found as a jump.
    double frame = parameters.projection().empty() ? 0.0 : parameters.degrees("lon_0", 0.0);
    frame = std::isfinite(frame) ? frame - 360.0 * std::floor((frame + 180.0) / 360.0) : 0.0;
    const MapRegion region = asked ? MapRegion::asked(*asked) : defaultRegionOf(parameters);
    const ExtentSearch search = searchExtent(operation, region, frame);
    if (!search.found) {
        error = asked ? named + ": shows no part of the region " + boundsText(*asked)
                      : named + ": PROJ shows no part of the sphere with it";
        return nullptr;
    }
    if (asked && search.cuts > 0) {
        error = named + ": the region " + boundsText(*asked)
            + " crosses an edge of the map, where the projection cuts the sphere";
        if (!parameters.projection().empty()) {
            const GeoBounds& b = *asked;
            double middle = b.west + 0.5 * (b.east - b.west + (b.east > b.west ? 0.0 : 360.0));
            middle = middle > 180.0 ? middle - 360.0 : middle;
            error += "; centre the map on it, e.g. with +lon_0=" + shortestDecimal(middle);
        }
        return nullptr;
    }
    if (!drawableExtent(search.extent, named, error))
        return nullptr;
    auto projection = std::make_unique<ProjProjection>(
        name, used, search.extent, !inverseRefusesOffMapPoints(operation, search.extent), region);
    if (!showsAnyPoint(*projection)) {
        error = named + ": gives an empty map (no point of its extent goes back to the "
            + (region.shape() == MapRegion::Shape::Whole ? "sphere)" : "region)");
        return nullptr;
    }
    return projection;
}

std::unique_ptr<Projection> makeProjProjectionOfExtent(
    const std::string& name, const std::string& definition, const PlaneExtent& extent, std::string& error)
{
    const std::string used = onTheUnitSphere(definition);
    if (!usableOperation(ProjHandle(used), "projection \"" + name + "\"", error))
        return nullptr;
    return std::make_unique<ProjProjection>(name, used, extent, false, MapRegion::whole());
}
