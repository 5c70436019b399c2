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

// Writes the picture as a bitmap file, whole or not at all: the file
// replaces an existing one only once it is completely written. False, with
// any existing file left as it was, when the file cannot be created, the
// name is a folder or another file that is not a regular one, any write
// fails, the data cannot be flushed and closed, the picture has no storage,
// or it is too large for the format's 32-bit size fields. systemError (when
// given) receives the errno of the failure, -1 for a name that is not a
// regular file, or 0 when there is none to give.
bool saveBitmap(
    const Image& image, const char* fileName, BitmapLayout layout = BitmapLayout::Console, int* systemError = nullptr);

// Writes the file to an open stream. Writes nothing and returns false when
// the stream has already failed or the picture has no storage.
bool writeBitmap(const Image& image, std::FILE* out, BitmapLayout layout = BitmapLayout::Console);
