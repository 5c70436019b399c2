#pragma once
// An in-memory 24-bit picture; output/BitmapFile.h saves it as a bitmap file.
//
// Pixel (x, y) starts at byte (y * width + x) * 3: rows follow each other with
// no gap, row 0 is the bottom row of the picture as a viewer shows it, column 0
// the left edge. Rows in the file are padded to a multiple of four bytes;
// rows in memory are not. A view (viewOf) is a rectangle of another picture:
// its rows lie that picture's width apart, and it owns nothing.
#include <cstddef>
#include <cstdint>

#include "Pixel.h"

class LargeBlockStore;

// The two framings of a picture as a 24-bit bitmap file (output/BitmapLayout.h
// lays them out): the console program's 54-byte header and the desktop
// program's 58 bytes.
enum class BitmapLayout {
    Console, // 54-byte header
    Desktop  // 58-byte header
};

class Image {
public:
    std::int32_t width = 0;  // columns
    std::int32_t height = 0; // rows
    // width * height * 3 bytes, owned (a view: the first pixel of its
    // rectangle); null only when allocation failed or after release. A
    // picture with no pixels (height 0) still owns storage.
    std::uint8_t* pixels = nullptr;

    Image() = default;
    // A black picture. Negative sizes count as 0. On allocation failure
    // pixels stays null and the size is kept. A large picture takes its
    // block from blocks when given, which must outlive the picture.
    Image(int w, int h, LargeBlockStore* blocks = nullptr);
    ~Image() { release(); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;

    // The w x h rectangle of whole whose bottom-left pixel is (x, y), drawn
    // into and read from in place; whole must outlive it. No bounds check:
    // the rectangle lies inside whole.
    static Image viewOf(Image& whole, int x, int y, int w, int h);
    bool isView() const { return view; }

    bool isAllocated() const { return pixels != nullptr; }
    // Frees the storage (a view only forgets it), zeroes the size; always true.
    bool release();

    // No bounds check: 0 <= x < width, 0 <= y < height.
    Pixel* pixelAt(int x, int y)
    {
        return reinterpret_cast<Pixel*>(pixels) + (static_cast<std::size_t>(y) * rowPixels + x);
    }
    const Pixel* pixelAt(int x, int y) const
    {
        return reinterpret_cast<const Pixel*>(pixels) + (static_cast<std::size_t>(y) * rowPixels + x);
    }
    Pixel* row(int y) { return pixelAt(0, y); }
    const Pixel* row(int y) const { return pixelAt(0, y); }
    void setPixel(int x, int y, Pixel p) { *pixelAt(x, y) = p; }
    Pixel getPixel(int x, int y) const { return *pixelAt(x, y); }

    // Bytes of one stored row: 3 * width plus 0..3 zero bytes of padding.
    std::int64_t rowBytes() const { return rowBytesFor(width); }
    static std::int64_t rowBytesFor(std::int32_t w);

private:
    // Large pictures are large blocks (see Image.cpp): the block's size, 0
    // for pictures from the heap.
    std::size_t largeBytes = 0;
    LargeBlockStore* store = nullptr; // where a large block goes back
    std::size_t rowPixels = 0;        // pixels from one row to the next: width, or the whole's for a view
    bool view = false;
};
