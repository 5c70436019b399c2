// Rivers: the flow histogram, the thresholds for several river fractions,
// the segments (pits, equal elevations, the sea) and the statistics.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestHelpers.h"
#include "FlowHistogram.h"
#include "Stages.h"
#include "TestNames.h"

namespace {

TEST(FlowHistogramTest, InterpolatesInsideTheBinOfTheTarget)
{
    FlowHistogram h(0.0f, 0.3f, 3); // bins of 0.1
    for (float v : {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.15f, 0.16f, 0.17f, 0.25f, 0.26f})
        h.add(v);
    ASSERT_EQ(h.total, 10);
    EXPECT_EQ(h.counts[0], 5);
    EXPECT_EQ(h.counts[1], 3);
    EXPECT_EQ(h.counts[2], 2);
    // The target is 0.6 * 10 = 6 values. Bin 0 holds 5, so one of the 3 values in bin 1 is still
    // needed, and the result lies a third of the way into that bin, at about 0.1333.
    EXPECT_NEAR(h.valueAt(0.6f), 0.1f * (1.0f + 1.0f / 3.0f), 1e-6f);
    EXPECT_EQ(h.valueAt(0.0f), 0.0f);          // target 0: the lower edge
    EXPECT_NEAR(h.valueAt(1.0f), 0.3f, 1e-6f); // all of them: the top edge
    EXPECT_EQ(h.valueAt(1.5f), 0.0f);          // no bin holds the target
    EXPECT_LT(h.valueAt(-1.0f), 0.0f);         // a negative target: below the lower edge
    // Even a huge negative fraction has to stay within the range of a float, because the result
    // serves as a river threshold.
    EXPECT_TRUE(std::isfinite(h.valueAt(-1e30f)));
}

TEST(FlowHistogramTest, ValuesOutsideTheSpanGoToTheEndBins)
{
    FlowHistogram h(0.0f, 1.0f, 4);
    h.add(-5.0f);
    h.add(1.0f);
    h.add(7.0f);
    h.add(INFINITY);
    h.add(NAN);
    // These are -5 and NaN. NaN fails every ordered comparison and has no meaningful integer
    // value, so it needs a bin chosen for it, and that is the lowest.
    EXPECT_EQ(h.counts[0], 2);
    // The upper bound 1 itself, 7 and infinity all land in the last bin.
    EXPECT_EQ(h.counts[3], 3);
}

TEST(FlowHistogramTest, ZeroSpanPutsEverythingInBinZero)
{
    FlowHistogram h(0.0f, 0.0f, 200);
    EXPECT_EQ(h.binWidth, 0.0f);
    // An inverse of 0 instead of 1 / 0 sends any finite value to bin 0, since its distance times 0
    // is 0. That is why 3.0 is counted there too.
    EXPECT_EQ(h.inverseBinWidth, 0.0f);
    for (float v : {0.0f, 0.0f, 3.0f})
        h.add(v);
    EXPECT_EQ(h.counts[0], 3);
    // With a bin width of 0, whatever part of the bin the target reaches adds nothing to the lower
    // edge.
    EXPECT_EQ(h.valueAt(0.99f), 0.0f);
    EXPECT_EQ(h.valueAt(0.5f), 0.0f);
}

// A dry N = 9 planet whose walk gives the flows 0, 0.001, ..., 0.099 over
// and over and whose elevations are all equal, so every river point adds a
// segment.
class RiverPlanet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(planet.configure(24, 1.0f), ConfigureResult::Ok);
        tables.build(planet);
        // The counter lives outside the lambda and is captured by reference, so the flows depend
        // on the order in which the points are visited.
        int i = 0;
        changeEveryPoint(planet, [&i](SurfacePoint& p, const GridCoord&) {
            p.waterFlow = static_cast<float>(i++ % 100) * 0.001f;
            p.rainfall = 0.25f;
            p.elevation = 0.5f;
        });
    }
    // Counts the river points independently of the segment list, with the same strict comparison
    // against the threshold. It reads riverFlowLow, so it means something only after makeRivers
    // has filled params.
    int riverPoints() const
    {
        int count = 0;
        for (const GridCoord& slot : walkOf(planet))
            count += planet.pointAt(slot).waterFlow > params.riverFlowLow;
        return count;
    }
    Planet planet;
    GridTables tables;
    PlanetParams params;
};

struct ThresholdCase {
    float riverFraction;
    float shareLow, shareHigh; // expected share of river points among the counted
};

// The fixture already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class RiverThresholdTest : public RiverPlanet, public ::testing::WithParamInterface<ThresholdCase> { };

