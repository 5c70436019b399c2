// Mapping large zeroed blocks: anonymous mappings, with 2 MB pages asked for
// where the caller wants them, and a run's store of blocks given back for
// its next requests; calloc on systems without mmap.
#include "LargeBlock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

bool tooLarge(std::size_t bytes)
{
    return bytes == 0 || bytes > SIZE_MAX - LargePage; // no system has that much; rounding it up would wrap
}

#if defined(__linux__)

void askForPages(void* block, std::size_t length, PageSize pages)
{
#if defined(MADV_HUGEPAGE)
    if (wantsLargePages(length, pages))
        madvise(block, length, MADV_HUGEPAGE); // a hint: without it the block works the same
#else
    (void)block, (void)length, (void)pages;
#endif
}

// A block of 2 MB or more starts on a 2 MB boundary: then every whole 2 MB
// stretch of it can be one large page, and a store that moves it (mremap)
// to another boundary moves its large pages whole instead of splitting them.
void* mapBlock(std::size_t length, PageSize pages)
{
    const std::size_t slack = length >= LargePage ? LargePage : 0;
    void* mapped = mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED && slack > 0) {
        // No room for the slack (an address-space limit): anywhere will do.
        mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED)
            askForPages(mapped, length, pages);
        return mapped == MAP_FAILED ? nullptr : mapped;
    }
    if (mapped == MAP_FAILED)
        return nullptr;
    char* block = static_cast<char*>(mapped);
    if (slack > 0) {
        const std::size_t head = (LargePage - reinterpret_cast<std::uintptr_t>(block) % LargePage) % LargePage;
        if (head > 0)
            munmap(block, head);
        if (slack - head > 0)
            munmap(block + head + length, slack - head);
        block += head;
    }
    askForPages(block, length, pages);
    return block;
}

void unmapBlock(void* block, std::size_t length)
{
    munmap(block, length);
}

// Grows a block to length, moved to a 2 MB boundary as mapBlock places
// blocks: its pages move with it, large ones whole; the new tail is fresh.
// nullptr (the block as it was) when the system refuses.
void* growBlock(void* block, std::size_t oldLength, std::size_t length)
{
    void* room = mmap(nullptr, length + LargePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) {
        // No room beside it (an address-space limit): grown where it can be.
        void* moved = mremap(block, oldLength, length, MREMAP_MAYMOVE);
        return moved == MAP_FAILED ? nullptr : moved;
    }
    char* start = static_cast<char*>(room);
    const std::size_t head = (LargePage - reinterpret_cast<std::uintptr_t>(start) % LargePage) % LargePage;
    void* moved = mremap(block, oldLength, length, MREMAP_MAYMOVE | MREMAP_FIXED, start + head);
    if (moved == MAP_FAILED) {
        munmap(room, length + LargePage);
        return nullptr;
    }
    if (head > 0)
        munmap(start, head);
    if (LargePage - head > 0)
        munmap(start + head + length, LargePage - head);
    return moved;
}

#endif

} // namespace

#if defined(__linux__)

void* allocateLargeBlock(std::size_t bytes, PageSize pages, LargeBlockStore* store, BlockContents contents)
{
    if (tooLarge(bytes))
        return nullptr;
    if (store)
        return store->allocate(bytes, pages, contents);
    const std::size_t length = roundedLength(bytes, pages);
    void* block = mapBlock(length, pages);
    if (block)
        countIn(length);
    return block;
}

void releaseLargeBlock(void* block, std::size_t bytes, PageSize pages, LargeBlockStore* store)
{
    if (!block)
        return;
    if (store) {
        store->release(block, bytes, pages);
        return;
    }
    const std::size_t length = roundedLength(bytes, pages);
    unmapBlock(block, length);
    countOut(length);
}

