// libpng reports errors by longjmp back into the function that called
// setjmp. Everything with a destructor is made before setjmp, and nothing
// that changes after it is read again once an error has jumped back, so no
// C++ object is skipped or read stale.
#include "PngFile.h"

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

namespace {

int bytesPerPixel(PngPicture::Kind kind)
{
    switch (kind) {
    case PngPicture::Kind::Rgb8:
        return 3;
    case PngPicture::Kind::Rgba8:
        return 4;
    case PngPicture::Kind::Grey16:
        return 2;
    }
    return 3;
}

struct ErrorText {
    char text[200] = "";
    std::FILE* file = nullptr;
    const PngSink* sink = nullptr; // takes the bytes instead of file when set
    int systemError = 0;           // errno of the write that failed, 0 when none did
};

void onError(png_structp png, png_const_charp message)
{
    auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) { }

// libpng's own writer says only "Write Error"; this one keeps the system's
// reason ("No space left on device") for the message.
void writeData(png_structp png, png_bytep data, png_size_t length)
{
    auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
    if (error->sink) {
        if (!(*error->sink)(data, length))
            png_error(png, "Write Error");
        return;
    }
    errno = 0;
    if (std::fwrite(data, 1, length, error->file) != length) {
        error->systemError = errno != 0 ? errno : EIO;
        png_error(png, "Write Error");
    }
}

void flushData(png_structp png)
{
    auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
    if (error->sink)
        return;
    errno = 0;
    if (std::fflush(error->file) != 0) {
        error->systemError = errno != 0 ? errno : EIO;
        png_error(png, "Write Error");
    }
}

// The libpng part; true when every row went out.
bool encode(const PngPicture& picture, std::vector<std::uint8_t>& row, std::vector<png_text>& texts, ErrorText& error,
    int compressionLevel = 1)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onError, onWarning);
    if (!png) {
        std::snprintf(error.text, sizeof error.text, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &error, writeData, flushData);
    // The fastest deflate level: maps of millions of pixels compress in a
    // fraction of the default's time, the files only slightly larger.
    png_set_compression_level(png, compressionLevel);
    const int colourType = picture.kind == PngPicture::Kind::Rgb8 ? PNG_COLOR_TYPE_RGB
        : picture.kind == PngPicture::Kind::Rgba8                 ? PNG_COLOR_TYPE_RGB_ALPHA
                                                                  : PNG_COLOR_TYPE_GRAY;
    const int bitDepth = picture.kind == PngPicture::Kind::Grey16 ? 16 : 8;
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), bitDepth,
        colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!texts.empty())
        png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
    png_write_info(png, info);
    // PNG stores 16-bit samples big-endian; the rows hold them natively.
    if (bitDepth == 16 && std::endian::native == std::endian::little)
        png_set_swap(png);
    for (int r = 0; r < picture.height; ++r) {
        picture.fillRow(r, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

double pngWritingBytes(int width, PngPicture::Kind kind)
{
    constexpr double DeflateState = (1 << 17) + (1 << 17) + 6 * 1024; // window, hash chains, pending literals
    constexpr double OutputBuffer = PNG_ZBUF_SIZE;
    const double row = static_cast<double>(width) * bytesPerPixel(kind) + 1.0;
    return DeflateState + OutputBuffer + 3.0 * row;
}

bool writePng(const std::string& path, const PngPicture& picture, std::string& reason)
{
    std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) * bytesPerPixel(picture.kind));
    std::vector<png_text> texts(picture.texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i] = {};
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[i].key = const_cast<char*>(picture.texts[i].first.c_str());
        texts[i].text = const_cast<char*>(picture.texts[i].second.c_str());
        texts[i].text_length = picture.texts[i].second.size();
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    ErrorText error;
    error.file = file;
    const bool encoded = encode(picture, row, texts, error);
    errno = 0;
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    int systemError = errno;
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    if (!closed && systemError == 0)
        systemError = errno;
    if (!encoded) {
        reason = error.systemError ? std::strerror(error.systemError)
            : error.text[0]        ? error.text
                                   : "PNG encoding failed";
        return false;
    }
    if (!flushed || !closed) {
        reason = systemError ? std::strerror(systemError) : "write failed";
        return false;
    }
    return true;
}

bool encodePng(const PngPicture& picture, int compressionLevel, const PngSink& sink, std::string& reason)
{
    std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) * bytesPerPixel(picture.kind));
    std::vector<png_text> texts;
    ErrorText error;
    error.sink = &sink;
    if (!encode(picture, row, texts, error, compressionLevel)) {
        reason = error.text[0] ? error.text : "PNG encoding failed";
        return false;
    }
    return true;
}
