#pragma once
// Memory for the planet's big arrays (records, per-point tables).
//
// A block is mapped straight from the system rather than taken from the heap:
// its pages arrive zeroed and untouched, so nothing is written before the
// stages fill it, and on Linux it asks for 2 MB pages. The sweeps of the
// climate turns jump across hundreds of megabytes; with 4 KB pages nearly
// every such jump also misses the address translation cache.
#include <cstddef>
#include <new>
#include <utility>

// Zeroed memory for bytes bytes, or nullptr when the system has none.
void* allocateLargeBlock(std::size_t bytes);
// Gives back a block from allocateLargeBlock of that very size.
void releaseLargeBlock(void* block, std::size_t bytes);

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
