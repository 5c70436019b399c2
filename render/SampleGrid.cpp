// Packed sampling values: the first nine fields of each record copied into a
// dense array in record order, (d, x, y) at d * N * N + y * N + x as in the
// planet. Interpolation then reads 36-byte slots; weights, the order of the
// corners, the skipped zero-weight corners and the order of the sums are
// those of Planet::interpolate, so the results agree to the bit.
#include <algorithm>
#include <new>

#include "SampleGrid.h"

bool SampleGrid::fill(const Planet& planet, LargeBlockStore* blocks)
{
    pointsPerDiamond = planet.pointsPerDiamond;
    gridSize = planet.gridSize;
    const int count = planet.points ? planet.recordCount() : 0;
    slotsHeld = 0;
    try {
        FilledLargeTable<Values>(FilledLargeTable<Values>::allocator_type(blocks)).swap(values); // fill writes each
        values.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    slotsHeld = count;
    for (int i = 0; i < count; ++i) {
        copySampledValues(values[static_cast<std::size_t>(i)], planet.points[i]);
    }
    return true;
}

SurfacePoint SampleGrid::interpolate(const GridSample& s) const
{
    float weight[4];
    cornerWeights(s.fx, s.fy, weight);
    const int cornerX[4] = {s.x, s.x + 1, s.x + 1, s.x};
    const int cornerY[4] = {s.y + 1, s.y, s.y + 1, s.y};

    Values sum{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4; ++k) {
        if (weight[k] == 0.0f)
            continue;
        const float w = weight[k];
        addWeightedValues(sum, w,
            values[static_cast<std::size_t>(s.diamond * pointsPerDiamond + cornerY[k] * gridSize + cornerX[k])]);
    }
    SurfacePoint result;
    copySampledValues(result, sum);
    return result;
}

SurfacePoint SampleGrid::valuesAt(int record) const
{
    SurfacePoint result;
    copySampledValues(result, values[static_cast<std::size_t>(record)]);
    return result;
}

float SampleGrid::largestRainfall() const
{
    float largest = 0.0f;
    for (int i = 0; i < slotsHeld; ++i)
        largest = std::max(largest, values[static_cast<std::size_t>(i)].rainfall);
    return largest;
}

double SampleGrid::bytesNeeded(std::int64_t gridSize)
{
    return largeBlockBytes(10.0 * static_cast<double>(gridSize) * static_cast<double>(gridSize) * sizeof(Values));
}
