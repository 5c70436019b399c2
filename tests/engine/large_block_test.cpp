// Large blocks: zeroed, counted at their whole pages as the memory figures
// count them, the high-water mark a run is held to, and a page policy that
// never changes a block's length; a run's store that hands given-back blocks
// out again, cleared, without ever holding more than the run did.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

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

TEST(LargeBlockStoreTest, HandsAKeptBlockOutAgainClearedAndCountedAsAFreshOne)
{
    LargeBlockStore store;
    const std::size_t before = largeBlockBytesInUse();
    void* first = store.allocate(3 * MiB, PageSize::Ordinary);
    ASSERT_NE(first, nullptr);
    std::memset(first, 0xA5, 3 * MiB);
    store.release(first, 3 * MiB, PageSize::Ordinary);
    EXPECT_EQ(largeBlockBytesInUse(), before);
    EXPECT_EQ(store.bytesKept(), 3 * MiB);

    // A shorter request takes it, its tail given back.
    void* again = store.allocate(2 * MiB + 1, PageSize::Ordinary);
    EXPECT_EQ(again, first);
    EXPECT_TRUE(allZero(again, 2 * MiB + 1));
    EXPECT_EQ(largeBlockBytesInUse() - before, 2 * MiB + 4096);
    EXPECT_EQ(store.bytesKept(), 0u);
    std::memset(again, 0x5A, 2 * MiB + 1);
    store.release(again, 2 * MiB + 1, PageSize::Ordinary);

    // A longer one grows it: the old pages cleared, the new ones fresh.
    void* grown = store.allocate(5 * MiB, PageSize::Large);
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(allZero(grown, 5 * MiB));
    EXPECT_EQ(largeBlockBytesInUse() - before, 6 * MiB);
    store.release(grown, 5 * MiB, PageSize::Large);

    store.stopKeeping();
    EXPECT_EQ(store.bytesKept(), 0u);
    void* late = store.allocate(MiB, PageSize::Ordinary);
    store.release(late, MiB, PageSize::Ordinary);
    EXPECT_EQ(store.bytesKept(), 0u); // straight back to the system
    EXPECT_EQ(largeBlockBytesInUse(), before);
}

TEST(LargeBlockStoreTest, TakesTheShortestKeptBlockThatCoversTheRequest)
{
    LargeBlockStore store;
    void* big = store.allocate(8 * MiB, PageSize::Ordinary);
    void* small = store.allocate(3 * MiB, PageSize::Ordinary);
    store.release(big, 8 * MiB, PageSize::Ordinary);
    store.release(small, 3 * MiB, PageSize::Ordinary);
    void* taken = store.allocate(2 * MiB, PageSize::Ordinary);
    EXPECT_EQ(taken, small);
    EXPECT_EQ(store.bytesKept(), 8 * MiB);
    store.release(taken, 2 * MiB, PageSize::Ordinary);
}

// Blocks of many sizes taken and given back in a shuffled order, as a run's
// stages do: every block arrives zeroed and keeps what is written into it
// while held (no two overlap), and the bytes the store holds, handed out
// and kept, never pass the most the handed-out blocks alone came to.
TEST(LargeBlockStoreTest, NeverHoldsMoreThanTheBlocksHandedOutCameTo)
{
    LargeBlockStore store;
    std::mt19937 random(12345);
    struct Held {
        unsigned char* block;
        std::size_t bytes;
        PageSize pages;
        unsigned char mark;
    };
    std::vector<Held> held;
    const std::size_t base = largeBlockBytesInUse();
    std::size_t mostInUse = 0;
    for (int step = 0; step < 200; ++step) {
        const bool take = held.empty() || (held.size() < 6 && random() % 2 == 0);
        if (take) {
            const std::size_t bytes = (1 + random() % 12) * MiB / 2 + random() % 4096;
            const PageSize pages = random() % 2 ? PageSize::Large : PageSize::Ordinary;
            auto* block = static_cast<unsigned char*>(store.allocate(bytes, pages));
            ASSERT_NE(block, nullptr);
            ASSERT_TRUE(allZero(block, bytes)) << "step " << step;
            const auto mark = static_cast<unsigned char>(1 + step % 250);
            std::memset(block, mark, bytes);
            held.push_back({block, bytes, pages, mark});
        } else {
            const std::size_t at = random() % held.size();
            const Held h = held[at];
            EXPECT_TRUE(std::all_of(h.block, h.block + h.bytes, [&](unsigned char b) { return b == h.mark; }))
                << "step " << step;
            store.release(h.block, h.bytes, h.pages);
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(at));
        }
        const std::size_t inUse = largeBlockBytesInUse() - base;
        mostInUse = std::max(mostInUse, inUse);
        EXPECT_LE(inUse + store.bytesKept(), mostInUse) << "step " << step;
    }
    for (const Held& h : held)
        store.release(h.block, h.bytes, h.pages);
}

} // namespace
