#pragma once
// Memory for the planet's big arrays (records, per-point tables, pictures).
//
// A block is mapped straight from the system rather than taken from the heap:
// its pages arrive zeroed and untouched, so nothing is written before the
// stages fill it, and it goes back to the system whole when it is released.
//
// Every block of 2 MB or more asks the system for 2 MB pages (madvise): one
// fault and one address translation entry then cover 512 ordinary pages. In
// whole runs this took a quarter to a third off the processor time, most of
// it the system's time for faulting in ordinary pages one by one; the
// climate turns, which jump through their tables across hundreds of
// megabytes, would also miss the address translation cache on nearly every
// jump and take about a quarter longer.
//
// The page size a caller asks for decides the length: a block on large
// pages (the tables the turns jump through) is whole 2 MB pages, so that
// every byte of it can be on one; any other block is whole 4 KB pages and
// gets large pages for the 2 MB stretches it covers whole. The README has
// the figures.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

enum class PageSize {
    Ordinary, // whole 4 KB pages
    Large     // whole 2 MB pages, for blocks of 2 MB and more
};

// What a caller needs of a block's first bytes.
enum class BlockContents {
    Zero,       // every byte reads as zero
    Overwritten // the caller writes every byte before it reads one: a kept block comes as it is
};

class LargeBlockStore;

// Zeroed memory for bytes bytes, or nullptr when the system has none. With a
// store, from the blocks it keeps where one serves (LargeBlockStore), cleared
// unless contents says the caller overwrites it.
void* allocateLargeBlock(std::size_t bytes, PageSize pages = PageSize::Ordinary, LargeBlockStore* store = nullptr,
    BlockContents contents = BlockContents::Zero);
// Gives back a block from allocateLargeBlock of that very size, page size
// and store.
void releaseLargeBlock(
    void* block, std::size_t bytes, PageSize pages = PageSize::Ordinary, LargeBlockStore* store = nullptr);
// What a block asked for with bytes takes: blocks on large pages of 2 MB and
// more are whole 2 MB pages, all others whole 4 KB pages. For the memory
// figures.
double largeBlockBytes(double bytes, PageSize pages = PageSize::Ordinary);

// Bytes of all blocks handed out and not given back, each at its whole pages.
std::size_t largeBlockBytesInUse();
// The most that largeBlockBytesInUse came to since the last reset: what a run
// held at its peak in large blocks, to hold the memory figures to.
std::size_t largeBlockHighWater();
// Starts a new high-water mark at the bytes in use now.
void resetLargeBlockHighWater();

// Which blocks ask the system for large pages. Benchmarks change it to show
// what each choice costs; a run leaves it at AllLarge. It changes no block's
// length, so blocks and figures stay the same.
enum class PagePolicy {
    AllLarge,    // every block of 2 MB and more
    AllOrdinary, // none
    AsAsked      // only the blocks whose caller asks for large pages
};
inline std::atomic<PagePolicy> pagePolicy{PagePolicy::AllLarge};

// The large blocks one run gives back, kept for its next requests.
//
// A fresh block costs the system a fault and a clearing of every page on
// first touch; in a whole run that was a fifth of all processor time, as
// each stage mapped new tables while the last stage's went back. A store
// hands a block it keeps to the next request it covers: the smallest kept
// block at least as long (its tail beyond the request goes back to the
// system), else the longest kept block grown to the length (mremap moves
// its pages, only the new tail is fresh), else a fresh block. A kept block
// is cleared before it is handed out, so every block still reads as zero,
// unless its caller overwrites it whole anyway (BlockContents).
//
// The store never holds more than a run without it would: before it maps
// fresh pages it gives back kept blocks until the bytes it holds (handed
// out and kept) are within the most it has held yet, or it keeps none.
// Handed-out blocks are the same lengths as without a store, so the counts
// below (largeBlockBytesInUse, largeBlockHighWater) and the memory figures
// are unchanged. Blocks taken straight from the system meanwhile do not see
// the kept ones: whoever owns the store calls releaseKept before work that
// maps its own.
//
// Owned by a run and handed down to the engine's stages and the renderer;
// safe to use from several threads.
class LargeBlockStore {
public:
    LargeBlockStore() = default;
    ~LargeBlockStore() { stopKeeping(); }
    LargeBlockStore(const LargeBlockStore&) = delete;
    LargeBlockStore& operator=(const LargeBlockStore&) = delete;