void* LargeBlockStore::allocate(std::size_t bytes, PageSize pages, BlockContents contents)
{
    const bool clear = contents == BlockContents::Zero;
    if (tooLarge(bytes))
        return nullptr;
    const std::size_t length = roundedLength(bytes, pages);
    const std::lock_guard<std::mutex> lock(mutex);
    // The shortest kept block that holds the request, its tail given back.
    std::size_t best = kept.size();
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (kept[i].length >= length && (best == kept.size() || kept[i].length < kept[best].length))
            best = i;
    void* block = nullptr;
    if (best < kept.size()) {
        const Kept found = kept[best];
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(best));
        keptBytes -= found.length;
        if (found.length > length)
            unmapBlock(static_cast<char*>(found.block) + length, found.length - length);
        if (clear)
            std::memset(found.block, 0, length);
        askForPages(found.block, length, pages);
        block = found.block;
    } else {
        // Every kept block is shorter: the longest grows to the length, and
        // the others go back while the store would hold more than ever.
        std::size_t longest = kept.size();
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (longest == kept.size() || kept[i].length > kept[longest].length)
                longest = i;
        const std::size_t grown = longest < kept.size() ? length - kept[longest].length : length;
        while (kept.size() > 1 && handedOut + keptBytes + grown > mostHeld) {
            std::size_t shortest = longest == 0 ? 1 : 0;
            for (std::size_t i = 0; i < kept.size(); ++i)
                if (i != longest && kept[i].length < kept[shortest].length)
                    shortest = i;
            dropKept(shortest);
            if (shortest < longest)
                --longest;
        }
        if (!kept.empty()) {
            const Kept found = kept[longest];
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(longest));
            keptBytes -= found.length;
            void* moved = growBlock(found.block, found.length, length);
            if (moved) {
                if (clear)
                    std::memset(moved, 0, found.length); // the tail is fresh, and zero
                askForPages(moved, length, pages);
                block = moved;
            } else {
                unmapBlock(found.block, found.length);
            }
        }
        if (!block)
            block = mapBlock(length, pages);
        if (!block)
            return nullptr;
    }
    handedOut += length;
    mostHeld = std::max(mostHeld, handedOut + keptBytes);
    countIn(length);
    return block;
}

void LargeBlockStore::release(void* block, std::size_t bytes, PageSize pages)
{
    if (!block)
        return;
    const std::size_t length = roundedLength(bytes, pages);
    countOut(length);
    const std::lock_guard<std::mutex> lock(mutex);
    handedOut -= length;
    if (!keeping) {
        unmapBlock(block, length);
        return;
    }
    kept.push_back({block, length});
    keptBytes += length;
}

void LargeBlockStore::dropKept(std::size_t index)
{
    unmapBlock(kept[index].block, kept[index].length);
    keptBytes -= kept[index].length;
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(index));
}

void LargeBlockStore::releaseKept()
{
    const std::lock_guard<std::mutex> lock(mutex);
    while (!kept.empty())
        dropKept(kept.size() - 1);
}

#else

void* allocateLargeBlock(std::size_t bytes, PageSize pages, LargeBlockStore*, BlockContents)
{
    if (tooLarge(bytes))
        return nullptr;
    void* block = std::calloc(bytes, 1);
    if (block)
        countIn(roundedLength(bytes, pages));
    return block;
}

void releaseLargeBlock(void* block, std::size_t bytes, PageSize pages, LargeBlockStore*)
{
    if (!block)
        return;
    std::free(block);
    countOut(roundedLength(bytes, pages));
}

// Without mmap the heap keeps what is freed: the store passes everything on.
void* LargeBlockStore::allocate(std::size_t bytes, PageSize pages, BlockContents)
{
    return allocateLargeBlock(bytes, pages);
}

void LargeBlockStore::release(void* block, std::size_t bytes, PageSize pages)
{
    releaseLargeBlock(block, bytes, pages);
}

void LargeBlockStore::dropKept(std::size_t) { }

void LargeBlockStore::releaseKept() { }

#endif

void LargeBlockStore::stopKeeping()
{
    releaseKept();
    const std::lock_guard<std::mutex> lock(mutex);
    keeping = false;
}

std::size_t LargeBlockStore::bytesKept() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return keptBytes;
}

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
