#pragma once
// Grid addressing and the per-point record.
//
// A grid slot is (diamond 0..9, column x 0..N-1, row y 0..N-1); slot (d, x, y)
// is record d*N*N + y*N + x of the planet's flat record array (rows of constant
// y, x fastest). Corner 3 of a diamond is (0, 0), corner 2 is (N-1, 0),
// corner 1 is (N-1, N-1) and corner 0 is (0, N-1).

#include <limits>

struct GridCoord {
    int diamond = 0; // 0..9
    int x = 0;       // column 0..N-1
    int y = 0;       // row 0..N-1

    bool operator==(const GridCoord&) const = default;
};

// A slot plus a position inside the cell whose lower-left corner it is.
struct GridSample {
    int diamond = 0;
    int x = 0;
    int y = 0;
    float fx = 0.0f; // 0..1, added to x
    float fy = 0.0f; // 0..1, added to y

    static GridSample from(const GridCoord& c) { return {c.diamond, c.x, c.y, 0.0f, 0.0f}; }
    // Diamond-local coordinates (u, v) in [0, 1]^2 to a slot and fraction.
    // Taken in double so that the exact search's geometry keeps its precision
    // up to the scaling; a float estimate passes through unchanged.
    static GridSample fromDiamondCoords(int diamond, double u, double v, int lastIndex);
};

// One unit of moisture or rain is this much water depth (elevation units).
inline constexpr float WaterUnit = 1.0f / 10000.0f;
// Water deeper than this (60 units) can be standing water.
inline constexpr float StandingWaterDepth = 60.0f * WaterUnit;
// Standing water must be deeper than this many times the water flowing through.
inline constexpr float StandingWaterFlowRatio = 2.2f;
// Loose soil starts at, and never piles above, this depth.
inline constexpr float MaxSoil = 0.05f;

// Precision: every per-point value is an IEEE single; several thresholds of
// the stages depend on it, and the geometry that must keep more is done in
// IEEE double. Pi in both, for every stage.
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
    "the planets are the same bytes everywhere only with IEEE floating point");
inline constexpr double Pi = 3.141592653589793;
inline constexpr float SinglePi = static_cast<float>(Pi); // 3.14159274f, the float nearest pi

// The record of one grid slot: the nine values every stage after the
// neighbours reads or writes, 36 bytes. Every copy of a shared point holds
// the same bytes, so records are copied whole and never partially merged.
//
// The record deliberately holds no neighbour list and no move fractions.
// Stage 0 writes each point's neighbours and fractions once into the grid's
// tables (GridTables.h), and the climate turns, their only readers, take
// them from there; carried in every record they would make it 136 bytes, of
// which every sweep after stage 0 would drag 100 through memory unread.
struct SurfacePoint {
    float roughness = 0.0f;        // fractal roughness, 0..1
    float elevation = 0.0f;        // rock height, elevation units
    float temperature = 0.0f;      // first a fractal offset, then degrees
    float moisture = 0.0f;         // air moisture over the point, 0..1
    float incomingMoisture = 0.0f; // moisture received during a turn, 0..1
    float rainfall = 0.0f;         // rain of the current turn, moisture units
    float waterDepth = 0.0f;       // standing or running water, elevation units
    float waterFlow = 0.0f;        // water moved through the point this turn
    float soil = MaxSoil;          // loose layer on the rock, 0..0.05
};
static_assert(sizeof(SurfacePoint) == 36, "a record is its nine values");

// The nine per-point values a map samples, the fields of a record in order.
// Interpolations add weight times each of them in this one order, so sums
// taken from whole records and from packed copies agree to the bit.
template <typename Sum, typename Source> inline void addWeightedValues(Sum& sum, float weight, const Source& p)
{
    sum.roughness += weight * p.roughness;
    sum.elevation += weight * p.elevation;
    sum.temperature += weight * p.temperature;
    sum.moisture += weight * p.moisture;
    sum.incomingMoisture += weight * p.incomingMoisture;
    sum.rainfall += weight * p.rainfall;
    sum.waterDepth += weight * p.waterDepth;
    sum.waterFlow += weight * p.waterFlow;
    sum.soil += weight * p.soil;
}

template <typename To, typename From> inline void copySampledValues(To& to, const From& from)
{
    to.roughness = from.roughness;
    to.elevation = from.elevation;
    to.temperature = from.temperature;
    to.moisture = from.moisture;
    to.incomingMoisture = from.incomingMoisture;
    to.rainfall = from.rainfall;
    to.waterDepth = from.waterDepth;
    to.waterFlow = from.waterFlow;
    to.soil = from.soil;
}

// Water surface seen by flowing water and moving air: rock, soil and water.
inline float surfaceHeight(const SurfacePoint& p)
{
    return p.elevation + p.soil + p.waterDepth;
}

// Lakes and seas, as opposed to water running through.
inline bool isStandingWater(const SurfacePoint& p)
{
    return p.waterDepth > StandingWaterDepth && p.waterDepth > StandingWaterFlowRatio * p.waterFlow;
}
