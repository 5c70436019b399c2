// Large blocks handed out again inside a reuse window: always zeroed, the
// kept ones cut and grown, and never more held than without reuse.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "LargeBlock.h"

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

bool allZero(const void* block, std::size_t bytes)
{
    const auto* bytesOf = static_cast<const unsigned char*>(block);
    return std::all_of(bytesOf, bytesOf + bytes, [](unsigned char b) { return b == 0; });
}

void* dirtied(std::size_t bytes)
{
    void* block = allocateLargeBlock(bytes);
    if (block)
        std::memset(block, 0xA5, bytes);
    return block;
}

TEST(LargeBlockReuseTest, OutsideAWindowNothingIsKept)
{
    void* block = dirtied(4 * MiB);
    ASSERT_NE(block, nullptr);
    releaseLargeBlock(block, 4 * MiB);
    EXPECT_EQ(LargeBlockReuse::keptBytes(), 0u);
}

TEST(LargeBlockReuseTest, ASizeNoSystemHasIsRefused)
{
    const LargeBlockReuse reuse;
    EXPECT_EQ(allocateLargeBlock(SIZE_MAX - 4096), nullptr);
    EXPECT_EQ(allocateLargeBlock(SIZE_MAX / 2), nullptr);
}

TEST(LargeBlockReuseTest, AGivenBackBlockComesBackCutAndCleared)
{
    const LargeBlockReuse reuse;
    void* first = dirtied(8 * MiB);
    ASSERT_NE(first, nullptr);
    releaseLargeBlock(first, 8 * MiB);
    EXPECT_EQ(LargeBlockReuse::keptBytes(), 8 * MiB);

    // A smaller request takes the head; the rest waits for the next one.
    void* head = allocateLargeBlock(3 * MiB);
    EXPECT_EQ(head, first);
    EXPECT_TRUE(allZero(head, 3 * MiB));
    EXPECT_EQ(LargeBlockReuse::keptBytes(), 4 * MiB); // cut at a 2 MB page
    void* rest = allocateLargeBlock(4 * MiB);
    EXPECT_EQ(rest, static_cast<char*>(first) + 4 * MiB);
    EXPECT_TRUE(allZero(rest, 4 * MiB));
    EXPECT_EQ(LargeBlockReuse::keptBytes(), 0u);
    releaseLargeBlock(head, 3 * MiB);
    releaseLargeBlock(rest, 4 * MiB);
}

// A 6 MB and a 4 MB block, in use together and then given back, inside a
// reuse window: 10 MB were in use at most.
class TwoKeptBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        six = dirtied(6 * MiB);
        four = dirtied(4 * MiB);
        ASSERT_TRUE(six && four);
        releaseLargeBlock(six, 6 * MiB);
        releaseLargeBlock(four, 4 * MiB);
    }

    const LargeBlockReuse reuse;
    void* six = nullptr;
    void* four = nullptr;
};

TEST_F(TwoKeptBlocks, ALargerRequestTakesThePagesOfEveryKeptBlock)
{
    // Neither holds 8 MB: the 6 MB block and half of the 4 MB one move into
    // the new block, the other half stays kept.
    void* gathered = allocateLargeBlock(8 * MiB);
    ASSERT_NE(gathered, nullptr);
    EXPECT_TRUE(allZero(gathered, 8 * MiB));
    EXPECT_EQ(LargeBlockReuse::keptBytes(), 2 * MiB);
    std::memset(gathered, 1, 8 * MiB); // every byte is usable

    // The kept 2 MB go into the next request that does not fit them.
    void* more = allocateLargeBlock(4 * MiB);
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(allZero(more, 4 * MiB));
    EXPECT_EQ(LargeBlockReuse::keptBytes(), 0u);
    releaseLargeBlock(gathered, 8 * MiB);
    releaseLargeBlock(more, 4 * MiB);
}

TEST_F(TwoKeptBlocks, KeptBlocksStayWhileTheyFitUnderTheEarlierPeak)
{
    void* c = allocateLargeBlock(2 * MiB); // from the 4 MB block
    EXPECT_EQ(c, four);
    EXPECT_EQ(LargeBlockReuse::keptBytes(), 8 * MiB);
    releaseLargeBlock(c, 2 * MiB);
}

// A block under 2 MB is not moved into a larger one; once more is in use
// than ever before, keeping it would hold more than a run without reuse.
TEST(LargeBlockReuseTest, AKeptBlockAboveTheEarlierPeakIsGivenBack)
{
    const LargeBlockReuse reuse;
    constexpr std::size_t Small = MiB + 4096;
    void* big = dirtied(6 * MiB);
    void* small = dirtied(Small);
    ASSERT_TRUE(big && small);
    releaseLargeBlock(big, 6 * MiB);
    releaseLargeBlock(small, Small);
    void* larger = allocateLargeBlock(8 * MiB);
    ASSERT_NE(larger, nullptr);
    EXPECT_TRUE(allZero(larger, 8 * MiB));
    EXPECT_EQ(LargeBlockReuse::keptBytes(), 0u);
    releaseLargeBlock(larger, 8 * MiB);
}

TEST(LargeBlockReuseTest, TheLastWindowGivesTheKeptBlocksBack)
{
    {
        const LargeBlockReuse outer;
        {
            const LargeBlockReuse inner;
            releaseLargeBlock(dirtied(2 * MiB), 2 * MiB);
        }
        EXPECT_EQ(LargeBlockReuse::keptBytes(), 2 * MiB);
    }
    EXPECT_EQ(LargeBlockReuse::keptBytes(), 0u);
}

} // namespace
