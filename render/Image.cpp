// Pixel storage of a picture: one zeroed block, freed once.
//
// A render holds pictures of up to hundreds of megabytes, written once each,
// so first-touch page faults cost more than the colouring of some pixels.
// Large pictures are therefore large blocks (LargeBlock.h), faulted in 2 MB
// at a time, and go back to the system whole. A block reads as zero, so the picture starts black without a
// clearing pass of its own. Small pictures use calloc.
#include <cstdlib>
#include <utility>

#include "Image.h"
#include "LargeBlock.h"

static_assert(alignof(Pixel) == 1, "pixels are addressed as packed three-byte cells");

Image::Image(int w, int h, LargeBlockStore* blocks)
    : width(w > 0 ? w : 0)
    , height(h > 0 ? h : 0)
    , rowPixels(static_cast<std::size_t>(width))
{
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    if (bytes >= LargeBlockFrom) {
        pixels = static_cast<std::uint8_t*>(allocateLargeBlock(bytes, PageSize::Ordinary, blocks));
        if (pixels) {
            largeBytes = bytes;
            store = blocks;
        }
        return;
    }
    // One byte keeps an empty picture allocated.
    pixels = static_cast<std::uint8_t*>(std::calloc(bytes > 0 ? bytes : 1, 1));
}

Image Image::viewOf(Image& whole, int x, int y, int w, int h)
{
    Image part;
    part.width = w > 0 ? w : 0;
    part.height = h > 0 ? h : 0;
    part.rowPixels = whole.rowPixels;
    part.view = true;
    part.pixels = whole.pixels ? reinterpret_cast<std::uint8_t*>(whole.pixelAt(x, y)) : nullptr;
    return part;
}

Image::Image(Image&& other) noexcept
    : width(std::exchange(other.width, 0))
    , height(std::exchange(other.height, 0))
    , pixels(std::exchange(other.pixels, nullptr))
    , largeBytes(std::exchange(other.largeBytes, 0))
    , store(std::exchange(other.store, nullptr))
    , rowPixels(std::exchange(other.rowPixels, 0))
    , view(std::exchange(other.view, false))
{
}

Image& Image::operator=(Image&& other) noexcept
{
    if (this != &other) {
        release();
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
        pixels = std::exchange(other.pixels, nullptr);
        largeBytes = std::exchange(other.largeBytes, 0);
        store = std::exchange(other.store, nullptr);
        rowPixels = std::exchange(other.rowPixels, 0);
        view = std::exchange(other.view, false);
    }
    return *this;
}

bool Image::release()
{
    // A view's pixels belong to the whole picture.
    if (!view && largeBytes > 0)
        releaseLargeBlock(pixels, largeBytes, PageSize::Ordinary, store);
    else if (!view)
        std::free(pixels);
    pixels = nullptr;
    largeBytes = 0;
    store = nullptr;
    rowPixels = 0;
    view = false;
    width = 0;
    height = 0;
    return true;
}

std::int64_t Image::rowBytesFor(std::int32_t w)
{
    const std::int64_t bytes = 3 * static_cast<std::int64_t>(w);
    return bytes + (4 - bytes % 4) % 4;
}
