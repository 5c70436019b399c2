/*
 * Reads PNG and 24-bit bitmap files into rows of bytes, top row first, so that tests can compare
 * the pixels of both. PNG files go through libpng, while bitmaps are taken apart by hand at the
 * offsets in BitmapLayout.h. A file that cannot be opened or is not of the expected kind gives
 * contents without rows; for PNG the ok flag tells success, for bitmaps a width of 0 tells
 * failure.
 */
#include "ReadBack.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <png.h>

#include "BitmapLayout.h"

PngContents readPng(const std::string& path)
{
    PngContents contents;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return contents;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, with setjmp then returning nonzero. The
    // pointers and the file were set before this call, so they still hold their values for the
    // clean-up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        contents.ok = false;
        return contents;
    }
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    contents.width = static_cast<int>(png_get_image_width(png, info));
    contents.height = static_cast<int>(png_get_image_height(png, info));
    contents.bitDepth = png_get_bit_depth(png, info);
    contents.colourType = png_get_color_type(png, info);
    contents.channels = png_get_channels(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    // The rows and texts belong to the libpng structures, so they are copied before those are
    // destroyed. A repeated text key keeps its last value.
    png_bytepp rows = png_get_rows(png, info);
    for (int r = 0; r < contents.height; ++r)
        contents.rows.emplace_back(rows[r], rows[r] + rowBytes);
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; ++i)
        contents.texts[texts[i].key] = texts[i].text;
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    contents.ok = true;
    return contents;
}

namespace {

std::uint32_t little32(const std::vector<unsigned char>& bytes, std::size_t at)
{
    // The top byte is cast first because a value of 128 or more shifted by 24 does not fit in an
    // int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

} // namespace

BitmapContents readBitmap(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    BitmapContents contents;
    // The size test comes first so that the header reads stay inside the file. The bit count is a
    // two-byte field, and % 65536 drops the two bytes read after it.
    if (bytes.size() < bmp::ConsoleHeaderBytes || bytes[bmp::SignatureAt] != bmp::Signature[0]
        || bytes[bmp::SignatureAt + 1] != bmp::Signature[1] || little32(bytes, bmp::BitCountAt) % 65536 != 24)
        return contents;
    const std::uint32_t offset = little32(bytes, bmp::PixelOffsetAt);
    const int width = static_cast<int>(little32(bytes, bmp::WidthAt));
    const int height = static_cast<int>(little32(bytes, bmp::HeightAt));
    const std::size_t stride = bmp::rowBytes24(static_cast<std::size_t>(width));
    // A file cut short is refused before any field of the result is set.
    if (bytes.size() < offset + stride * height)
        return contents;
    contents.width = width;
    contents.height = height;
    // Bitmap rows run bottom up, each pixel blue, green, red.
    for (int r = 0; r < height; ++r) {
        // With a height of 3, the top row r = 0 is row 2 in the file.
        const unsigned char* row = bytes.data() + offset + stride * (height - 1 - r);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
        for (int x = 0; x < width; ++x) {
            rgb[3 * x] = row[3 * x + 2];
            rgb[3 * x + 1] = row[3 * x + 1];
            rgb[3 * x + 2] = row[3 * x];
        }
        contents.rows.push_back(rgb);
    }
    return contents;
}
