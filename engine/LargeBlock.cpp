// Mapping large zeroed blocks: anonymous mappings, with 2 MB pages asked for
// where the caller wants them; calloc on systems without mmap.
#include "LargeBlock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

constexpr std::size_t LargePage = std::size_t{2} << 20;
constexpr std::size_t OrdinaryPage = 4096;

// Bytes handed out and not given back, and the most they came to.
std::mutex countMutex;
std::size_t bytesInUse = 0;
std::size_t highWater = 0;

// Whether a block of length bytes, asked for with pages, gets large pages.
// The policy changes only this hint, never a block's length, so a block
// is given back whole whatever the policy is by then.
bool wantsLargePages(std::size_t length, PageSize pages)
{
    if (length < LargePage)
        return false;
    switch (pagePolicy.load()) {
    case PagePolicy::AllOrdinary:
        return false;
    case PagePolicy::AllLarge:
        return true;
    case PagePolicy::AsAsked:
        break;
    }
    return pages == PageSize::Large;
}

// Blocks on large pages of 2 MB and more are whole 2 MB pages, so that every
// one of their pages can be a large one.
std::size_t unitFor(std::size_t bytes, PageSize pages)
{
    return pages == PageSize::Large && bytes >= LargePage ? LargePage : OrdinaryPage;
}

std::size_t roundedLength(std::size_t bytes, PageSize pages)
{
    const std::size_t unit = unitFor(bytes, pages);
    return (bytes + unit - 1) / unit * unit;
}

void countIn(std::size_t length)
{
    const std::lock_guard<std::mutex> lock(countMutex);
    bytesInUse += length;
    highWater = std::max(highWater, bytesInUse);
}

void countOut(std::size_t length)
{
    const std::lock_guard<std::mutex> lock(countMutex);
    bytesInUse -= length;
}

} // namespace

#if defined(__linux__)

void* allocateLargeBlock(std::size_t bytes, PageSize pages)
{
    if (bytes == 0 || bytes > SIZE_MAX - LargePage)
        return nullptr; // no system has that much; rounding it up would wrap
    const std::size_t length = roundedLength(bytes, pages);
    void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
#if defined(MADV_HUGEPAGE)
    if (wantsLargePages(length, pages))
        madvise(block, length, MADV_HUGEPAGE); // a hint: without it the block works the same
#endif
    countIn(length);
    return block;
}

void releaseLargeBlock(void* block, std::size_t bytes, PageSize pages)
{
    if (!block)
        return;
    const std::size_t length = roundedLength(bytes, pages);
    munmap(block, length);
    countOut(length);
}

#else

void* allocateLargeBlock(std::size_t bytes, PageSize pages)
{
    if (bytes == 0 || bytes > SIZE_MAX - LargePage)
        return nullptr;
    void* block = std::calloc(bytes, 1);
    if (block)
        countIn(roundedLength(bytes, pages));
    return block;
}

void releaseLargeBlock(void* block, std::size_t bytes, PageSize pages)
{
    if (!block)
        return;
    std::free(block);
    countOut(roundedLength(bytes, pages));
}

#endif

double largeBlockBytes(double bytes, PageSize pages)
{
    if (!(bytes > 0.0))
        return 0.0;
    const double unit = pages == PageSize::Large && bytes >= static_cast<double>(LargePage)
        ? static_cast<double>(LargePage)
        : static_cast<double>(OrdinaryPage);
    return std::ceil(bytes / unit) * unit;
}

std::size_t largeBlockBytesInUse()
{
    const std::lock_guard<std::mutex> lock(countMutex);
    return bytesInUse;
}

std::size_t largeBlockHighWater()
{
    const std::lock_guard<std::mutex> lock(countMutex);
    return highWater;
}

void resetLargeBlockHighWater()
{
    const std::lock_guard<std::mutex> lock(countMutex);
    highWater = bytesInUse;
}
