// Sea level (stage 2): elevation range, sea level, ocean depths, steepest step.
//
// The stored elevations (every copy counts) are sorted into 100 equal bins
// between the lowest and the highest; the sea level is the lower edge of the
// first bin at which the running share of records passes seaFraction, so the
// land comes out slightly larger than asked (by less than one bin). Worked
// example: elevations 0..1, seaFraction 0.75, and 76 % of the records below
// 0.63: the share passes 0.75 in bin 62, the sea level is 0.62.
// Then every point below the sea gets the water up to it, and the largest
// elevation step between grid neighbours is measured for the renderer.
//
// Choices for the degenerate planets: when no bin passes the fraction, and
// whenever no land is asked for (a fraction of 1 or more), the sea level is
// the highest elevation; on a perfectly flat
// planet (bin width 0) every record falls into bin 0. The sweeps only take
// minima, maxima, counts and per-point updates, so they run on both cores and
// give the same bytes.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "GridTables.h"
#include "ParallelSweep.h"
#include "Stages.h"

namespace {

constexpr int SeaLevelBins = 100;

struct Range {
    float low = 0.0f;
    float high = 0.0f;
};

Range elevationRange(const Planet& planet)
{
    const int count = planet.recordCount();
    const int parts = sweepPartsFor(count);
    std::vector<Range> partRanges(static_cast<size_t>(parts));
    const float first = planet.points[0].elevation;
    sweepInParallel(count, parts, [&](int part, int begin, int end) {
        Range r{first, first};
        for (int i = begin; i < end; ++i) {
            const float e = planet.points[i].elevation;
            if (e < r.low)
                r.low = e;
            if (e > r.high)
                r.high = e;
        }
        partRanges[static_cast<size_t>(part)] = r;
    });
    Range all{first, first};
    for (const Range& r : partRanges) {
        if (r.low < all.low)
            all.low = r.low;
        if (r.high > all.high)
            all.high = r.high;
    }
    return all;
}

// Bin of an elevation; the highest elevation lands in the last bin, and a
// zero bin width puts everything into bin 0.
int binOf(float elevation, float low, float binWidth)
{
    if (!(binWidth > 0.0f))
        return 0;
    const float position = (elevation - low) / binWidth;
    if (!(position >= 0.0f))
        return 0;
    if (position >= static_cast<float>(SeaLevelBins - 1))
        return SeaLevelBins - 1;
    return static_cast<int>(position);
}

float seaLevelFor(const Planet& planet, const Range& range, float seaFraction)
{
    float binWidth = (range.high - range.low) / static_cast<float>(SeaLevelBins);
    if (!std::isfinite(binWidth)) // a range beyond the largest float
        binWidth = range.high / static_cast<float>(SeaLevelBins) - range.low / static_cast<float>(SeaLevelBins);

    const int count = planet.recordCount();
    const int parts = sweepPartsFor(count);
    std::vector<std::vector<int>> partCounts(static_cast<size_t>(parts), std::vector<int>(SeaLevelBins, 0));
    sweepInParallel(count, parts, [&](int part, int begin, int end) {
        std::vector<int>& counts = partCounts[static_cast<size_t>(part)];
        for (int i = begin; i < end; ++i)
            ++counts[static_cast<size_t>(binOf(planet.points[i].elevation, range.low, binWidth))];
    });

    // No land asked for: the running share may creep past 1 by rounding in
    // the last bins, which would still leave a sliver of land.
    if (seaFraction >= 1.0f)
        return range.high;
    const float total = static_cast<float>(count);
    float share = 0.0f;
    for (int b = 0; b < SeaLevelBins; ++b) {
        int inBin = 0;
        for (const std::vector<int>& counts : partCounts)
            inBin += counts[static_cast<size_t>(b)];
        share += static_cast<float>(inBin) / total;
        if (share > seaFraction)
            return static_cast<float>(b) * binWidth + range.low;
    }
    return range.high;
}

void fillOceans(Planet& planet, const GridTables& tables, float seaLevel)
{
    const int count = static_cast<int>(tables.walk.size());
    sweepInParallel(count, sweepPartsFor(count), [&](int, int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int ref = tables.walk[static_cast<size_t>(i)];
            float depth = seaLevel - planet.points[tables.recordOf(ref)].elevation;
            if (depth < 0.0f)
                depth = 0.0f;
            // Only the depth changes, so writing it into every copy stores
            // the same bytes as storing the whole record everywhere.
            tables.forEachCopy(ref, [&](int record) { planet.points[record].waterDepth = depth; });
        }
    });
}

float steepestStep(const Planet& planet)
{
    const int n = planet.gridSize;
    float steps[10] = {};
    const int parts = std::min(10, sweepPartsFor(planet.recordCount()));
    sweepInParallel(10, parts, [&](int, int begin, int end) {
        for (int d = begin; d < end; ++d) {
            float steepest = 0.0f;
            for (int y = 0; y <= n - 3; ++y)
                for (int x = 0; x <= n - 3; ++x) {
                    const float e = planet.pointAt(d, x, y).elevation;
                    const float a = std::fabs(e - planet.pointAt(d, x + 1, y).elevation);
                    const float b = std::fabs(e - planet.pointAt(d, x, y + 1).elevation);
                    const float c = std::fabs(e - planet.pointAt(d, x + 1, y + 1).elevation);
                    if (a > steepest)
                        steepest = a;
                    if (b > steepest)
                        steepest = b;
                    if (c > steepest)
                        steepest = c;
                }
            steps[d] = steepest;
        }
    });
    float steepest = 0.0f;
    for (float s : steps)
        if (s > steepest)
            steepest = s;
    return steepest;
}

} // namespace

void calibrateSeaLevel(Planet& planet, const GridTables& tables, PlanetParams& params)
{
    if (!planet.points)
        return;
    const Range range = elevationRange(planet);
    params.seaLevel = seaLevelFor(planet, range, params.seaFraction);
    fillOceans(planet, tables, params.seaLevel);
    params.tileElevDiff = steepestStep(planet);
    params.elevationLow = range.low;
    params.elevationHigh = range.high;
}
