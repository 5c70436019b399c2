// Decoding goes through Qt's own BMP reader, fed the complete file that CDib
// would write, so every form CDib accepts (1 to 32 bits, RLE4, RLE8, top-down
// rows) draws the way other programs draw it. The result is converted to
// 32-bit RGB so that drawing never depends on the colour table's length.
//
// Encoding packs a 24-bit bottom-up bitmap (40-byte header, rows padded to 4
// bytes, pixels as blue, green, red) and loads it through the clipboard
// reader, so a picture pasted from another program is held exactly like one
// copied in this program.
#include "DibImage.h"

#include "BitmapLayout.h"
#include "CDib.h"

#include <cstdint>
#include <vector>

QImage dibToImage(const CDib& dib)
{
    const std::vector<std::uint8_t> file = dib.FileImage();
    if (file.empty())
        return {};
    const QImage decoded = QImage::fromData(file.data(), static_cast<int>(file.size()), "BMP");
    return decoded.isNull() ? decoded : decoded.convertToFormat(QImage::Format_RGB32);
}

bool dibFromImage(CDib& dib, const QImage& image)
{
    if (image.isNull() || image.width() > CDib::MaxSide || image.height() > CDib::MaxSide
        || std::int64_t{image.width()} * image.height() > CDib::MaxPixels)
        return false;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const auto width = static_cast<std::size_t>(rgb.width());
    const auto height = static_cast<std::size_t>(rgb.height());
    const std::size_t rowBytes = (24 * width + 31) / 32 * 4;
    const std::size_t offset = CDib::InfoHeaderSize;

    std::vector<std::uint8_t> block(offset + rowBytes * height, 0);
    bmp::putInfoHeader24(block.data(), static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
        static_cast<std::uint32_t>(rowBytes * height));
    for (std::size_t y = 0; y < height; ++y) {
        // Row 0 of the bitmap is the bottom row of the picture.
        const uchar* source = rgb.constScanLine(static_cast<int>(height - 1 - y));
        std::uint8_t* target = block.data() + offset + y * rowBytes;
        for (std::size_t x = 0; x < width; ++x) {
            target[3 * x + 0] = source[3 * x + 2];
            target[3 * x + 1] = source[3 * x + 1];
            target[3 * x + 2] = source[3 * x + 0];
        }
    }
    return dib.FromClipboardBlock(block);
}
