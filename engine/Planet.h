#pragma once
// The planet: ten diamonds of N x N grid slots on an icosahedron, projected
// onto the unit sphere, and the generation driver that fills them.
//
// The twenty icosahedron faces are paired into ten diamonds. Diamonds 0-4 hold
// the north pole (vertex 0) at corner 0, diamonds 5-9 the south pole
// (vertex 11) at corner 2. A sphere point on an edge shared by two diamonds,
// or on one of the twelve vertices, is stored in several slots (its copies),
// and every stage keeps all copies byte-identical.
#include <cstdint>

#include "PlanetParams.h"
#include "RandomSource.h"

class LargeBlockStore;
#include "SurfacePoint.h"
#include "Vec3.h"

// Diamond edges: numbers for propagateEdge, flags for the fractal subdivision.
enum DiamondEdge : unsigned {
    EdgeYMax = 1, // y = N-1, edge number 0
    EdgeXMax = 2, // x = N-1, edge number 1
    EdgeYMin = 4, // y = 0,   edge number 2
    EdgeXMin = 8  // x = 0,   edge number 3
};

// The field a fractal pass builds.
enum class FractalField { Roughness = 0, Elevation = 1, TemperatureOffset = 2 };

// Map coordinates of a sphere point.
struct LatLon {
    float latFraction = 0.0f; // 0 at the south pole, 0.5 at the equator, 1 at the north pole
    float lonFraction = 0.0f; // 0..1, eastward from the +x axis
};

// Why configure refused a size.
enum class ConfigureResult { Ok, TooLarge, OutOfMemory };

class Planet {
public:
    Vec3 vertices[12];              // icosahedron vertices, unit length
    int diamondCorners[10][4];      // vertex number of corners 0..3 of each diamond
    int gridSize = 0;               // N = 2^n + 1
    int pointsPerDiamond = 0;       // N * N
    int lastIndex = 0;              // N - 1, the largest coordinate
    SurfacePoint* points = nullptr; // 10 * N * N records, owned
    int edgeMask = 0;               // N - 2: (c & edgeMask) == 0 exactly for c = 0 or N - 1
    float gridStep = 0.0f;          // 1 / (N - 1)
    // Set by generate; empty: no reports.
    ProgressCallback progressCallback;
    // This planet's random source: the front end seeds it before generate,
    // and only this planet's stages draw from it.
    RandomSource random;
    // Where the records and the generation's tables take their memory: the
    // front end's store, which outlives the planet's records, or null for
    // blocks straight from the system. Set before configure.
    LargeBlockStore* blocks = nullptr;

    Planet();
    ~Planet();
    Planet(const Planet&) = delete;
    Planet& operator=(const Planet&) = delete;

    // Grid size N for a map width and zoom. Quotients below 3 give the
    // smallest grid (N = 3); 0 when the grid could not be addressed at all.
    static std::int64_t gridSizeFor(int mapWidth, float zoom);
    // Bytes a generation needs at its peak for a grid of size N: the
    // records, the iteration list and the driver's tables. A front end
    // that holds more of its own while the turns run (frames) or once the
    // generation is done (maps) passes them, and the largest of the peaks is
    // returned.
    static double bytesNeeded(std::int64_t gridSize, double bytesDuringTurns = 0.0, double bytesAfterGeneration = 0.0);
    // Memory the system can give this process now, in bytes: the smallest of
    // free memory, the control group's room and the address-space room
    // (MemoryLimits.h), the last less the stacks of the helper threads that
    // the work to come has running at once.
    static double availableMemory(int helperThreads);
    // The same for a generation's own helper threads.
    static double availableMemory() { return availableMemory(generationHelperThreads()); }
    // Helper threads a generation has running at once, at most.
    static int generationHelperThreads();

    // Releases any old records, sizes the grid and allocates fresh records.
    // Refuses, allocating nothing, a grid that does not fit in memory.
    ConfigureResult configure(int mapWidth, float zoom);
    void release();

    int recordIndex(int diamond, int x, int y) const { return diamond * pointsPerDiamond + y * gridSize + x; }
    int recordIndex(const GridCoord& c) const { return recordIndex(c.diamond, c.x, c.y); }
    GridCoord coordOf(int record) const
    {
        return {record / pointsPerDiamond, record % gridSize, (record / gridSize) % gridSize};
    }
    SurfacePoint& pointAt(int diamond, int x, int y) { return points[recordIndex(diamond, x, y)]; }
    const SurfacePoint& pointAt(int diamond, int x, int y) const { return points[recordIndex(diamond, x, y)]; }
    SurfacePoint& pointAt(const GridCoord& c) { return points[recordIndex(c)]; }
    const SurfacePoint& pointAt(const GridCoord& c) const { return points[recordIndex(c)]; }
    int recordCount() const { return 10 * pointsPerDiamond; }
    // 10 * (N - 1)^2 + 2 distinct sphere points.
    int distinctPointCount() const { return 10 * lastIndex * lastIndex + 2; }

