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
#include <algorithm>
#include <cmath>
#include <vector>

#include <proj.h>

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
    return found && extent.east > extent.west && extent.north > extent.south;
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
    PlaneExtent extent;
    if (!findExtent(operation, extent)) {
        error = named + ": PROJ shows no part of the sphere with it";
        return nullptr;
    }
    return std::make_unique<ProjProjection>(name, used, extent, !inverseRefusesOffMapPoints(operation, extent));
}

std::unique_ptr<Projection> makeProjProjectionOfExtent(
    const std::string& name, const std::string& definition, const PlaneExtent& extent, std::string& error)
{
    const std::string used = onTheUnitSphere(definition);
    if (!usableOperation(ProjHandle(used), "projection \"" + name + "\"", error))
        return nullptr;
    return std::make_unique<ProjProjection>(name, used, extent, false);
}
