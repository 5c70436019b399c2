#pragma once
// The BMP header, written down once for every reader and writer.
//
// A BMP file opens with a 14-byte file header, then a 40-byte information
// header; all fields are little-endian. Offsets from the start of the file:
//   0 "BM" | 2 file size | 6 reserved 0 | 10 pixel-data offset
//   14 info size 40 | 18 width | 22 height (positive: rows bottom-up)
//   26 planes 1 | 28 bits per pixel | 30 compression | 34 image size
//   38, 42 resolutions | 46 colours used | 50 colours important
// The colour table (if any) follows at 54, then the pixel rows, each padded
// with zero bytes to a multiple of four.
//
// The two framings of the same 24-bit bitmap data: the console program writes
// the 54-byte header; the desktop program writes 58 bytes (four zero bytes
// before the pixel rows and the image-size field filled in). Readers find the
// rows through the pixel-data offset, so both read back alike.
#include <cstddef>

enum class BitmapLayout {
    Console, // 54-byte header
    Desktop  // 58-byte header
};

namespace bmp {

// The file header.
constexpr std::size_t SignatureAt = 0; // 'B', 'M'
constexpr std::size_t FileSizeAt = 2;
constexpr std::size_t ReservedAt = 6;
constexpr std::size_t PixelOffsetAt = 10;
constexpr std::size_t FileHeaderBytes = 14;

// The information header, counted from the start of the file.
constexpr std::size_t InfoSizeAt = 14;
constexpr std::size_t WidthAt = 18;
constexpr std::size_t HeightAt = 22;
constexpr std::size_t PlanesAt = 26;
constexpr std::size_t BitCountAt = 28;
constexpr std::size_t CompressionAt = 30;
constexpr std::size_t ImageSizeAt = 34;
constexpr std::size_t ColorsUsedAt = 46;
constexpr std::size_t InfoHeaderBytes = 40;

constexpr unsigned char Signature[2] = {'B', 'M'};
constexpr std::size_t ConsoleHeaderBytes = FileHeaderBytes + InfoHeaderBytes; // 54
constexpr std::size_t DesktopHeaderBytes = ConsoleHeaderBytes + 4;            // 58

constexpr std::size_t headerBytes(BitmapLayout layout)
{
    return layout == BitmapLayout::Desktop ? DesktopHeaderBytes : ConsoleHeaderBytes;
}

// Bytes in one stored row of 24-bit pixels: three per pixel, padded to four.
constexpr std::size_t rowBytes24(std::size_t width)
{
    return (3 * width + 3) / 4 * 4;
}

} // namespace bmp
