#pragma once
// A growable array of plain elements with an explicit growth step.
//
// Appending to a full list reallocates it to capacity + growBy elements; the
// step stays fixed (8 by default), which keeps memory use tight for lists whose
// final size is reserved up front. Elements must be trivially copyable.
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "LargeBlock.h"

template <typename T> class GrowList {
    static_assert(std::is_trivially_copyable_v<T>, "GrowList holds plain records only");

public:
    T* items = nullptr;
    int capacity = 0;
    int count = 0;
    int growBy = 8;
    // Where a list of a page or more takes its block: a front end's store,
    // which outlives the list, or null for the system. Set while it is empty.
    LargeBlockStore* blocks = nullptr;

    GrowList() = default;
    GrowList(const GrowList&) = delete;
    GrowList& operator=(const GrowList&) = delete;
    ~GrowList() { release(); }

    // Appends one element; false (list unchanged) when memory runs out.
    bool append(const T& item)
    {
        if (count == capacity && !reallocate(capacity + growBy))
            return false;
        items[count++] = item;
        return true;
    }

    // Reallocates to exactly newCapacity unless that is the current capacity
    // or would drop elements. False only when the allocation fails.
    bool reserve(int newCapacity)
    {
        if (newCapacity == capacity || newCapacity < count)
            return true;
        return reallocate(newCapacity);
    }

    void release()
    {
        freeItems(items, capacity);
        items = nullptr;
        capacity = 0;
        count = 0;
    }

    T& operator[](int i) { return items[i]; }
    const T& operator[](int i) const { return items[i]; }
    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }

private:
    // Lists of a page or more (the iteration list, one entry per record;
    // the river segments) are large blocks (LargeBlock.h): they go back to
    // the system whole, and the memory figures see them where the run's
    // high-water mark does. Shorter ones come from the heap.
    static constexpr size_t LargeListFrom = 4096;
    T* allocateItems(int length) const
    {
        const size_t bytes = sizeof(T) * static_cast<size_t>(length);
        return static_cast<T*>(
            bytes >= LargeListFrom ? allocateLargeBlock(bytes, PageSize::Ordinary, blocks) : std::malloc(bytes));
    }
    void freeItems(T* block, int length) const
    {
        const size_t bytes = sizeof(T) * static_cast<size_t>(length);
        if (bytes >= LargeListFrom)
            releaseLargeBlock(block, bytes, PageSize::Ordinary, blocks);
        else
            std::free(block);
    }

    bool reallocate(int newCapacity)
    {
        T* fresh = nullptr;
        if (newCapacity > 0) {
            fresh = allocateItems(newCapacity);
            if (!fresh)
                return false;
            if (count > 0)
                std::memcpy(fresh, items, sizeof(T) * static_cast<size_t>(count));
        }
        freeItems(items, capacity);
        items = fresh;
        capacity = newCapacity;
        return true;
    }
};