    void* allocate(std::size_t bytes, PageSize pages, BlockContents contents = BlockContents::Zero);
    void release(void* block, std::size_t bytes, PageSize pages);
    // Gives every kept block back to the system.
    void releaseKept();
    // releaseKept, and from now on every block given back goes straight to
    // the system (a store whose run is over).
    void stopKeeping();
    std::size_t bytesKept() const;

private:
    struct Kept {
        void* block;
        std::size_t length; // whole pages
    };
    // With the mutex held.
    void dropKept(std::size_t index);

    mutable std::mutex mutex;
    std::vector<Kept> kept;
    std::size_t keptBytes = 0;
    std::size_t handedOut = 0; // bytes of the blocks handed out, at their whole pages
    std::size_t mostHeld = 0;  // the most handedOut + keptBytes came to
    bool keeping = true;
};

// For the vectors behind the per-point tables: each vector's storage is one
// large block on the pages Pages, from the store it was made with (none:
// straight from the system), with the contents Contents. The store goes with
// the storage when a vector is moved or swapped.
template <typename T, PageSize Pages = PageSize::Ordinary, BlockContents Contents = BlockContents::Zero>
struct LargeBlockAllocator {
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    template <typename U> struct rebind {
        using other = LargeBlockAllocator<U, Pages, Contents>;
    };

    LargeBlockAllocator() = default;
    explicit LargeBlockAllocator(LargeBlockStore* from) noexcept
        : store(from)
    {
    }
    template <typename U>
    LargeBlockAllocator(const LargeBlockAllocator<U, Pages, Contents>& other) noexcept
        : store(other.store)
    {
    }

    T* allocate(std::size_t count)
    {
        void* block = allocateLargeBlock(count * sizeof(T), Pages, store, Contents);
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t count) noexcept { releaseLargeBlock(block, count * sizeof(T), Pages, store); }

    // A new element of a plain type is left as the block gives it, zero,
    // without writing it: the stages fill the tables on both cores, and the
    // first write of each page should be theirs, not a serial clearing pass.
    template <typename U> void construct(U* element) { ::new (static_cast<void*>(element)) U; }
    template <typename U, typename... Args> void construct(U* element, Args&&... args)
    {
        ::new (static_cast<void*>(element)) U(std::forward<Args>(args)...);
    }

    template <typename U> bool operator==(const LargeBlockAllocator<U, Pages, Contents>& other) const noexcept
    {
        return store == other.store;
    }

    LargeBlockStore* store = nullptr;
};

// Storage of a megabyte or more is worth a large block of its own; smaller
// pieces come from the heap.
inline constexpr std::size_t LargeBlockFrom = std::size_t{1} << 20;

// A per-point table in one block of whole 4 KB pages.
template <typename T> using LargeTable = std::vector<T, LargeBlockAllocator<T, PageSize::Ordinary>>;
// A per-point table the climate turns jump through, on large pages.
template <typename T> using LargePageTable = std::vector<T, LargeBlockAllocator<T, PageSize::Large>>;
// The same for tables whose maker writes every entry before any is read
// (a copy, a sort's permutation): their elements start as any bytes.
template <typename T>
using FilledLargeTable = std::vector<T, LargeBlockAllocator<T, PageSize::Ordinary, BlockContents::Overwritten>>;
template <typename T>
using FilledLargePageTable = std::vector<T, LargeBlockAllocator<T, PageSize::Large, BlockContents::Overwritten>>;
