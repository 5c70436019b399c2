#pragma once
// Memory for the planet's big arrays (records, per-point tables).
//
// A block is mapped straight from the system rather than taken from the heap:
// its pages arrive zeroed and untouched, so nothing is written before the
// stages fill it, and on Linux it asks for 2 MB pages. The sweeps of the
// climate turns jump across hundreds of megabytes; with 4 KB pages nearly
// every such jump also misses the address translation cache.
//
// On a virtual machine the first touch of a page the process has not used
// before is dear (the host backs it only then), and a run gives back one
// stage's tables just before the next stage asks for its own. Inside a
// LargeBlockReuse window, blocks given back are kept and the next requests
// take them, cleared, so those pages are touched for the first time once.
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

// Zeroed memory for bytes bytes, or nullptr when the system has none.
void* allocateLargeBlock(std::size_t bytes);
// Gives back a block from allocateLargeBlock of that very size.
void releaseLargeBlock(void* block, std::size_t bytes);
// What a block asked for with bytes takes: blocks of 2 MB and more are whole
// 2 MB pages, smaller ones whole 4 KB pages. For the memory figures.
double largeBlockBytes(double bytes);

// Bytes of the blocks handed out and not given back (as largeBlockBytes
// counts them), and the most they came to since the last reset: what a
// run's memory figure is measured against.
std::size_t largeBlockBytesInUse();
std::size_t largeBlockHighWater();
void resetLargeBlockHighWater();

// While one of these lives, blocks given back are kept for the requests that
// follow; the last one to end gives the kept blocks back to the system. A
// request takes the smallest kept block that holds it, cut to size (the rest
// stays kept); when none does, the kept blocks' pages are moved into a new
// block of the full size, largest first, as far as they go. Kept blocks are given back,
// smallest first, whenever the blocks in use and the kept ones together would
// come to more than the blocks in use ever came to since the window opened:
// a run holds no more at its peak than it would without reuse.
class LargeBlockReuse {
public:
    LargeBlockReuse();
    ~LargeBlockReuse();
    LargeBlockReuse(const LargeBlockReuse&) = delete;
    LargeBlockReuse& operator=(const LargeBlockReuse&) = delete;

    // Bytes kept now, waiting for a request.
    static std::size_t keptBytes();
};

// For the vectors behind the per-point tables: each vector's storage is one
// large block.
template <typename T> struct LargeBlockAllocator {
    using value_type = T;

    LargeBlockAllocator() = default;
    template <typename U> LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept { }

    T* allocate(std::size_t count)
    {
        void* block = allocateLargeBlock(count * sizeof(T));
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t count) noexcept { releaseLargeBlock(block, count * sizeof(T)); }

    // A new element of a plain type is left as the block gives it, zero,
    // without writing it: the stages fill the tables on both cores, and the
    // first write of each page should be theirs, not a serial clearing pass.
    template <typename U> void construct(U* element) { ::new (static_cast<void*>(element)) U; }
    template <typename U, typename... Args> void construct(U* element, Args&&... args)
    {
        ::new (static_cast<void*>(element)) U(std::forward<Args>(args)...);
    }

    template <typename U> bool operator==(const LargeBlockAllocator<U>&) const noexcept { return true; }
};

// Storage of a megabyte or more is worth a large block of its own; smaller
// pieces come from the heap.
inline constexpr std::size_t LargeBlockFrom = std::size_t{1} << 20;

// A per-point table in one large block.
template <typename T> using LargeTable = std::vector<T, LargeBlockAllocator<T>>;
