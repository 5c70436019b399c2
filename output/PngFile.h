#pragma once
// PNG files through libpng: 8-bit RGB or RGBA colour and 16-bit greyscale,
// rows given top row first, with optional text chunks.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct PngPicture {
    enum class Kind {
        Rgb8,  // 3 bytes a pixel: red, green, blue
        Rgba8, // 4 bytes a pixel: red, green, blue, alpha (0 = transparent)
        Grey16 // 2 bytes a pixel: the sample in native byte order (a uint16_t)
    };
    Kind kind = Kind::Rgb8;
    int width = 0;  // >= 1
    int height = 0; // >= 1
    // Fills the bytes of row r, r = 0 the top row as a viewer shows it.
    std::function<void(int r, std::uint8_t* bytes)> fillRow;
    std::vector<std::pair<std::string, std::string>> texts; // tEXt chunks (keyword, Latin-1 text)
};

// Bytes writePng holds while it writes a picture of this width: the
// deflate stream's state (a 32 KB window at the default memory level), its
// output buffer and a few rows (the caller's row, and libpng's current and
// previous rows for the filters).
double pngWritingBytes(int width, PngPicture::Kind kind);

// Takes the encoded bytes as they come; false stops the encoding.
using PngSink = std::function<bool(const std::uint8_t* bytes, std::size_t length)>;

// Encodes the picture (its text chunks left out) at a zlib level 0..9 into
// sink; false with a reason when libpng fails or the sink refuses.
bool encodePng(const PngPicture& picture, int compressionLevel, const PngSink& sink, std::string& reason);

// Writes the picture; false with a reason when the file cannot be opened or
// libpng or the disk fails.
bool writePng(const std::string& path, const PngPicture& picture, std::string& reason);
