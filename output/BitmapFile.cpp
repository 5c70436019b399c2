// The 24-bit bitmap file: a fixed header (laid out in BitmapLayout.h), then
// the rows bottom-up. The console layout leaves the image size 0; the desktop
// layout fills it in. Each row is its pixels (blue, green, red) and zero bytes
// up to a multiple of four: a 1 x 1 picture is 54 + 4 = 58 bytes, a width of
// 101 gives rows of 303 + 1 = 304 bytes.
#include "BitmapFile.h"

#include <cerrno>
#include <cstring>

#include "ReplacementFile.h"

std::uint64_t bitmapFileBytes(const Image& image, BitmapLayout layout)
{
    const std::uint64_t bytes = bmp::headerBytes(layout)
        + static_cast<std::uint64_t>(image.rowBytes()) * static_cast<std::uint64_t>(image.height);
    // The pixel data and the file size must fit the header's 32-bit fields.
    return bytes <= 0xFFFFFFFFull ? bytes : 0;
}

bool encodeBitmap(const Image& image, BitmapLayout layout, const BitmapSink& sink)
{
    if (!image.pixels)
        return false;
    const std::uint64_t fileBytes = bitmapFileBytes(image, layout);
    if (fileBytes == 0) {
        errno = EFBIG;
        return false;
    }
    std::uint8_t header[bmp::DesktopHeaderBytes] = {};
    const std::size_t headerBytes = bmp::put24BitHeader(header, image.width, image.height, layout);
    if (!sink(header, headerBytes))
        return false;

    const std::size_t pixelBytes = static_cast<std::size_t>(image.width) * 3;
    const std::size_t padBytes = static_cast<std::size_t>(image.rowBytes()) - pixelBytes;
    static constexpr std::uint8_t Pad[3] = {0, 0, 0};
    for (int y = 0; y < image.height; ++y) {
        if (!sink(reinterpret_cast<const std::uint8_t*>(image.row(y)), pixelBytes))
            return false;
        if (padBytes > 0 && !sink(Pad, padBytes))
            return false;
    }
    return true;
}

bool writeBitmap(const Image& image, std::FILE* out, BitmapLayout layout)
{
    if (!out || std::ferror(out))
        return false;
    return encodeBitmap(image, layout,
        [out](const std::uint8_t* bytes, std::size_t count) { return std::fwrite(bytes, 1, count, out) == count; });
}

bool saveBitmap(const Image& image, const char* fileName, BitmapLayout layout, int* systemError)
{
    int ignored = 0;
    int& error = systemError ? *systemError : ignored;
    error = 0;
    if (!fileName) {
        error = EINVAL;
        return false;
    }
    ReplacementFile file(fileName);
    if (!file.stream()) {
        error = file.error();
        return false;
    }
    errno = 0;
    if (!writeBitmap(image, file.stream(), layout)) {
        error = errno;
        return false; // the target is left as it was
    }
    if (!file.commit()) {
        error = file.error();
        return false;
    }
    return true;
}