TEST_P(RiverThresholdTest, ThresholdLeavesTheRequestedShare)
{
    // The fraction is an input that makeRivers reads. The thresholds, the maxima and the river
    // list come back in the same params.
    params.riverFraction = GetParam().riverFraction;
    makeRivers(planet, tables, params);
    const float share = static_cast<float>(riverPoints()) / static_cast<float>(planet.distinctPointCount());
    EXPECT_GE(share, GetParam().shareLow) << params.riverFlowLow;
    EXPECT_LE(share, GetParam().shareHigh) << params.riverFlowLow;
    EXPECT_LE(params.riverFlowLow, params.riverFlowHigh);
    // Each segment takes two entries, its start and its end. On this flat planet no river point is
    // a pit, so every one of them has a segment.
    EXPECT_EQ(params.riverList.count, 2 * riverPoints());
    // This is the largest flow on the planet, 99 * 0.001.
    EXPECT_NEAR(params.waterFlowing, 0.099f, 1e-6f);
    EXPECT_EQ(params.rainfall, 0.25f);
}

// For fraction 1 the share stays just under 1, because one point in a hundred has flow 0 and a
// flow must be strictly above the threshold. Fraction 2 pushes the threshold below 0, so those
// points pass as well.
INSTANTIATE_TEST_SUITE_P(Table, RiverThresholdTest,
    ::testing::Values(
        // About the top one percent, up to p99.
        ThresholdCase{0.0f, 0.0f, 0.02f}, ThresholdCase{0.05f, 0.04f, 0.06f},
        // Target 0: threshold 0, every positive flow.
        ThresholdCase{1.0f, 0.98f, 0.995f},
        // Negative target: below 0, even the points without flow.
        ThresholdCase{2.0f, 1.0f, 1.0f}),
    NamedBy([](const ThresholdCase& c) { return describe("riverFraction", c.riverFraction); }));

TEST_F(RiverPlanet, FractionOneGivesThresholdZeroAndTwoAThresholdBelowZero)
{
    params.riverFraction = 1.0f;
    makeRivers(planet, tables, params);
    EXPECT_EQ(params.riverFlowLow, 0.0f);
    // A second set of parameters on the same planet shows that the thresholds are held in params
    // and not in shared state.
    PlanetParams more;
    more.riverFraction = 2.0f;
    makeRivers(planet, tables, more);
    EXPECT_LT(more.riverFlowLow, 0.0f);
    EXPECT_TRUE(std::isfinite(more.riverFlowLow));
    EXPECT_EQ(params.riverFlowLow, 0.0f) << "each planet keeps its own thresholds";
}

TEST_F(RiverPlanet, SegmentsRunInWalkOrderFromRiverPointToLowestNeighbour)
{
    // All elevations equal: each segment ends at the first listed neighbour.
    params.riverFraction = 0.05f;
    makeRivers(planet, tables, params);
    const float threshold = params.riverFlowLow;
    ASSERT_EQ(params.riverList.count % 2, 0);
    int entry = 0;
    for (const GridCoord& slot : walkOf(planet)) {
        const SurfacePoint& p = planet.pointAt(slot);
        // The same strict test as for the river points: a flow equal to the threshold makes no
        // river. Every skipped point must have no entry in the list, or the pairs below would fall
        // out of step.
        if (!(p.waterFlow > threshold))
            continue;
        // Stops the test before the two reads below could run past the end of the list.
        ASSERT_LT(entry + 1, params.riverList.count);
        const LatLon here = planet.latLonOf(slot);
        const GridCoord first = neighbourOf(planet, slot, 0);
        const LatLon there = planet.latLonOf(first); // equal elevations: the first listed
        const RiverVertex& a = params.riverList[entry];
        const RiverVertex& b = params.riverList[entry + 1];
        EXPECT_EQ(a.lonFraction, here.lonFraction);
        EXPECT_EQ(a.latFraction, here.latFraction);
        EXPECT_EQ(a.flow, p.waterFlow);
        EXPECT_EQ(b.lonFraction, there.lonFraction);
        EXPECT_EQ(b.latFraction, there.latFraction);
        // The end of a segment carries the flow of the neighbour, not that of the river point it
        // started from.
        EXPECT_EQ(b.flow, planet.pointAt(first).waterFlow);
        entry += 2;
    }
    // The walk must use up the whole list, otherwise there are segments that belong to no river
    // point.
    EXPECT_EQ(entry, params.riverList.count);
}

