// Mapping large zeroed blocks: anonymous mappings, 2 MB pages where the
// system offers them, calloc elsewhere; blocks given back inside a reuse
// window are kept and handed out again.
#include "LargeBlock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__linux__)

namespace {

struct KeptBlock {
    void* block;
    std::size_t length; // roundedLength
};

std::mutex keptMutex;
int reuseWindows = 0;
std::vector<KeptBlock> kept;
std::size_t keptTotal = 0;
// Bytes of the blocks handed out and not given back, and the most they came
// to since the outermost window opened: what the process would hold at its
// peak without reuse.
std::size_t liveBytes = 0;
std::size_t mostLive = 0;
std::size_t highWater = 0; // the most liveBytes came to since resetLargeBlockHighWater

// Blocks of 2 MB and more are whole 2 MB pages, so that every block the
// system maps is aligned to them and stays so when cut or moved: tables
// swept at random need the large pages.
constexpr std::size_t LargePage = std::size_t{2} << 20;

std::size_t roundedLength(std::size_t bytes)
{
    const std::size_t unit = bytes >= LargePage ? LargePage : static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + unit - 1) / unit * unit;
}

void* mapFresh(std::size_t length)
{
    void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
#if defined(MADV_HUGEPAGE)
    madvise(block, length, MADV_HUGEPAGE); // a hint: without it the block works the same
#endif
    return block;
}

KeptBlock takeOut(std::vector<KeptBlock>::iterator k)
{
    const KeptBlock taken = *k;
    kept.erase(k);
    keptTotal -= taken.length;
    return taken;
}

void releaseAllKept()
{
    for (const KeptBlock& k : kept)
        munmap(k.block, k.length);
    kept.clear();
    keptTotal = 0;
}

// Gives back kept blocks, smallest first, until the blocks in use and the
// kept ones together are no more than the blocks in use ever were.
void trimKept()
{
    while (!kept.empty() && liveBytes + keptTotal > mostLive) {
        auto smallest = std::min_element(
            kept.begin(), kept.end(), [](const KeptBlock& a, const KeptBlock& b) { return a.length < b.length; });
        const KeptBlock k = takeOut(smallest);
        munmap(k.block, k.length);
    }
}

// A fresh mapping of length bytes whose pages are, as far as they go, the
// kept blocks' own, largest first, moved into place whole 2 MB pages at a
// time (the pages go along, nothing is copied) and cleared; the rest arrives
// zeroed. What is left of a block that is only partly needed stays kept.
void* gatherKept(std::size_t length)
{
    char* fresh = static_cast<char*>(mapFresh(length));
    if (!fresh)
        return nullptr;
    std::size_t filled = 0;
    for (;;) {
        // Moves of whole large pages keep the destination's large pages.
        auto largest = kept.end();
        for (auto k = kept.begin(); k != kept.end(); ++k)
            if (k->length % LargePage == 0 && (largest == kept.end() || k->length > largest->length))
                largest = k;
        if (largest == kept.end())
            break;
        const std::size_t part = std::min(largest->length, length - filled) / LargePage * LargePage;
        if (part == 0)
            break;
        const KeptBlock k = takeOut(largest);
        if (mremap(k.block, part, part, MREMAP_MAYMOVE | MREMAP_FIXED, fresh + filled) == MAP_FAILED) {
            munmap(k.block, k.length);
            break;
        }
        std::memset(fresh + filled, 0, part);
        filled += part;
        if (k.length > part) {
            kept.push_back({static_cast<char*>(k.block) + part, k.length - part});
            keptTotal += k.length - part;
        }
    }
    return fresh;
}

