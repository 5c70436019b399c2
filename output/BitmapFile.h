#pragma once
// The one bitmap encoder: every 24-bit BMP the programs write (the console's
// and geoweave's files, the desktop's files and the pictures it opens from
// memory) is these bytes. The header is laid out in BitmapLayout.h.
#include <cstdint>
#include <cstdio>
#include <functional>

#include "BitmapLayout.h"
#include "Image.h"

// Takes the next bytes of the file; false stops the encoding.
using BitmapSink = std::function<bool(const std::uint8_t* bytes, std::size_t count)>;

// Bytes of the whole file, or 0 when the picture does not fit the header's
// 32-bit size fields.
std::uint64_t bitmapFileBytes(const Image& image, BitmapLayout layout);

// Hands the header, then the rows bottom-up, each padded with zero bytes to
// a multiple of four, to sink. False when the picture has no storage or is
// too large for the format (errno EFBIG), or when sink refuses.
bool encodeBitmap(const Image& image, BitmapLayout layout, const BitmapSink& sink);

// Image::save and Image::write (Image.h) are defined here, beside the
// encoder they use.
