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

template <typename T> class GrowList {
    static_assert(std::is_trivially_copyable_v<T>, "GrowList holds plain records only");

public:
    T* items = nullptr;
    int capacity = 0;
    int count = 0;
    int growBy = 8;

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
        std::free(items);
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
    bool reallocate(int newCapacity)
    {
        T* fresh = nullptr;
        if (newCapacity > 0) {
            fresh = static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(newCapacity)));
            if (!fresh)
                return false;
            if (count > 0)
                std::memcpy(fresh, items, sizeof(T) * static_cast<size_t>(count));
        }
        std::free(items);
        items = fresh;
        capacity = newCapacity;
        return true;
    }
};
