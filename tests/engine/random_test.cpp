// The random source and the growable list.
#include <vector>

#include <gtest/gtest.h>

#include "GrowList.h"
#include "RandomSource.h"

namespace {

// Each call builds and seeds its own source, so two calls with one seed start from the same state
// and can be compared directly.
std::vector<int> draws(std::uint32_t seed, int count)
{
    RandomSource random;
    random.seedRandom(seed);
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(random.nextRandom());
    return values;
}

TEST(RandomSourceTest, KnownSequence)
{
    // 1 * 214013 + 2531011 = 2745024, whose bits 16..30 are 41.
    const std::vector<int> first = draws(1, 3);
    EXPECT_EQ(first[0], 41);
    EXPECT_EQ(first[1], 18467);
    EXPECT_EQ(first[2], 6334);
}

TEST(RandomSourceTest, SeedsAreRepeatableAndDistinct)
{
    EXPECT_EQ(draws(19800518, 50), draws(19800518, 50));
    // A single differing draw is enough to make the vectors unequal.
    EXPECT_NE(draws(19800518, 50), draws(1, 50));
    // Seeds above 2^31 are used as they are, not clipped.
    EXPECT_NE(draws(0xFFFFFFFEu, 5), draws(0x7FFFFFFFu, 5));
}

TEST(RandomSourceTest, StartsAtOneAndSourcesDrawApart)
{
    RandomSource fresh;
    EXPECT_EQ(fresh.nextRandom(), 41) << "a fresh source is seeded with 1";
    RandomSource a;
    RandomSource b;
    a.seedRandom(19800518);
    b.seedRandom(19800518);
    a.nextRandom(); // draws from one source leave the other where it was
    // If the two sources shared their state, this would be the second number of the sequence
    // instead of the first.
    EXPECT_EQ(b.nextRandom(), draws(19800518, 1)[0]);
}

TEST(RandomSourceTest, UnitAndSpreadDrawsStayInRange)
{
    RandomSource random;
    random.seedRandom(7);
    for (int i = 0; i < 100000; ++i) {
        const float u = random.unitDraw();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
        const float s = random.spreadDraw();
        ASSERT_GE(s, -1.0f);
        ASSERT_LE(s, 1.0f);
    }
}

TEST(RandomSourceTest, DrawsCombineInOrder)
{
    RandomSource random;
    random.seedRandom(5);
    const int r1 = random.nextRandom();
    const int r2 = random.nextRandom();
    const int r3 = random.nextRandom();
    // The remainder runs from 0 to 16384, so the quotient reaches both 0 and 1. A draw of 41 gives
    // 41 / 16384, about 0.0025.
    const float u1 = static_cast<float>(r1 % 16385) / 16384.0f;
    const float u2 = static_cast<float>(r2 % 16385) / 16384.0f;
    const float u3 = static_cast<float>(r3 % 16385) / 16384.0f;
    // Seeding again rewinds the sequence, so spreadDraw uses up the same three numbers.
    random.seedRandom(5);
    // The sum lies in 0 to 3, which maps to -1 to 1. Float addition rounds at each step, so the
    // exact comparison holds the order u3 + u1 + u2 fixed as well.
    EXPECT_EQ(random.spreadDraw(), (u3 + u1 + u2 - 1.5f) / 1.5f);
}

TEST(GrowListTest, GrowsByItsStepAndReservesExactly)
{
    GrowList<int> list;
    EXPECT_EQ(list.growBy, 8);
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(list.append(i * 10));
    EXPECT_EQ(list.count, 9);
    // The first append makes room for 8 and the ninth adds another 8.
    EXPECT_EQ(list.capacity, 16);
    EXPECT_EQ(list[8], 80);

    EXPECT_TRUE(list.reserve(5)); // below count: unchanged
    EXPECT_EQ(list.capacity, 16);
    EXPECT_TRUE(list.reserve(100));
    // An explicit reserve takes exactly the size asked for and does not round up to a multiple of
    // growBy, which would be 104.
    EXPECT_EQ(list.capacity, 100);
    EXPECT_EQ(list[3], 30);

    list.release();
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 0);
    // A released list can be used again and still grows by its old step.
    EXPECT_TRUE(list.append(7));
    EXPECT_EQ(list.capacity, 8);
}

} // namespace
