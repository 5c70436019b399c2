// Projections through PROJ's C API: one context and one operation per
// thread, since neither may be shared between threads.
//
// The extent is found by projecting a grid of the whole sphere, every half
// degree of longitude and latitude, and keeping the box around every point
// PROJ shows (a globe shows only one hemisphere; a Mercator map stops where
// its poles run off to infinity, half a degree short of them).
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
//   other. The tallest map of a named kind of projection, Mercator stopped
//   half a degree short of the poles, is 12 times as high as wide; a box a
//   thousand times longer than wide is the mark of a few points run off
//   towards infinity (S2's, 10^8 times), and its map would be a line.
// - empty: no pixel centre of a 64 x 64 sample of the extent lies on the
//   map (a geocentric conversion, whose plane points PROJ takes back to no
//   longitude and latitude; a central meridian beyond any sense, 1e308).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include <proj.h>
#include <time.h>

#include "ProjProjection.h"
#include "SurfacePoint.h"

namespace {

constexpr double RadiansPerDegree = Pi / 180.0;
constexpr double DegreesPerRadian = 180.0 / Pi;

constexpr double ExtentStepDegrees = 0.5;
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
    ProjTransform(const std::string& definition, bool checkInverse, double tolerance)
        : handle(definition)
        , roundTrip(checkInverse)
        , samePoint(tolerance)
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
    }

    void toPlane(double* lonDegrees, double* latDegrees, std::size_t count, std::uint8_t* shown) override
    {
        for (std::size_t i = 0; i < count; ++i) {
            lonDegrees[i] *= RadiansPerDegree;
            latDegrees[i] *= RadiansPerDegree;
        }
        transform(handle.get(), PJ_FWD, lonDegrees, latDegrees, count);
        for (std::size_t i = 0; i < count; ++i)
            shown[i] = usable(lonDegrees[i], latDegrees[i]);
    }

private:
    ProjHandle handle;
    bool roundTrip;
    double samePoint; // plane units
    std::vector<double> planeX, planeY, backX, backY;
};

class ProjProjection final : public Projection {
public:
    ProjProjection(const std::string& name, const std::string& definition, PlaneExtent extent, bool checkInverse)
        : Projection(name, definition, extent)
        , roundTrip(checkInverse)
    {
    }
    bool isEquirectangular() const override { return false; }
    std::unique_ptr<ProjectionTransform> newTransform() const override
    {
        auto made = std::make_unique<ProjTransform>(definition(), roundTrip, tolerance(extent()));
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

// The box around every point of the sphere the operation shows; false when
// it shows none.
bool findExtent(PJ* operation, PlaneExtent& extent)
{
    const int columns = static_cast<int>(360.0 / ExtentStepDegrees) + 1;
    const int rows = static_cast<int>(180.0 / ExtentStepDegrees) + 1;
    std::vector<double> x(static_cast<std::size_t>(columns));
    std::vector<double> y(x.size());
    bool found = false;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            x[static_cast<std::size_t>(c)] = (-180.0 + ExtentStepDegrees * c) * RadiansPerDegree;
            y[static_cast<std::size_t>(c)] = (-90.0 + ExtentStepDegrees * r) * RadiansPerDegree;
        }
        transform(operation, PJ_FWD, x.data(), y.data(), x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!usable(x[i], y[i]))
                continue;
            if (!found)
                extent = {x[i], x[i], y[i], y[i]};
            found = true;
            extent.west = std::min(extent.west, x[i]);
            extent.east = std::max(extent.east, x[i]);
            extent.south = std::min(extent.south, y[i]);
            extent.north = std::max(extent.north, y[i]);
        }
    }
    return found;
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

// Whether the extent gives a map that can be drawn; error says why not.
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

std::unique_ptr<Projection> makeProjProjection(
    const std::string& name, const std::string& definition, std::string& error)
{
    const std::string used = onTheUnitSphere(definition);
    const std::string named = "projection \"" + name + "\"";
    const ProjHandle handle(used);
    if (!usableOperation(handle, named, error))
        return nullptr;
    PJ* operation = handle.get();
    const double cost = secondsPerPoint(operation);
    if (cost > SlowestPointSeconds) {
        const double searchPoints = (360.0 / ExtentStepDegrees + 1.0) * (180.0 / ExtentStepDegrees + 1.0)
            + static_cast<double>(StrictnessColumns) * StrictnessRows;
        error = named + ": too slow to compute: about " + roughly(cost * 1e6)
            + " microseconds a point where the limit is " + roughly(SlowestPointSeconds * 1e6)
            + "; finding its extent alone would take " + roughly(cost * searchPoints) + " s";
        return nullptr;
    }
    PlaneExtent extent;
    if (!findExtent(operation, extent)) {
        error = named + ": PROJ shows no part of the sphere with it";
        return nullptr;
    }
    if (!drawableExtent(extent, named, error))
        return nullptr;
    auto projection
        = std::make_unique<ProjProjection>(name, used, extent, !inverseRefusesOffMapPoints(operation, extent));
    if (!showsAnyPoint(*projection)) {
        error = named + ": gives an empty map (no point of its extent goes back to the sphere)";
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
    return std::make_unique<ProjProjection>(name, used, extent, false);
}