    bool isValid(const GridCoord& c) const;
    bool isEdgePoint(const GridCoord& c) const { return (c.x & edgeMask) == 0 || (c.y & edgeMask) == 0; }
    bool isPole(const GridCoord& c) const;
    // Every slot of the same sphere point (1, 2, 3 or 5 of them).
    int copiesOf(const GridCoord& c, GridCoord out[5]) const;
    bool samePoint(const GridCoord& a, const GridCoord& b) const;
    // Writes the record into the slot and every other copy of its point.
    void storeEverywhere(const SurfacePoint& record, const GridCoord& c);
    // Copies the inner slots of one diamond edge (0..3) to their other copies.
    void propagateEdge(int diamond, int edgeNumber);

    // Unit-sphere position of a grid position (radial projection of the flat face).
    Vec3 positionOf(const GridSample& s) const;
    LatLon latLonOf(const GridSample& s) const;
    LatLon latLonOf(const GridCoord& c) const { return latLonOf(GridSample::from(c)); }

    // Neighbour slots in lattice order: 6, or 5 at the twelve vertices.
    int neighboursOf(const GridCoord& c, GridCoord out[6]) const;

    // The generation driver: runs the stages (runStage, Stages.h) with
    // lookup tables of its own, built from the grid's geometry and given
    // back when it returns. The planet must be configured and its random
    // source seeded. Everything a generation reads or writes is this
    // planet's, its parameters' or its callbacks' own, so planets may be
    // generated at once on several threads. False when the planet is not configured or a stage ran
    // out of memory: the planet is then unfinished and must not be shown.
    bool generate(PlanetParams& params, ProgressCallback progress);
    // Set by runStage when a stage could not get its memory; the planet is
    // unfinished from that stage on. Cleared by generate.
    bool stageOutOfMemory = false;

    // The fractal pass and its parts.
    bool buildFractalField(FractalField field, const PlanetParams& params, SurfacePoint vertexScratch[12]);
    bool randomizeVertices(FractalField field, SurfacePoint* records, int count, const PlanetParams& params);
    bool displaceMidpoint(FractalField field, SurfacePoint& target, const SurfacePoint& endA, const SurfacePoint& endB,
        float levelAmplitude, const PlanetParams& params);
    struct SquareRegion {
        int x = 0;
        int y = 0;
        int size = 0; // a power of two, at least 2
    };
    bool subdivideSquare(FractalField field, int diamond, unsigned edgeFlags, const PlanetParams& params,
        SquareRegion region, float levelAmplitude);
    bool subdivideDiamond(FractalField field, int diamond, unsigned edgeFlags, const PlanetParams& params);

    // Map sampling, used by the renderer.
    static Vec3 directionAt(double latFraction, double lonFraction);
    GridSample estimateSample(float latFraction, float lonFraction) const;
    SurfacePoint interpolate(const GridSample& s) const;
};

// Barycentric weights of the corners (x, y+1), (x+1, y), (x+1, y+1), (x, y)
// of a cell split along its (x, y)-(x+1, y+1) diagonal.
void cornerWeights(float fx, float fy, float out[4]);

// The distinct-point walk: every sphere point exactly once, through its owning
// slot, 10 * (N - 1)^2 + 2 slots in all, starting at (0, 0, 0).
class UniquePointIterator {
public:
    explicit UniquePointIterator(const Planet& planet)
        : last(planet.lastIndex)
    {
    }
    // Yields the next owning slot; false once the walk is done.
    bool next(GridCoord& out);

private:
    int last;
    GridCoord at{0, 0, 0};
    bool started = false;
};

// The same walk as runs along one row: calls run(diamond, y, xFirst, xLast)
// for the owning slots (diamond, xFirst..xLast, y), in walk order, so that a
// sweep can go through a row's records without asking for each slot. Diamond
// 0 owns x 0..L of rows 0..L; diamonds 1-3 x 1..L of rows 0..L; diamonds 4
// and 5 x 1..L of rows 0..L-1; diamonds 6-8 x 1..L of rows 1..L-1; diamond
// 9 x 1..L-1 of rows 1..L-1 (L = lastIndex, at least 1).
template <typename Run> void forEachWalkRun(int lastIndex, Run run)
{
    const int last = lastIndex;
    for (int diamond = 0; diamond < 10; ++diamond) {
        const int xFirst = diamond == 0 ? 0 : 1;
        const int xLast = diamond == 9 ? last - 1 : last;
        const int yFirst = diamond >= 6 ? 1 : 0;
        const int yLast = diamond < 4 ? last : last - 1;
        for (int y = yFirst; y <= yLast; ++y)
            run(diamond, y, xFirst, xLast);
    }
}
