#pragma once
// A fixed-bin histogram of water flows and its percentile lookup.
//
// Values from low to high fall into binCount equal bins (values beyond the
// ends into the first or last bin); valueAt(f) finds the value below which
// the share f of the added values lies, interpolating inside its bin.
// Worked example: bins of width 0.1 from 0, counts 5, 3, 2 (total 10):
// valueAt(0.6) has target 6, passes bin 0 (6 > 5, 1 left) and lands in bin 1
// at 1/3 of its width: 0.1 * (1 + 1/3) = 0.1333.
#include "GrowList.h"

struct FlowHistogram {
    GrowList<int> counts;         // one counter per bin, exactly binCount
    int total = 0;                // values added
    float low = 0.0f;             // lower edge of bin 0, flow units
    float binWidth = 0.0f;        // (high - low) / binCount; 0 for an empty span
    float inverseBinWidth = 0.0f; // 1 / binWidth, or 0 when binWidth is 0
    float high = 0.0f;            // upper edge of the last bin
    int binCount = 0;             // 200 or 1024 for the rivers

    // Throws std::bad_alloc when the counters cannot be allocated.
    FlowHistogram(float lowEdge, float highEdge, int bins);

    void add(float value);
    // Adds the counts of a histogram with the same bins; counts add up the
    // same in any order, so parts of a sweep can count on their own.
    void addCounts(const FlowHistogram& other);
    // The value below which the share f of the added values lies.
    float valueAt(float fraction) const;
};
