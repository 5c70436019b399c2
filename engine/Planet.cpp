// Sizing and allocating the grid.
//
// The grid size follows the map: a map of width W at zoom z needs about
// c = W / z samples around the equator, and each of the five diamonds of a
// ring spans about a fifth of it, so a diamond edge of N - 1 = 2^n intervals
// with 2^n the largest power of two not above c / 3 gives a little more than
// one grid interval per pixel. Worked example: W = 512, z = 1 gives
// n = 1 + trunc(log2(512 * 0.166667)) = 1 + 6, N = 129.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include <unistd.h>

#include "LargeBlock.h"
#include "MemoryLimits.h"
#include "ParallelSweep.h"
#include "Planet.h"

namespace {

// The constant is single precision on purpose: 768 * 0.166667f lies just
// above 128, so a 768-pixel map gets the next grid size up.
constexpr float GridSizeFactor = 0.166667f;

// Larger grids could not number their records in an int.
constexpr std::int64_t LargestGridSize = 8193;

void setVertices(Vec3 vertices[12])
{
    const double r = 0.4 * std::sqrt(5.0);
    const double h = 0.2 * std::sqrt(5.0);
    vertices[0] = {0.0, 0.0, 1.0};
    for (int i = 1; i <= 5; ++i) {
        const double theta = (i - 1) * 2.0 * Pi / 5.0;
        vertices[i] = {r * std::cos(theta), r * std::sin(theta), h};
    }
    for (int i = 6; i <= 10; ++i) {
        const double theta = Pi / 5.0 + (i - 6) * 2.0 * Pi / 5.0;
        vertices[i] = {r * std::cos(theta), r * std::sin(theta), -h};
    }
    vertices[11] = {0.0, 0.0, -1.0};
    for (int i = 0; i < 12; ++i)
        vertices[i] = vertices[i].normalised();
}

constexpr int DiamondCornerTable[10][4] = {
    {0, 2, 6, 1},
    {0, 3, 7, 2},
    {0, 4, 8, 3},
    {0, 5, 9, 4},
    {0, 1, 10, 5},
    {2, 7, 11, 6},
    {3, 8, 11, 7},
    {4, 9, 11, 8},
    {5, 10, 11, 9},
    {1, 6, 11, 10},
};

} // namespace

Planet::Planet()
{
    setVertices(vertices);
    std::memcpy(diamondCorners, DiamondCornerTable, sizeof diamondCorners);
}

Planet::~Planet()
{
    release();
}

std::int64_t Planet::gridSizeFor(int mapWidth, float zoom)
{
    // The quotient is a float division, as the map width meets the zoom.
    const float quotient = static_cast<float>(mapWidth) / zoom;
    if (!(quotient < 2147483648.0f))
        return 0;
    const int c = static_cast<int>(quotient);
    int n = 1;
    if (c >= 3)
        n = 1 + static_cast<int>(std::trunc(std::log(c * static_cast<double>(GridSizeFactor)) / std::log(2.0)));
    if (n < 1)
        n = 1;
    if (n > 30)
        return 0;
    const std::int64_t size = (std::int64_t{1} << n) + 1;
    return size > LargestGridSize ? 0 : size;
}

int Planet::generationHelperThreads()
{
    return mostSweepParts() - 1;
}

double Planet::availableMemory(int helperThreads)
{
    const double available = availableMemoryFrom(systemMemorySources(helperThreads));
    if (available != std::numeric_limits<double>::infinity())
        return available;
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return static_cast<double>(pages) * static_cast<double>(pageSize);
    return 1e300; // nothing known: let the allocation decide
}

ConfigureResult Planet::configure(int mapWidth, float zoom)
{
    release();
    const std::int64_t size = gridSizeFor(mapWidth, zoom);
    if (size == 0)
        return ConfigureResult::TooLarge;
    if (bytesNeeded(size) > availableMemory(generationHelperThreads()))
        return ConfigureResult::OutOfMemory;

    const int n = static_cast<int>(size);
    const int count = 10 * n * n;
    void* block = allocateLargeBlock(sizeof(SurfacePoint) * static_cast<size_t>(count), PageSize::Ordinary, blocks);
    if (!block)
        return ConfigureResult::OutOfMemory;
    // Every record starts with its default values; the parts touch their
    // first pages on both cores at once.
    points = static_cast<SurfacePoint*>(block);
    sweepInParallel(count, sweepPartsFor(count), [this](int, int begin, int end) {
        for (int r = begin; r < end; ++r)
            new (&points[r]) SurfacePoint;
    });
    gridSize = n;
    pointsPerDiamond = n * n;
    lastIndex = n - 1;
    edgeMask = n - 2;
    gridStep = 1.0f / static_cast<float>(n - 1);
    return ConfigureResult::Ok;
}

void Planet::release()
{
    static_assert(std::is_trivially_destructible_v<SurfacePoint>, "records are released without destructors");
    releaseLargeBlock(points, sizeof(SurfacePoint) * static_cast<size_t>(recordCount()), PageSize::Ordinary, blocks);
    points = nullptr;
    gridSize = 0;
    pointsPerDiamond = 0;
    lastIndex = 0;
    edgeMask = 0;
    gridStep = 0.0f;
}

bool Planet::isValid(const GridCoord& c) const
{
    return c.diamond >= 0 && c.diamond <= 9 && c.x >= 0 && c.x < gridSize && c.y >= 0 && c.y < gridSize;
}

bool Planet::isPole(const GridCoord& c) const
{
    if (c.diamond <= 4)
        return c.x == 0 && c.y == lastIndex;
    return c.x == lastIndex && c.y == 0;
}
