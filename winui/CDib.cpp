// Reading and writing device-independent bitmaps.
//
// A BMP file is a 14-byte file header ("BM", file size, two reserved words,
// pixel-data offset), the information block (40-byte header and colour table)
// and the pixel bytes found at the offset. The packed form on the clipboard
// is the same without the file header: the pixel bytes follow the colour
// table directly.
//
// Every field that says where or how much is checked before use:
//   offset        at least 14 + 40 and at most the file's length;
//   header        size 40, width 1..65535, height +-1..65535 (at most 2^28
//                 pixels), one plane, 1/4/8/16/24/32 bits per pixel,
//                 compression none, or RLE8 for 8 bits / RLE4 for 4 bits
//                 with bottom-up rows and a non-zero image size;
//   colour table  at most 2^bits entries (256 above 8 bits), wholly inside
//                 the bytes before the pixel data;
//   pixel bytes   at least row bytes x height (or the RLE image size).
// Example: a 2x1 24-bit file has row bytes ((24 x 2 + 31) / 32) x 4 = 8,
// so with the 54-byte header it must be at least 62 bytes long.
#include "CDib.h"

#include <algorithm>
#include <cstdlib>

#include "BitmapLayout.h"

namespace {

std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Offsets inside the information header (the layout counts from the file's
// start; the information block is kept without the file header).
constexpr std::size_t HeaderSizeAt = bmp::InfoSizeAt - bmp::FileHeaderBytes;
constexpr std::size_t WidthAt = bmp::WidthAt - bmp::FileHeaderBytes;
constexpr std::size_t HeightAt = bmp::HeightAt - bmp::FileHeaderBytes;
constexpr std::size_t PlanesAt = bmp::PlanesAt - bmp::FileHeaderBytes;
constexpr std::size_t BitCountAt = bmp::BitCountAt - bmp::FileHeaderBytes;
constexpr std::size_t CompressionAt = bmp::CompressionAt - bmp::FileHeaderBytes;
constexpr std::size_t ImageSizeAt = bmp::ImageSizeAt - bmp::FileHeaderBytes;
constexpr std::size_t ColorsUsedAt = bmp::ColorsUsedAt - bmp::FileHeaderBytes;

constexpr std::uint32_t Uncompressed = 0;
constexpr std::uint32_t Rle8 = 1;
constexpr std::uint32_t Rle4 = 2;

struct HeaderFacts {
    std::int64_t width = 0;
    std::int64_t rows = 0; // |height|
    int bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t imageSizeField = 0;
    std::size_t numColors = 0;
};

std::size_t numColorsOf(int bitCount, std::uint32_t colorsUsed)
{
    if (colorsUsed != 0)
        return colorsUsed;
    switch (bitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

std::size_t rowBytesOf(std::int64_t width, int bitCount)
{
    return static_cast<std::size_t>((bitCount * width + 31) / 32 * 4);
}

// Checks the 40-byte header; false for anything this program cannot show
// and save faithfully.
bool checkHeader(const std::uint8_t* h, HeaderFacts& facts)
{
    if (le32(h + HeaderSizeAt) != CDib::InfoHeaderSize)
        return false;
    const auto width = static_cast<std::int32_t>(le32(h + WidthAt));
    const auto height = static_cast<std::int32_t>(le32(h + HeightAt));
    facts.width = width;
    facts.rows = std::abs(std::int64_t{height});
    if (facts.width < 1 || facts.width > CDib::MaxSide || facts.rows < 1 || facts.rows > CDib::MaxSide
        || facts.width * facts.rows > CDib::MaxPixels)
        return false;
    if (le16(h + PlanesAt) != 1)
        return false;
    facts.bitCount = le16(h + BitCountAt);
    switch (facts.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return false;
    }
    facts.compression = le32(h + CompressionAt);
    facts.imageSizeField = le32(h + ImageSizeAt);
    if (facts.compression != Uncompressed) {
        const bool rleMatches
            = (facts.compression == Rle8 && facts.bitCount == 8) || (facts.compression == Rle4 && facts.bitCount == 4);
        if (!rleMatches || height < 0 || facts.imageSizeField == 0)
            return false;
    }
    const std::uint32_t colorsUsed = le32(h + ColorsUsedAt);
    const std::uint32_t maxColors = facts.bitCount <= 8 ? 1u << facts.bitCount : 256u;
    if (colorsUsed > maxColors)
        return false;
    facts.numColors = numColorsOf(facts.bitCount, colorsUsed);
    return true;
}

std::size_t imageBytesOf(const HeaderFacts& facts)
{
    return facts.compression == Uncompressed
        ? rowBytesOf(facts.width, facts.bitCount) * static_cast<std::size_t>(facts.rows)
        : facts.imageSizeField;
}

} // namespace

std::size_t CDib::FileBytesNeeded(std::span<const std::uint8_t> head)
{
    if (head.size() < HeadSize || head[bmp::SignatureAt] != bmp::Signature[0]
        || head[bmp::SignatureAt + 1] != bmp::Signature[1])
        return 0;
    const std::uint32_t offset = le32(head.data() + bmp::PixelOffsetAt);
    HeaderFacts facts;
    if (offset < HeadSize || !checkHeader(head.data() + FileHeaderSize, facts))
        return 0;
    if (FileHeaderSize + InfoHeaderSize + facts.numColors * 4 > offset)
        return 0; // the colour table would run into the pixels
    return std::size_t{offset} + imageBytesOf(facts);
}

bool CDib::TooManyPixels(std::span<const std::uint8_t> head)
{
    if (head.size() < HeadSize)
        return false;
    const std::int64_t width = static_cast<std::int32_t>(le32(head.data() + FileHeaderSize + WidthAt));
    const std::int64_t rows
        = std::abs(std::int64_t{static_cast<std::int32_t>(le32(head.data() + FileHeaderSize + HeightAt))});
    return width > MaxSide || rows > MaxSide || width * rows > MaxPixels;
}

void CDib::Free()
{
    info.clear();
    info.shrink_to_fit();
    bits.clear();
    bits.shrink_to_fit();
    palette.clear();
}

bool CDib::Load(std::span<const std::uint8_t> infoArea, std::span<const std::uint8_t> pixelArea)
{
    HeaderFacts facts;
    if (infoArea.size() < InfoHeaderSize || !checkHeader(infoArea.data(), facts))
        return false;
    const std::size_t infoBytes = InfoHeaderSize + facts.numColors * 4;
    if (infoBytes > infoArea.size())
        return false;
    const std::size_t imageBytes = imageBytesOf(facts);
    if (imageBytes > pixelArea.size())
        return false;
    info.assign(infoArea.begin(), infoArea.begin() + static_cast<std::ptrdiff_t>(infoBytes));
    bits.assign(pixelArea.begin(), pixelArea.begin() + static_cast<std::ptrdiff_t>(imageBytes));
    BuildPalette();
    return true;
}

std::size_t CDib::Read(std::span<const std::uint8_t> file)
{
    Free();
    if (file.size() < FileHeaderSize || file[bmp::SignatureAt] != bmp::Signature[0]
        || file[bmp::SignatureAt + 1] != bmp::Signature[1])
        return 0;
    const std::uint32_t offset = le32(file.data() + bmp::PixelOffsetAt);
    if (offset < FileHeaderSize + InfoHeaderSize || offset > file.size())
        return 0;
    if (!Load(file.subspan(FileHeaderSize, offset - FileHeaderSize), file.subspan(offset))) {
        Free();
        return 0;
    }
    return file.size();
}

bool CDib::FromClipboardBlock(std::span<const std::uint8_t> block)
{
    HeaderFacts facts;
    if (block.size() < InfoHeaderSize || !checkHeader(block.data(), facts))
        return false;
    const std::size_t infoBytes = InfoHeaderSize + facts.numColors * 4;
    if (infoBytes > block.size())
        return false;
    CDib loaded;
    if (!loaded.Load(block.first(infoBytes), block.subspan(infoBytes)))
        return false;
    *this = std::move(loaded);
    return true;
}

int CDib::Width() const
{
    return HasBitmap() ? static_cast<std::int32_t>(le32(info.data() + WidthAt)) : 0;
}

int CDib::Height() const
{
    return HasBitmap() ? static_cast<std::int32_t>(le32(info.data() + HeightAt)) : 0;
}

int CDib::BitCount() const
{
    return HasBitmap() ? le16(info.data() + BitCountAt) : 0;
}

std::uint32_t CDib::Compression() const
{
    return HasBitmap() ? le32(info.data() + CompressionAt) : 0;
}

unsigned CDib::NumColors() const
{
    if (!HasBitmap())
        return 0;
    return static_cast<unsigned>(numColorsOf(BitCount(), le32(info.data() + ColorsUsedAt)));
}

std::size_t CDib::RowBytes() const
{
    return rowBytesOf(Width(), BitCount());
}

std::size_t CDib::ImageSize() const
{
    return bits.size(); // Load keeps exactly the bytes of the picture
}

void CDib::BuildPalette()
{
    palette.clear();
    const unsigned count = NumColors();
    palette.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        const std::uint8_t* entry = info.data() + InfoHeaderSize + 4 * std::size_t{i};
        palette.push_back({entry[2], entry[1], entry[0], 0});
    }
}

std::vector<std::uint8_t> CDib::FileImage() const
{
    std::vector<std::uint8_t> file;
    if (!HasBitmap())
        return file;
    const std::size_t infoBytes = InfoHeaderSize + PaletteSize();
    file.resize(FileHeaderSize);
    file.reserve(FileHeaderSize + infoBytes + bits.size());
    bmp::putFileHeader(file.data(), static_cast<std::uint32_t>(FileHeaderSize + infoBytes + bits.size()),
        static_cast<std::uint32_t>(FileHeaderSize + infoBytes));
    file.insert(file.end(), info.begin(), info.begin() + static_cast<std::ptrdiff_t>(infoBytes));
    file.insert(file.end(), bits.begin(), bits.end());
    return file;
}

std::vector<std::uint8_t> CDib::Save()
{
    if (HasBitmap() && Compression() == Uncompressed)
        bmp::putLittleEndian(info.data() + ImageSizeAt, static_cast<std::uint32_t>(bits.size()), 4);
    return FileImage();
}

std::vector<std::uint8_t> CDib::ToClipboardBlock() const
{
    std::vector<std::uint8_t> block;
    if (!HasBitmap())
        return block;
    block.reserve(info.size() + bits.size());
    block.insert(block.end(), info.begin(), info.end());
    block.insert(block.end(), bits.begin(), bits.end());
    return block;
}
