#pragma once
// Binary data inside a web page's text: base64 (RFC 4648, with padding),
// written out as it is made, and zlib's deflate in front of it for data
// that shrink (the page inflates them with the browser's
// DecompressionStream("deflate"), which reads the zlib format, RFC 1950).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <zlib.h>

class Base64Text {
public:
    // out hears the text in pieces of up to BufferBytes characters.
    explicit Base64Text(std::function<void(std::string_view)> out);
    void add(const std::uint8_t* bytes, std::size_t length);
    // Writes the last group, padded with '=', and what is buffered.
    void finish();

    static constexpr std::size_t BufferBytes = 64 * 1024;

private:
    void flush();
    void putGroup(const std::uint8_t* group3);

    std::function<void(std::string_view)> sink;
    std::uint8_t pending[3] = {};
    int pendingCount = 0;
    std::string buffer;
};

class DeflatedBytes {
public:
    // Throws std::bad_alloc when zlib cannot have its state.
    DeflatedBytes(Base64Text& out, int level);
    ~DeflatedBytes();
    DeflatedBytes(const DeflatedBytes&) = delete;
    DeflatedBytes& operator=(const DeflatedBytes&) = delete;

    void add(const std::uint8_t* bytes, std::size_t length);
    // Ends the zlib stream; the Base64Text is not finished.
    void finish();

    // What the compressor holds: zlib's window and hash tables at the
    // default memory level, and the output buffer.
    static double bytesNeeded();

private:
    void pump(int flush);

    Base64Text& text;
    z_stream stream{};
    std::uint8_t output[16 * 1024];
};
