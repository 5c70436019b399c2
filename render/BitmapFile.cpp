// The 24-bit bitmap file: a fixed header (laid out in BitmapLayout.h), then
// the rows bottom-up. The console layout leaves the image size 0; the desktop
// layout fills it in. Each row is its pixels (blue, green, red) and zero bytes
// up to a multiple of four: a 1 x 1 picture is 54 + 4 = 58 bytes, a width of
// 101 gives rows of 303 + 1 = 304 bytes.
#include <cerrno>
#include <cstring>

#include "Image.h"
#include "ReplacementFile.h"

namespace {

void putLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The pixel data and the file size must fit the header's 32-bit fields.
bool fitsTheFormat(std::int64_t headerBytes, std::int64_t rowBytes, std::int32_t height)
{
    return headerBytes + rowBytes * height <= 0xFFFFFFFFll;
}

} // namespace

bool Image::write(std::FILE* out, BitmapLayout layout) const
{
    if (!out || std::ferror(out) || !pixels)
        return false;
    const std::int64_t header = headerBytes(layout);
    const std::int64_t stride = rowBytes();
    if (!fitsTheFormat(header, stride, height)) {
        errno = EFBIG;
        return false;
    }
    const std::int64_t dataBytes = stride * height;

    std::uint8_t bytes[bmp::DesktopHeaderBytes] = {};
    bytes[bmp::SignatureAt] = bmp::Signature[0];
    bytes[bmp::SignatureAt + 1] = bmp::Signature[1];
    putLittleEndian(bytes + bmp::FileSizeAt, static_cast<std::uint32_t>(header + dataBytes), 4);
    putLittleEndian(bytes + bmp::PixelOffsetAt, static_cast<std::uint32_t>(header), 4);
    putLittleEndian(bytes + bmp::InfoSizeAt, static_cast<std::uint32_t>(bmp::InfoHeaderBytes), 4);
    putLittleEndian(bytes + bmp::WidthAt, static_cast<std::uint32_t>(width), 4);
    putLittleEndian(bytes + bmp::HeightAt, static_cast<std::uint32_t>(height), 4);
    putLittleEndian(bytes + bmp::PlanesAt, 1, 2);
    putLittleEndian(bytes + bmp::BitCountAt, 24, 2);
    if (layout == BitmapLayout::Desktop)
        putLittleEndian(bytes + bmp::ImageSizeAt, static_cast<std::uint32_t>(dataBytes), 4);
    if (std::fwrite(bytes, 1, static_cast<std::size_t>(header), out) != static_cast<std::size_t>(header))
        return false;

    const std::size_t pixelBytes = static_cast<std::size_t>(width) * 3;
    const std::size_t padBytes = static_cast<std::size_t>(stride) - pixelBytes;
    const std::uint8_t pad[3] = {0, 0, 0};
    for (int y = 0; y < height; ++y) {
        if (std::fwrite(row(y), 1, pixelBytes, out) != pixelBytes)
            return false;
        if (padBytes > 0 && std::fwrite(pad, 1, padBytes, out) != padBytes)
            return false;
    }
    return true;
}

bool Image::save(const char* fileName, BitmapLayout layout, int* systemError) const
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
    if (!write(file.stream(), layout)) {
        error = errno;
        return false; // the target is left as it was
    }
    if (!file.commit()) {
        error = file.error();
        return false;
    }
    return true;
}
