// River drawing: wrapped lines, blended pixels, opacity from the flows and
// the mask.
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "RiverDrawing.h"

namespace {

// White over black turns opacity into a readable byte: opacity 0.5 gives 127, the fraction being
// cut off.
const Pixel White = Pixel::fromBytes(255, 255, 255);
// The colour drawRivers leaves at full opacity, whatever was underneath.
const Pixel RiverBlue = Pixel::fromBytes(51, 51, 204);

using Positions = std::set<std::pair<int, int>>;

// Pixels of a black picture that a drawing touched.
Positions drawnPixels(const Image& image)
{
    // Touched means no longer black, so a pixel drawn at opacity 0 is not in the set.
    Positions drawn;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.getPixel(x, y) != Pixel())
                drawn.insert({x, y});
    return drawn;
}

// Ranges include both ends: {0, 2} and {509, 511} make six pixels.
Positions row(int y, std::initializer_list<std::pair<int, int>> columnRanges)
{
    Positions p;
    for (const auto& [first, last] : columnRanges)
        for (int x = first; x <= last; ++x)
            p.insert({x, y});
    return p;
}

TEST(DrawWrappedLine, WrapsLinesLongerThanHalfTheMap)
{
    struct Case {
        const char* what;
        int x0, y0, x1, y1;
        Positions drawn;
    };
    // Half of 512 is 256, and only a greater distance wraps. From 2 to 509 is 507, so the visible
    // pixels are those of a line from 2 to -3 and of its copy from 514 to 509. Vertically the
    // limit is 4, so rows 0 and 7 wrap as well.
    const Case cases[] = {
        {"2 to W - 3 crosses the edge: six pixels", 2, 1, 509, 1, row(1, {{0, 2}, {509, 511}})},
        {"the other way round", 509, 1, 2, 1, row(1, {{0, 2}, {509, 511}})},
        {"exactly W / 2 apart: drawn straight", 0, 1, 256, 1, row(1, {{0, 256}})},
        {"W / 2 + 1 apart: wrapped", 0, 1, 257, 1, row(1, {{0, 0}, {257, 511}})},
        {"top to bottom row wraps vertically", 3, 0, 3, 7, Positions{{3, 0}, {3, 7}}},
        {"off the picture entirely", 600, 1, 700, 1, Positions{}},
    };
    for (const Case& c : cases) {
        // A fresh black picture for each case, since drawnPixels cannot tell one line from
        // another.
        Image image(512, 8);
        drawWrappedLine(image, c.x0, c.y0, c.x1, c.y1, White, White, 1.0f, 1.0f, nullptr);
        EXPECT_EQ(drawnPixels(image), c.drawn) << c.what;
    }
}

TEST(DrawBlendedLine, SinglePixelTakesMeanColourAndOpacityWithoutMask)
{
    Image image(4, 4);
    const Pixel old = Pixel::fromBytes(40, 60, 80);
    image.setPixel(2, 3, old);
    const Image blackMask(4, 4); // would hide any longer line
    drawBlendedLine(
        image, 2, 3, 2, 3, Pixel::fromBytes(0, 0, 200), Pixel::fromBytes(100, 0, 0), 0.0f, 0.5f, &blackMask);
    // Mean colour (50, 0, 100) at opacity 0.25 over (40, 60, 80).
    EXPECT_EQ(image.getPixel(2, 3), Pixel::fromBytes(42, 45, 85));
    EXPECT_EQ(drawnPixels(image), (Positions{{2, 3}}));
}

TEST(DrawBlendedLine, OpacityRunsOppositeToColour)
{
    Image image(8, 2);
    // Row 0: white at opacity 0 at the first end and 1 at the second. The
    // first end's pixel gets opacity 1.
    drawBlendedLine(image, 0, 0, 4, 0, White, White, 0.0f, 1.0f, nullptr);
    // Row 1: red 200 fading to 0, fully opaque: the colour follows the ends.
    drawBlendedLine(image, 0, 1, 4, 1, Pixel::fromBytes(200, 0, 0), Pixel::fromBytes(0, 0, 0), 1.0f, 1.0f, nullptr);
    // Opacity at column x is 1 - x / 4, although the call gives 0 for the first end: 255 * 0.75 =
    // 191.25 becomes 191. Callers that want a fade in a given direction have to allow for this.
    const int opacityRamp[] = {255, 191, 127, 63, 0};
    const int colourRamp[] = {200, 150, 100, 50, 0};
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(image.getPixel(x, 0).red, opacityRamp[x]) << x;
        EXPECT_EQ(image.getPixel(x, 1).red, colourRamp[x]) << x;
    }
}

TEST(DrawBlendedLine, EqualEndColoursGiveExactlyThatColour)
{
    const Pixel river = Pixel::fromBytes(51, 51, 204);
    // Fractions are cut off, so an interpolated 50.9999 would show as 50. Trying every length up
    // to 300 covers many different step sizes.
    for (int length = 1; length <= 300; ++length) {
        Image image(301, 1);
        drawBlendedLine(image, 0, 0, length, 0, river, river, 1.0f, 1.0f, nullptr);
        for (int x = 0; x <= length; ++x)
            ASSERT_EQ(image.getPixel(x, 0), river) << "length " << length << ", pixel " << x;
    }
}

