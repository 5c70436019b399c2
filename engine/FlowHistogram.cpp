// The flow histogram of the rivers stage.
//
// A span of zero (every flow equal, or no flow at all) puts every value into
// bin 0 and makes every percentile the lower edge. Targets and bin positions
// are limited before they become integers, so no value, however large or
// small, picks a bin outside the histogram.
#include "FlowHistogram.h"

#include <climits>
#include <new>

FlowHistogram::FlowHistogram(float lowEdge, float highEdge, int bins)
    : low(lowEdge)
    , high(highEdge)
{
    if (bins > 0) {
        if (!counts.reserve(bins))
            throw std::bad_alloc(); // a stage cannot go on with an empty histogram
        binCount = bins;
        for (int i = 0; i < bins; ++i)
            counts.append(0);
    }
    if (binCount > 0)
        binWidth = (high - low) / static_cast<float>(binCount);
    if (binWidth != 0.0f)
        inverseBinWidth = 1.0f / binWidth;
}

void FlowHistogram::add(float value)
{
    if (binCount == 0)
        return;
    int bin = 0;
    if (binWidth != 0.0f) {
        const float position = (value - low) * inverseBinWidth;
        if (position >= static_cast<float>(binCount - 1))
            bin = binCount - 1;
        else if (position > 0.0f)
            bin = static_cast<int>(position);
    }
    ++counts[bin];
    ++total;
}

void FlowHistogram::addCounts(const FlowHistogram& other)
{
    for (int i = 0; i < binCount && i < other.binCount; ++i)
        counts[i] += other.counts[i];
    total += other.total;
}

float FlowHistogram::valueAt(float fraction) const
{
    float target = static_cast<float>(total) * fraction;
    // Shares far outside 0..1 (or not a number) are limited to what an int holds.
    if (!(target > static_cast<float>(INT_MIN / 2)))
        target = static_cast<float>(INT_MIN / 2);
    if (target > static_cast<float>(INT_MAX / 2))
        target = static_cast<float>(INT_MAX / 2);
    int k = static_cast<int>(target);
    for (int i = 0; i < binCount; ++i) {
        const int inBin = counts[i];
        if (inBin >= k) {
            const float within = inBin > 0 ? static_cast<float>(k) / static_cast<float>(inBin) : 0.0f;
            return low + (static_cast<float>(i) + within) * binWidth;
        }
        k -= inBin;
    }
    return 0.0f;
}
