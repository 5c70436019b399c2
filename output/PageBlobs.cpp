/*
 * Turns bytes into base64 text, with zlib compression as an optional stage in front. Bytes given
 * to DeflatedBytes go through pump, which deflates into a fixed array and hands every filling to
 * the Base64Text it refers to; that one regroups them in threes and passes buffered text to its
 * sink. DeflatedBytes only borrows the Base64Text, which has to outlive its use. Call
 * DeflatedBytes::finish before Base64Text::finish, or the end of the zlib stream would follow the
 * padding.
 */
#include "PageBlobs.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

Base64Text::Base64Text(std::function<void(std::string_view)> out)
    : sink(std::move(out))
{
    buffer.reserve(BufferBytes);
}

void Base64Text::add(const std::uint8_t* bytes, std::size_t length)
{
    // The group left over from the last call first, then whole groups
    // straight from the input, a buffer's worth at a time.
    while (length > 0 && pendingCount > 0) {
        pending[pendingCount++] = *bytes++;
        --length;
        if (pendingCount == 3) {
            putGroup(pending);
            pendingCount = 0;
        }
    }
    // Here either the input is used up or pending is empty, so these groups start on a group
    // boundary; at most two bytes are left for the last loop.
    while (length >= 3) {
        // An empty buffer has room for 65536 / 4 = 16384 groups, which is 49,152 input bytes.
        const std::size_t room = (BufferBytes - buffer.size()) / 4;
        if (room == 0) {
            flush();
            continue;
        }
        const std::size_t groups = std::min(room, length / 3);
        const std::size_t start = buffer.size();
        buffer.resize(start + 4 * groups);
        char* out = buffer.data() + start;
        for (std::size_t g = 0; g < groups; ++g, bytes += 3, out += 4) {
            // Example: 77, 97, 110 ("Man") split into the 6-bit values 19, 22, 5, 46, giving
            // "TWFu".
            const std::uint32_t group = (std::uint32_t{bytes[0]} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[2];
            out[0] = Alphabet[(group >> 18) & 63];
            out[1] = Alphabet[(group >> 12) & 63];
            out[2] = Alphabet[(group >> 6) & 63];
            out[3] = Alphabet[group & 63];
        }
        length -= 3 * groups;
    }
    for (; length > 0; --length)
        pending[pendingCount++] = *bytes++;
}

void Base64Text::putGroup(const std::uint8_t* group3)
{
    if (buffer.size() + 4 > BufferBytes)
        flush();
    const std::uint32_t group = (std::uint32_t{group3[0]} << 16) | (std::uint32_t{group3[1]} << 8) | group3[2];
    buffer += Alphabet[(group >> 18) & 63];
    buffer += Alphabet[(group >> 12) & 63];
    buffer += Alphabet[(group >> 6) & 63];
    buffer += Alphabet[group & 63];
}

void Base64Text::finish()
{
    if (pendingCount > 0) {
        // Missing bytes count as zero bits: a lone 77 gives 19 and 16, so "TQ==".
        const std::uint32_t group
            = (std::uint32_t{pending[0]} << 16) | (pendingCount > 1 ? std::uint32_t{pending[1]} << 8 : 0u);
        buffer += Alphabet[(group >> 18) & 63];
        buffer += Alphabet[(group >> 12) & 63];
        buffer += pendingCount > 1 ? Alphabet[(group >> 6) & 63] : '=';
        buffer += '=';
        pendingCount = 0;
    }
    flush();
}

void Base64Text::flush()
{
    // The sink gets a view of the buffer, which is cleared right after, so it must use or copy the
    // text before it returns.
    if (!buffer.empty())
        sink(buffer);
    buffer.clear();
}

DeflatedBytes::DeflatedBytes(Base64Text& out, int level)
    : text(out)
{
    if (deflateInit(&stream, level) != Z_OK)
        throw std::bad_alloc();
}

DeflatedBytes::~DeflatedBytes()
{
    deflateEnd(&stream);
}

void DeflatedBytes::add(const std::uint8_t* bytes, std::size_t length)
{
    // zlib counts in 32 bits: long inputs go in pieces.
    while (length > 0) {
        const std::size_t piece = length < (1u << 30) ? length : (1u << 30);
        stream.next_in = const_cast<std::uint8_t*>(bytes);
        stream.avail_in = static_cast<uInt>(piece);
        pump(Z_NO_FLUSH);
        bytes += piece;
        length -= piece;
    }
}

void DeflatedBytes::finish()
{
    stream.next_in = nullptr;
    stream.avail_in = 0;
    pump(Z_FINISH);
}

void DeflatedBytes::pump(int flush)
{
    int status = Z_OK;
    do {
        stream.next_out = output;
        stream.avail_out = sizeof output;
        status = deflate(&stream, flush);
        // Z_BUF_ERROR is no failure: it comes when the last round filled the output exactly and
        // nothing was left for this one.
        if (status == Z_STREAM_ERROR)
            throw std::runtime_error("deflate failed");
        text.add(output, sizeof output - stream.avail_out);
    } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
}

double DeflatedBytes::bytesNeeded()
{
    // deflateInit's defaults: a 32 KB window (twice, as bytes), 64 K hash
    // heads and the window's chain links (2 bytes each), and the pending
    // buffer of 16 K symbols (4 bytes each).
    constexpr double State = 2.0 * 32768 + 2.0 * 65536 + 2.0 * 32768 + 4.0 * 16384;
    return State + sizeof(DeflatedBytes);
}