TEST(DrawBlendedLine, MaskScalesOpacity)
{
    Image image(6, 1);
    Image mask(6, 1);
    // 51 is a fifth of 255, so full opacity drops to 0.2 and white over black gives 51 again. The
    // values read the same from both ends, so the result does not depend on which end the mask is
    // read from.
    const int maskValues[] = {255, 51, 0, 0, 51, 255};
    for (int x = 0; x < 6; ++x) {
        const auto v = static_cast<std::uint8_t>(maskValues[x]);
        mask.setPixel(x, 0, Pixel::fromBytes(v, 0, 0)); // only the red byte counts
    }
    drawBlendedLine(image, 0, 0, 5, 0, White, White, 1.0f, 1.0f, &mask);
    const int expected[] = {255, 51, 0, 0, 51, 255};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(image.getPixel(x, 0).green, expected[x]) << x;
}

TEST(BlendPixel, EndsAndMiddle)
{
    const Pixel a = Pixel::fromBytes(10, 100, 255);
    const Pixel b = Pixel::fromBytes(20, 0, 0);
    EXPECT_EQ(blendPixel(a, b, 0.0f), a);
    EXPECT_EQ(blendPixel(a, b, 1.0f), b);
    // 255 and 0 meet at 127.5, which is cut to 127 and not rounded up.
    EXPECT_EQ(blendPixel(a, b, 0.5f), Pixel::fromBytes(15, 50, 127));
}

class RiverPass : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A flow at the low threshold gives opacity 0 and one at the high threshold gives 1. The
        // tests that are not about opacity use a flow of 1, far above both, to get solid lines.
        params.riverFlowLow = 0.003f;
        params.riverFlowHigh = 0.01f;
        // A white mask leaves opacity as it is, so what the tests see comes from the flows alone.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                mask.setPixel(x, y, White);
    }
    // The list has no separators: two vertices in a row are one segment, so they must be appended
    // in pairs.
    void addSegment(RiverVertex a, RiverVertex b)
    {
        params.riverList.append(a);
        params.riverList.append(b);
    }

    static constexpr int W = 16;
    static constexpr int H = 8;
    PlanetParams params;
    Image ground{W, H};
    Image soil{W, H};
    Image mask{W, H};
};

TEST_F(RiverPass, EmptyListChangesNothing)
{
    drawRivers(params, ground, soil, mask);
    EXPECT_TRUE(drawnPixels(ground).empty());
    EXPECT_TRUE(drawnPixels(soil).empty());
}

TEST_F(RiverPass, NorthPoleEndFallsOnRowHAndIsDropped)
{
    // Row 8 comes from 1.0 * 8, one past the last row, 7. The two ends are only 2 rows apart, so
    // the line is clipped there and does not wrap to the bottom.
    addSegment({0.25f, 1.0f, 1.0f}, {0.25f, 0.75f, 1.0f}); // rows 8 (outside) to 6, column 4
    drawRivers(params, ground, soil, mask);
    for (const Image* image : {&ground, &soil}) {
        EXPECT_EQ(drawnPixels(*image), (Positions{{4, 7}, {4, 6}}));
        EXPECT_EQ(image->getPixel(4, 7), RiverBlue);
        EXPECT_EQ(image->getPixel(4, 6), RiverBlue);
    }
}

TEST_F(RiverPass, OpacityFollowsTheFlowsBetweenTheThresholds)
{
    // Flow at riverFlowLow (opacity 0) to flow at riverFlowHigh (opacity 1),
    // columns 2 to 4 of row 2: the first end's pixel shows opacity 1.
    addSegment({0.125f, 0.25f, 0.003f}, {0.25f, 0.25f, 0.01f});
    drawRivers(params, ground, soil, mask);
    EXPECT_EQ(ground.getPixel(2, 2), RiverBlue);
    EXPECT_EQ(ground.getPixel(3, 2).blue, 102); // opacity 0.5 of 204
    // The last column gets the first end's opacity, 0, and so stays black.
    EXPECT_EQ(ground.getPixel(4, 2), Pixel());
}

TEST_F(RiverPass, EqualThresholdsGiveAllOrNothing)
{
    // With equal thresholds there is no range to scale the flow by, so the threshold itself
    // decides between 0 and 1.
    params.riverFlowLow = params.riverFlowHigh = 0.005f;
    addSegment({0.125f, 0.25f, 0.005f}, {0.125f, 0.5f, 0.005f}); // at the threshold: opaque
    addSegment({0.5f, 0.25f, 0.004f}, {0.5f, 0.5f, 0.004f});     // below it: invisible
    drawRivers(params, ground, soil, mask);
    // Both segments run from row 2 to row 4, and row 3 lies between their ends.
    EXPECT_EQ(ground.getPixel(2, 3), RiverBlue);
    EXPECT_EQ(ground.getPixel(8, 3), Pixel());
}

std::vector<std::pair<float, std::string>> heard;
void listen(float fraction, const char* message)
{
    heard.emplace_back(fraction, message);
}

TEST_F(RiverPass, ReportsProgressPerSegment)
{
    addSegment({0.1f, 0.1f, 1.0f}, {0.2f, 0.1f, 1.0f});
    addSegment({0.3f, 0.3f, 1.0f}, {0.4f, 0.3f, 1.0f});
    // The list is shared by the whole program run, so it is emptied just before the call under
    // test.
    heard.clear();
    drawRivers(params, ground, soil, mask, listen);
    // One report before the first segment and one after each of the two. The fractions 0, 1/2 and
    // 1 are exact in a float, so plain equality works.
    const std::vector<std::pair<float, std::string>> expected
        = {{0.0f, "Creating rivers"}, {0.5f, "Creating rivers"}, {1.0f, "Creating rivers"}};
    EXPECT_EQ(heard, expected);
}

} // namespace
