// Pixel storage of a picture: one zeroed block, freed once.
//
// A render holds eight pictures of up to hundreds of megabytes, written once
// each, so first-touch page faults cost more than the colouring of some
// pixels. Large pictures are therefore mapped directly, aligned to 2 MiB and
// marked for huge pages where the system offers them: one fault then brings
// in 2 MiB instead of 4 KiB. Freshly mapped memory reads as zero, so the
// picture starts black without a clearing pass. Small pictures use calloc.
#include <cstdlib>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "Image.h"

static_assert(alignof(Pixel) == 1, "pixels are addressed as packed three-byte cells");

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;
constexpr std::size_t MappedFrom = std::size_t{1} << 20; // smaller pictures come from the heap

} // namespace

Image::Image(int w, int h)
    : width(w > 0 ? w : 0)
    , height(h > 0 ? h : 0)
{
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
#if defined(__linux__)
    if (bytes >= MappedFrom && bytes <= SIZE_MAX - HugePage) {
        const std::size_t length = bytes + HugePage;
        void* area = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area != MAP_FAILED) {
            const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(area);
            const std::uintptr_t aligned = (start + HugePage - 1) & ~(std::uintptr_t{HugePage} - 1);
            pixels = reinterpret_cast<std::uint8_t*>(aligned);
            madvise(pixels, bytes, MADV_HUGEPAGE); // only advice: without huge pages it still works
            mapping = area;
            mappedBytes = length;
            return;
        }
    }
#endif
    // One byte keeps an empty picture allocated.
    pixels = static_cast<std::uint8_t*>(std::calloc(bytes > 0 ? bytes : 1, 1));
}

Image::Image(Image&& other) noexcept
    : width(std::exchange(other.width, 0))
    , height(std::exchange(other.height, 0))
    , pixels(std::exchange(other.pixels, nullptr))
    , mapping(std::exchange(other.mapping, nullptr))
    , mappedBytes(std::exchange(other.mappedBytes, 0))
{
}

Image& Image::operator=(Image&& other) noexcept
{
    if (this != &other) {
        release();
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
        pixels = std::exchange(other.pixels, nullptr);
        mapping = std::exchange(other.mapping, nullptr);
        mappedBytes = std::exchange(other.mappedBytes, 0);
    }
    return *this;
}

bool Image::release()
{
#if defined(__linux__)
    if (mapping)
        munmap(mapping, mappedBytes);
    else
        std::free(pixels);
#else
    std::free(pixels);
#endif
    pixels = nullptr;
    mapping = nullptr;
    mappedBytes = 0;
    width = 0;
    height = 0;
    return true;
}

std::int64_t Image::rowBytesFor(std::int32_t w)
{
    const std::int64_t bytes = 3 * static_cast<std::int64_t>(w);
    return bytes + (4 - bytes % 4) % 4;
}
