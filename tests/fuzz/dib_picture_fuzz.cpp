// Fuzz target for the desktop program's decoding of bitmaps into pictures
// (DibImage.h): every bitmap CDib accepts, run-length encoded ones included,
// goes through Qt's BMP reader exactly as File Open does before drawing. The
// decoder must neither crash nor read outside its input, and a picture it
// gives has the bitmap's own size. What CDib refuses is never decoded.
#include "CDib.h"
#include "DibImage.h"

#include <QImage>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CDib dib;
    if (dib.Read(std::span<const std::uint8_t>(data, size)) == 0)
        return 0;
    require(std::int64_t{dib.Width()} * std::abs(dib.Height()) <= CDib::MaxPixels);
    const QImage picture = dibToImage(dib);
    // Qt may refuse a bitmap CDib takes (the window then stays empty), but a
    // picture it gives is the bitmap's size, ready to draw.
    if (!picture.isNull()) {
        require(picture.width() == dib.Width() && picture.height() == std::abs(dib.Height()));
        require(picture.format() == QImage::Format_RGB32);
    }
    return 0;
}
