#pragma once
// The BMP header, written down once for every reader and writer, and the
// one writer of it.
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
#include <cstdint>

#include "Image.h" // BitmapLayout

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

// The header's writer: every header the programs write goes through these.

inline void putLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The 14-byte file header at `at`.
inline void putFileHeader(std::uint8_t* at, std::uint32_t fileBytes, std::uint32_t pixelOffset)
{
    at[SignatureAt] = Signature[0];
    at[SignatureAt + 1] = Signature[1];
    putLittleEndian(at + FileSizeAt, fileBytes, 4);
    putLittleEndian(at + ReservedAt, 0, 4);
    putLittleEndian(at + PixelOffsetAt, pixelOffset, 4);
}

// The 40-byte information header of an uncompressed 24-bit picture at `at`
// (which is where the file header ends, or the start of a packed bitmap):
// rows bottom-up, no colour table, imageBytes in the image-size field.
inline void putInfoHeader24(std::uint8_t* at, std::int32_t width, std::int32_t height, std::uint32_t imageBytes)
{
    // The offsets above count from the file's start.
    constexpr std::size_t From = FileHeaderBytes;
    for (std::size_t i = 0; i < InfoHeaderBytes; ++i)
        at[i] = 0;
    putLittleEndian(at + (InfoSizeAt - From), static_cast<std::uint32_t>(InfoHeaderBytes), 4);
    putLittleEndian(at + (WidthAt - From), static_cast<std::uint32_t>(width), 4);
    putLittleEndian(at + (HeightAt - From), static_cast<std::uint32_t>(height), 4);
    putLittleEndian(at + (PlanesAt - From), 1, 2);
    putLittleEndian(at + (BitCountAt - From), 24, 2);
    putLittleEndian(at + (ImageSizeAt - From), imageBytes, 4);
}

// The whole header of a 24-bit picture's file in the given layout at `at`
// (room for DesktopHeaderBytes); returns its size. The console layout
// leaves the image size 0, the desktop layout fills it in and adds four
// zero bytes before the rows. The caller has checked that the file's size
// fits 32 bits.
inline std::size_t put24BitHeader(std::uint8_t* at, std::int32_t width, std::int32_t height, BitmapLayout layout)
{
    const std::size_t header = headerBytes(layout);
    const auto imageBytes = static_cast<std::uint32_t>(rowBytes24(static_cast<std::size_t>(width > 0 ? width : 0))
        * static_cast<std::size_t>(height > 0 ? height : 0));
    putFileHeader(at, static_cast<std::uint32_t>(header + imageBytes), static_cast<std::uint32_t>(header));
    putInfoHeader24(at + FileHeaderBytes, width, height, layout == BitmapLayout::Desktop ? imageBytes : 0);
    for (std::size_t i = ConsoleHeaderBytes; i < header; ++i)
        at[i] = 0;
    return header;
}

} // namespace bmp
