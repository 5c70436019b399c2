// Large blocks: zeroed, counted at their whole pages as the memory figures
// count them, the high-water mark a run is held to, and a page policy that
// never changes a block's length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "LargeBlock.h"
#include "TestNames.h"

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

bool allZero(const void* block, std::size_t bytes)
{
    const auto* bytesOf = static_cast<const unsigned char*>(block);
    return std::all_of(bytesOf, bytesOf + bytes, [](unsigned char b) { return b == 0; });
}

struct BlockCase {
    std::size_t bytes;
    PageSize pages;
    std::size_t counted; // bytes in use while the block is held
};

class LargeBlockSizeTest : public ::testing::TestWithParam<BlockCase> { };

TEST_P(LargeBlockSizeTest, ArrivesZeroedAndIsCountedAtItsWholePages)
{
    const BlockCase& c = GetParam();
    const std::size_t before = largeBlockBytesInUse();
    void* block = allocateLargeBlock(c.bytes, c.pages);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(allZero(block, c.bytes));
    std::memset(block, 0xA5, c.bytes);
    EXPECT_EQ(largeBlockBytesInUse() - before, c.counted);
    // Strict equality is demanded here: the figures must be what is held.
    EXPECT_EQ(largeBlockBytes(static_cast<double>(c.bytes), c.pages), static_cast<double>(c.counted));
    releaseLargeBlock(block, c.bytes, c.pages);
    EXPECT_EQ(largeBlockBytesInUse(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, LargeBlockSizeTest,
    ::testing::Values(BlockCase{1, PageSize::Ordinary, 4096}, BlockCase{5000, PageSize::Ordinary, 8192},
        BlockCase{3 * MiB + 1, PageSize::Ordinary, 3 * MiB + 4096},
        // Large pages from 2 MB on; smaller blocks keep ordinary pages.
        BlockCase{5000, PageSize::Large, 8192}, BlockCase{2 * MiB, PageSize::Large, 2 * MiB},
        BlockCase{3 * MiB, PageSize::Large, 4 * MiB}),
    NamedBy([](const BlockCase& c) {
        return describe(c.bytes, "bytes", c.pages == PageSize::Large ? "large" : "ordinary", "pages");
    }));

TEST(LargeBlockTest, ASizeNoSystemHasIsRefusedAndNotCounted)
{
    const std::size_t before = largeBlockBytesInUse();
    EXPECT_EQ(allocateLargeBlock(SIZE_MAX - 4096), nullptr);
    EXPECT_EQ(allocateLargeBlock(SIZE_MAX / 2, PageSize::Large), nullptr);
    EXPECT_EQ(allocateLargeBlock(0), nullptr);
    EXPECT_EQ(largeBlockBytesInUse(), before);
}

TEST(LargeBlockTest, HighWaterMarkIsTheMostHeldAtOnceSinceTheReset)
{
    resetLargeBlockHighWater();
    const std::size_t base = largeBlockBytesInUse();
    EXPECT_EQ(largeBlockHighWater(), base);
    void* a = allocateLargeBlock(4 * MiB, PageSize::Large);
    void* b = allocateLargeBlock(MiB);
    releaseLargeBlock(a, 4 * MiB, PageSize::Large);
    void* c = allocateLargeBlock(2 * MiB);
    EXPECT_EQ(largeBlockHighWater(), base + 5 * MiB);
    releaseLargeBlock(b, MiB);
    releaseLargeBlock(c, 2 * MiB);
    EXPECT_EQ(largeBlockHighWater(), base + 5 * MiB);
    resetLargeBlockHighWater();
    EXPECT_EQ(largeBlockHighWater(), base);
}

TEST(LargeBlockTest, PagePolicyChangesNoBlocksLength)
{
    // A block asked for on ordinary pages under one policy is given back
    // whole under another: only the page hint follows the policy.
    const std::size_t before = largeBlockBytesInUse();
    pagePolicy = PagePolicy::AsAsked;
    void* ordinary = allocateLargeBlock(3 * MiB + 1);
    pagePolicy = PagePolicy::AllOrdinary;
    void* large = allocateLargeBlock(3 * MiB, PageSize::Large);
    pagePolicy = PagePolicy::AllLarge;
    ASSERT_NE(ordinary, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(largeBlockBytesInUse() - before, 3 * MiB + 4096 + 4 * MiB);
    releaseLargeBlock(ordinary, 3 * MiB + 1);
    releaseLargeBlock(large, 3 * MiB, PageSize::Large);
    EXPECT_EQ(largeBlockBytesInUse(), before);
}

} // namespace
