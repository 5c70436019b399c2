// Pixel storage of a picture: one zeroed block, freed once.
#include <cstdlib>
#include <utility>

#include "Image.h"

static_assert(alignof(Pixel) == 1, "pixels are addressed as packed three-byte cells");

Image::Image(int w, int h) : width(w > 0 ? w : 0), height(h > 0 ? h : 0)
{
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    // calloc hands out zeroed pages, so a large black picture costs no
    // clearing pass; one byte keeps an empty picture allocated.
    pixels = static_cast<std::uint8_t*>(std::calloc(bytes > 0 ? bytes : 1, 1));
}

Image::Image(Image&& other) noexcept
    : width(std::exchange(other.width, 0)), height(std::exchange(other.height, 0)),
      pixels(std::exchange(other.pixels, nullptr))
{
}

Image& Image::operator=(Image&& other) noexcept
{
    if (this != &other) {
        release();
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
        pixels = std::exchange(other.pixels, nullptr);
    }
    return *this;
}

bool Image::release()
{
    std::free(pixels);
    pixels = nullptr;
    width = 0;
    height = 0;
    return true;
}

std::int64_t Image::rowBytesFor(std::int32_t w)
{
    const std::int64_t bytes = 3 * static_cast<std::int64_t>(w);
    return bytes + (4 - bytes % 4) % 4;
}
