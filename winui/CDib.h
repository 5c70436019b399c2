#pragma once
// A device-independent bitmap held in memory, read from and written to the
// Windows BMP file layout, and packed for the clipboard.
//
// The bitmap is kept as two blocks, exactly as they are stored:
//   info: the 40-byte information header (size, width, height, planes, bit
//         count, compression, image size, resolutions, colours used, colours
//         important), then the colour table, 4 bytes per entry (blue, green,
//         red, reserved);
//   bits: the pixel rows, bottom-up, each padded to 4 bytes, or the
//         run-length encoded stream as stored (compression 1 or 2).
//
// Nothing in a file is trusted: the pixel-data offset, the colour count and
// the sizes are checked against the bytes that are really there before any of
// them is used, so a short or hostile file is refused without reading or
// writing outside a buffer. This class is plain C++ on purpose: the fuzz
// target builds it without Qt.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "BitmapLayout.h"

struct DibPaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t flags = 0;
};

class CDib {
public:
    static constexpr std::size_t FileHeaderSize = bmp::FileHeaderBytes;
    static constexpr std::size_t InfoHeaderSize = bmp::InfoHeaderBytes;
    // Largest bitmap accepted: 65535 pixels a side and 2^28 (268 million)
    // pixels in all, 1 GB once decoded for drawing (a 3072-wide map's
    // composite is 6144 x 4608, 28 million pixels). A run-length encoded
    // file of a few kilobytes can ask for that much, so the limit is checked
    // on the header, before any pixel is decoded.
    static constexpr std::int64_t MaxSide = 65535;
    static constexpr std::int64_t MaxPixels = std::int64_t{1} << 28;

    // Bytes a file needs to hold the bitmap its first HeadSize bytes describe
    // (file header, information header): the pixel-data offset plus the
    // image bytes. 0 when those headers are refused, so a reader never reads
    // more than the header asks for, nor a bitmap it would refuse.
    static constexpr std::size_t HeadSize = FileHeaderSize + InfoHeaderSize;
    static std::size_t FileBytesNeeded(std::span<const std::uint8_t> head);
    // True when the headers describe a bitmap of more than MaxPixels pixels
    // (or a side over MaxSide), which is refused before anything is decoded.
    static bool TooManyPixels(std::span<const std::uint8_t> head);

    // Reads a complete BMP file. Returns the number of bytes read, or 0 when
    // the file is not a complete bitmap; then the object holds no bitmap.
    std::size_t Read(std::span<const std::uint8_t> file);

    // The complete file in the layout this class writes: file header,
    // information header, colour table, image bytes. For an uncompressed
    // bitmap the image size (row bytes x height) is stored into the header
    // first. Empty when there is no bitmap.
    std::vector<std::uint8_t> Save();

    // The same bytes as Save() without updating the header.
    std::vector<std::uint8_t> FileImage() const;

    // The packed bitmap: information header and colour table, then the image
    // bytes. Empty when there is no bitmap.
    std::vector<std::uint8_t> ToClipboardBlock() const;

    // Reads a packed bitmap. On failure the current bitmap is kept and false
    // is returned.
    bool FromClipboardBlock(std::span<const std::uint8_t> block);

    void Free();
    bool HasBitmap() const { return info.size() >= InfoHeaderSize; }

    int Width() const;  // pixels, 0 without a bitmap
    int Height() const; // pixels as stored: negative for top-down rows, 0 without a bitmap
    int BitCount() const;
    std::uint32_t Compression() const; // 0 none, 1 RLE8, 2 RLE4
    unsigned NumColors() const;        // entries in the colour table
    std::size_t PaletteSize() const { return std::size_t{NumColors()} * 4; }
    std::size_t RowBytes() const;  // stored bytes per uncompressed row
    std::size_t ImageSize() const; // bytes of bits that make the picture

    const std::vector<std::uint8_t>& Info() const { return info; }
    const std::vector<std::uint8_t>& Bits() const { return bits; }
    // One entry per colour-table entry; empty when there is no colour table.
    const std::vector<DibPaletteEntry>& Palette() const { return palette; }

private:
    bool Load(std::span<const std::uint8_t> infoArea, std::span<const std::uint8_t> pixelArea);
    void BuildPalette();

    std::vector<std::uint8_t> info;
    std::vector<std::uint8_t> bits;
    std::vector<DibPaletteEntry> palette;
};
