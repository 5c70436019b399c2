#pragma once
// PNG files: 8-bit RGB or RGBA colour and 16-bit greyscale, rows given top
// row first, with optional text chunks, compressed on every core. The same
// picture gives the same bytes on any number of threads.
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

// zlib's fastest level, for every file: maps of millions of pixels compress
// in a fraction of the default's time, the files only slightly larger.
inline constexpr int PngCompressionLevel = 1;

// Bytes writePng or encodePng holds while it writes a picture of this size
// on `threads` threads (0: every core): the rows and deflate output of the
// bands in flight, each thread's deflate state and rows, and a chunk.
double pngWritingBytes(int width, int height, PngPicture::Kind kind, int threads = 0);
// Threads that encode such a picture, the calling thread included.
int pngWritingThreads(int width, int height, PngPicture::Kind kind, int threads = 0);

// The most bytes the file of a picture of this size can take, its text
// chunks' data (keywords, separators and texts) being textBytes.
double pngFileBytesAtMost(int width, int height, PngPicture::Kind kind, double textBytes);

// Takes the encoded bytes as they come; false stops the encoding.
using PngSink = std::function<bool(const std::uint8_t* bytes, std::size_t length)>;

// Encodes the picture with its text chunks at a zlib level 1..9 into sink on
// up to `threads` threads (0: every core); fillRow is called on any of them.
// False with a reason when the picture is empty, zlib fails or the sink
// refuses.
bool encodePng(
    const PngPicture& picture, int compressionLevel, const PngSink& sink, std::string& reason, int threads = 0);

// Writes the picture at PngCompressionLevel; false with a reason when the
// file cannot be opened or the disk fails.
bool writePng(const std::string& path, const PngPicture& picture, std::string& reason, int threads = 0);

// Writes bytes already encoded as the whole file; false with the system's
// reason when the file cannot be opened or the disk fails.
bool writeFileBytes(const std::string& path, const std::uint8_t* bytes, std::size_t length, std::string& reason);