TEST_F(RiverPlanet, PitsAddNothingAndTheLowestNeighbourWins)
{
    const GridCoord pit{2, 4, 4};
    const GridCoord slope{7, 3, 5};
    // All neighbours stand at 0.5, above the pit at 0.1. Its flow of 1 is far above the usual
    // 0.099, so if it starts no segment, the reason is its height and not a lack of water.
    changePoint(planet, pit, [](SurfacePoint& p) {
        p.elevation = 0.1f;
        p.waterFlow = 1.0f;
    });
    changePoint(planet, slope, [](SurfacePoint& p) { p.waterFlow = 1.0f; });
    // The lowest neighbour is number 4 at 0.4, while the sea at number 2 comes earlier in the list
    // at 0.45. Taking the first lower neighbour, or preferring water, would end the segment at the
    // wrong point.
    const GridCoord lowest = neighbourOf(planet, slope, 4);
    changePoint(planet, lowest, [](SurfacePoint& p) { p.elevation = 0.4f; });
    // The sea next to the slope, but higher than the chosen neighbour.
    changePoint(planet, neighbourOf(planet, slope, 2), [](SurfacePoint& p) {
        p.elevation = 0.45f;
        p.waterDepth = 0.5f;
    });
    params.riverFraction = 0.0f;
    makeRivers(planet, tables, params);
    bool pitFound = false;
    bool slopeFound = false;
    const LatLon pitAt = planet.latLonOf(pit);
    const LatLon slopeAt = planet.latLonOf(slope);
    const LatLon lowestAt = planet.latLonOf(lowest);
    // Steps over pairs, so only the starts of segments are looked at. The pit may still be the end
    // of a segment, because its neighbours can drain into it.
    for (int i = 0; i < params.riverList.count; i += 2) {
        const RiverVertex& a = params.riverList[i];
        pitFound = pitFound || (a.lonFraction == pitAt.lonFraction && a.latFraction == pitAt.latFraction);
        if (a.lonFraction == slopeAt.lonFraction && a.latFraction == slopeAt.latFraction) {
            slopeFound = true;
            EXPECT_EQ(params.riverList[i + 1].lonFraction, lowestAt.lonFraction);
            EXPECT_EQ(params.riverList[i + 1].latFraction, lowestAt.latFraction);
        }
    }
    EXPECT_FALSE(pitFound);
    // Without this check the expectations inside the loop could be skipped unnoticed.
    EXPECT_TRUE(slopeFound);
}

TEST_F(RiverPlanet, RiverNextToTheSeaEndsOnTheWater)
{
    const GridCoord coast{4, 5, 2};
    changePoint(planet, coast, [](SurfacePoint& p) { p.waterFlow = 1.0f; });
    // At 0.2 this is the only neighbour below the coast's 0.5, so the segment has to end here.
    const GridCoord sea = neighbourOf(planet, coast, 1);
    changePoint(planet, sea, [](SurfacePoint& p) {
        p.elevation = 0.2f;
        p.waterDepth = 0.3f;
        p.waterFlow = 0.07f;
    });
    params.riverFraction = 0.0f;
    makeRivers(planet, tables, params);
    const LatLon coastAt = planet.latLonOf(coast);
    const LatLon seaAt = planet.latLonOf(sea);
    bool found = false;
    for (int i = 0; i < params.riverList.count; i += 2) {
        const RiverVertex& a = params.riverList[i];
        if (a.lonFraction == coastAt.lonFraction && a.latFraction == coastAt.latFraction) {
            found = true;
            EXPECT_EQ(params.riverList[i + 1].lonFraction, seaAt.lonFraction);
            EXPECT_EQ(params.riverList[i + 1].latFraction, seaAt.latFraction);
            // The flow of the sea point itself, not the 1.0 of the coast, so the two ends of a
            // segment can differ widely.
            EXPECT_EQ(params.riverList[i + 1].flow, 0.07f);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(RiverPlanet, StandingWaterIsNeitherCountedNorARiver)
{
    changeEveryPoint(planet, [](SurfacePoint& p, const GridCoord& s) {
        // The sea gets twice the largest flow on land, so its points would pass the threshold if
        // flow alone decided.
        if (s.diamond < 5) {
            p.waterDepth = 1.0f; // sea: deep and still
            p.waterFlow = 0.2f;
        }
    });
    // Fraction 1 gives the lowest threshold that is not negative, which leaves the standing water
    // itself as the reason why no sea point starts a river.
    params.riverFraction = 1.0f;
    makeRivers(planet, tables, params);
    // Only the starts are checked. A land point beside the sea may end its segment on a sea point,
    // whose flow is 0.2.
    for (int i = 0; i < params.riverList.count; i += 2)
        EXPECT_LE(params.riverList[i].flow, 0.099f + 1e-6f);
    EXPECT_NEAR(params.waterFlowing, 0.2f, 1e-6f); // the maxima count every point
}

TEST(RiversTest, NoMovedWaterNoRivers)
{
    Planet planet;
    ASSERT_EQ(planet.configure(12, 1.0f), ConfigureResult::Ok);
    const GridTables tables(planet);
    PlanetParams params;
    makeRivers(planet, tables, params);
    EXPECT_EQ(params.waterFlowing, 0.0f);
    EXPECT_EQ(params.riverFlowLow, 0.0f);
    EXPECT_EQ(params.riverFlowHigh, 0.0f);
    // The threshold and every flow are 0, and 0 is not above 0, so no point qualifies.
    EXPECT_EQ(params.riverList.count, 0);
}

} // namespace