// A kept block for a request of length bytes, zeroed, or nullptr when none
// is kept. The smallest block that holds the request is cut to its size,
// the rest kept for the next requests; when none does, the kept blocks are
// gathered into a fresh mapping of the full size.
void* takeKept(std::size_t length)
{
    if (kept.empty())
        return nullptr;
    auto fits = kept.end();
    for (auto k = kept.begin(); k != kept.end(); ++k)
        if (k->length >= length && (fits == kept.end() || k->length < fits->length))
            fits = k;
    if (fits != kept.end()) {
        const KeptBlock found = takeOut(fits);
        if (found.length > length) {
            kept.push_back({static_cast<char*>(found.block) + length, found.length - length});
            keptTotal += found.length - length;
        }
        std::memset(found.block, 0, length);
        return found.block;
    }
    return gatherKept(length);
}

} // namespace

void* allocateLargeBlock(std::size_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX - LargePage)
        return nullptr; // no system has that much; rounding it up would wrap
    const std::size_t length = roundedLength(bytes);
    std::lock_guard<std::mutex> lock(keptMutex);
    void* block = takeKept(length);
    if (!block)
        block = mapFresh(length);
    if (!block)
        return nullptr;
    liveBytes += length;
    mostLive = std::max(mostLive, liveBytes);
    highWater = std::max(highWater, liveBytes);
    trimKept();
    return block;
}

void releaseLargeBlock(void* block, std::size_t bytes)
{
    if (!block)
        return;
    const std::size_t length = roundedLength(bytes);
    std::lock_guard<std::mutex> lock(keptMutex);
    liveBytes -= length;
    if (reuseWindows > 0) {
        kept.push_back({block, length});
        keptTotal += length;
    } else {
        munmap(block, length);
    }
}

double largeBlockBytes(double bytes)
{
    if (!(bytes > 0.0))
        return 0.0;
    const double unit = bytes >= static_cast<double>(LargePage) ? static_cast<double>(LargePage) : 4096.0;
    return std::ceil(bytes / unit) * unit;
}

LargeBlockReuse::LargeBlockReuse()
{
    std::lock_guard<std::mutex> lock(keptMutex);
    if (reuseWindows++ == 0)
        mostLive = liveBytes;
}

LargeBlockReuse::~LargeBlockReuse()
{
    std::lock_guard<std::mutex> lock(keptMutex);
    if (--reuseWindows == 0)
        releaseAllKept();
}

std::size_t LargeBlockReuse::keptBytes()
{
    std::lock_guard<std::mutex> lock(keptMutex);
    return keptTotal;
}

std::size_t largeBlockBytesInUse()
{
    std::lock_guard<std::mutex> lock(keptMutex);
    return liveBytes;
}

std::size_t largeBlockHighWater()
{
    std::lock_guard<std::mutex> lock(keptMutex);
    return highWater;
}

void resetLargeBlockHighWater()
{
    std::lock_guard<std::mutex> lock(keptMutex);
    highWater = liveBytes;
}

#else

namespace {

std::mutex countMutex;
std::size_t liveBytes = 0;
std::size_t highWater = 0;

} // namespace

double largeBlockBytes(double bytes)
{
    return bytes > 0.0 ? bytes : 0.0;
}

void* allocateLargeBlock(std::size_t bytes)
{
    void* block = bytes == 0 ? nullptr : std::calloc(bytes, 1);
    if (block) {
        std::lock_guard<std::mutex> lock(countMutex);
        liveBytes += bytes;
        highWater = std::max(highWater, liveBytes);
    }
    return block;
}

void releaseLargeBlock(void* block, std::size_t bytes)
{
    if (!block)
        return;
    std::free(block);
    std::lock_guard<std::mutex> lock(countMutex);
    liveBytes -= bytes;
}

std::size_t largeBlockBytesInUse()
{
    std::lock_guard<std::mutex> lock(countMutex);
    return liveBytes;
}

std::size_t largeBlockHighWater()
{
    std::lock_guard<std::mutex> lock(countMutex);
    return highWater;
}

void resetLargeBlockHighWater()
{
    std::lock_guard<std::mutex> lock(countMutex);
    highWater = liveBytes;
}

LargeBlockReuse::LargeBlockReuse() = default;
LargeBlockReuse::~LargeBlockReuse() = default;
std::size_t LargeBlockReuse::keptBytes()
{
    return 0;
}

#endif
