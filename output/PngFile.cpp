// A PNG file is the signature, the IHDR chunk, text chunks, the IDAT chunks
// that hold one zlib stream of the filtered rows, and IEND; every chunk is
// its length, its type, its data and the CRC-32 of type and data.
//
// Each row is filtered (PNG filter types 0..4: none, sub, up, average,
// Paeth) with the filter whose output has the smallest sum of absolute
// values as signed bytes, the heuristic libpng uses; a row's filter reads
// only its own and the row above, so rows are filtered on any thread. The
// filtered rows are compressed in bands of up to 256 KB (BandedDeflate.h),
// so the file is the same for any number of threads. Example: a 4096-pixel
// RGB row is 12,289 filtered bytes with its filter byte, so a band holds 21
// rows and a 2048-row picture is 98 bands.
#include "PngFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <zlib.h>

#include "BandedDeflate.h"

namespace {

// Filtered bytes a band holds, about: a sixteenth of the picture, between
// 64 KB and 256 KB, so that small pictures hold little.
constexpr std::size_t SmallestBand = 64 * 1024;
constexpr std::size_t LargestBand = 256 * 1024;
constexpr std::size_t ChunkBytes = 32 * 1024; // the data of a full IDAT chunk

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

std::size_t rowBytesOf(const PngPicture& picture)
{
    return static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(bytesPerPixel(picture.kind));
}

int rowsPerBand(std::size_t rowBytes, int height)
{
    const std::size_t picture = (rowBytes + 1) * static_cast<std::size_t>(std::max(height, 0));
    const std::size_t band = std::clamp(picture / 16, SmallestBand, LargestBand);
    return static_cast<int>(std::max<std::size_t>(1, band / (rowBytes + 1)));
}

void putBigEndian(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

bool putChunk(const PngSink& sink, const char type[4], const std::uint8_t* data, std::size_t length)
{
    std::uint8_t head[8];
    putBigEndian(head, static_cast<std::uint32_t>(length));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (length > 0)
        crc = crc32(crc, data, static_cast<uInt>(length));
    std::uint8_t tail[4];
    putBigEndian(tail, static_cast<std::uint32_t>(crc));
    return sink(head, sizeof head) && (length == 0 || sink(data, length)) && sink(tail, sizeof tail);
}

// One thread's rows, in its scratch space: the row above and this one,
// unfiltered, and the five filtered versions of this one.
struct RowScratch {
    std::uint8_t* above;
    std::uint8_t* row;
    std::uint8_t* filtered[5];

    RowScratch(std::uint8_t* scratch, std::size_t rowBytes)
        : above(scratch)
        , row(scratch + rowBytes)
        , filtered{scratch + 2 * rowBytes, scratch + 3 * rowBytes, scratch + 4 * rowBytes, scratch + 5 * rowBytes,
              scratch + 6 * rowBytes}
    {
    }
    static constexpr int Rows = 7;
};

// Fills row r and puts its samples in the file's order (16-bit samples
// big-endian; the rows hold them natively).
void fillFileRow(const PngPicture& picture, int r, std::uint8_t* bytes, std::size_t rowBytes)
{
    picture.fillRow(r, bytes);
    if (picture.kind == PngPicture::Kind::Grey16 && std::endian::native == std::endian::little)
        for (std::size_t i = 0; i + 1 < rowBytes; i += 2)
            std::swap(bytes[i], bytes[i + 1]);
}

// Paeth's predictor without branches, so that the loop below vectorises.
inline int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    const int bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

// A filtered byte's cost: its value as a signed byte, made positive.
inline int cost(std::uint8_t v)
{
    return std::abs(static_cast<int>(static_cast<std::int8_t>(v)));
}

// Writes the filter byte and the filtered row at out; above is all zeros for
// the top row. The first bpp bytes have no byte to their left (a = c = 0).
void putFiltered(const RowScratch& s, std::size_t n, int bpp, std::uint8_t* out)
{
    const std::uint8_t* x = s.row;
    const std::uint8_t* b = s.above;
    std::uint8_t* f1 = s.filtered[1];
    std::uint8_t* f2 = s.filtered[2];
    std::uint8_t* f3 = s.filtered[3];
    std::uint8_t* f4 = s.filtered[4];
    const std::size_t left = std::min(n, static_cast<std::size_t>(bpp));
    long sums[5] = {0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < left; ++i) {
        f1[i] = x[i];
        f2[i] = static_cast<std::uint8_t>(x[i] - b[i]);
        f3[i] = static_cast<std::uint8_t>(x[i] - (b[i] >> 1));
        f4[i] = static_cast<std::uint8_t>(x[i] - b[i]); // Paeth of (0, b, 0) is b
    }
    // One loop a filter: each vectorises on its own.
    for (std::size_t i = left; i < n; ++i)
        f1[i] = static_cast<std::uint8_t>(x[i] - x[i - bpp]);
    for (std::size_t i = left; i < n; ++i)
        f2[i] = static_cast<std::uint8_t>(x[i] - b[i]);
    for (std::size_t i = left; i < n; ++i)
        f3[i] = static_cast<std::uint8_t>(x[i] - ((x[i - bpp] + b[i]) >> 1));
    for (std::size_t i = left; i < n; ++i)
        f4[i] = static_cast<std::uint8_t>(x[i] - paeth(x[i - bpp], b[i], b[i - bpp]));
    for (std::size_t i = 0; i < n; ++i) {
        sums[0] += cost(x[i]);
        sums[1] += cost(f1[i]);
        sums[2] += cost(f2[i]);
        sums[3] += cost(f3[i]);
        sums[4] += cost(f4[i]);
    }
    int best = 0;
    for (int t = 1; t < 5; ++t)
        if (sums[t] < sums[best])
            best = t;
    out[0] = static_cast<std::uint8_t>(best);
    std::memcpy(out + 1, best == 0 ? x : s.filtered[best], n);
}

// The encoded file, handed to sink in order.
bool encode(const PngPicture& picture, int level, int threads, const PngSink& sink, std::string& reason)
{
    if (picture.width < 1 || picture.height < 1) {
        reason = "a PNG picture needs at least one row and one column";
        return false;
    }
    static constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint8_t header[13];
    putBigEndian(header, static_cast<std::uint32_t>(picture.width));
    putBigEndian(header + 4, static_cast<std::uint32_t>(picture.height));
    header[8] = picture.kind == PngPicture::Kind::Grey16 ? 16 : 8; // bit depth
    header[9] = picture.kind == PngPicture::Kind::Rgb8 ? 2 : picture.kind == PngPicture::Kind::Rgba8 ? 6 : 0;
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering
    header[12] = 0; // not interlaced
    if (!sink(Signature, sizeof Signature) || !putChunk(sink, "IHDR", header, sizeof header)) {
        reason = "write failed";
        return false;
    }
    for (const auto& [keyword, text] : picture.texts) {
        std::vector<std::uint8_t> data(keyword.begin(), keyword.end());
        data.push_back(0);
        data.insert(data.end(), text.begin(), text.end());
        if (!putChunk(sink, "tEXt", data.data(), data.size())) {
            reason = "write failed";
            return false;
        }
    }

    const std::size_t rowBytes = rowBytesOf(picture);
    const int bpp = bytesPerPixel(picture.kind);
    const int bandRows = rowsPerBand(rowBytes, picture.height);
    const int bands = (picture.height + bandRows - 1) / bandRows;
    const BandMaker makeBand = [&](int band, std::uint8_t* data, std::uint8_t* scratch) {
        RowScratch s(scratch, rowBytes);
        const int first = band * bandRows;
        const int end = std::min(picture.height, first + bandRows);
        if (first > 0)
            fillFileRow(picture, first - 1, s.above, rowBytes);
        else
            std::memset(s.above, 0, rowBytes);
        std::uint8_t* out = data;
        for (int r = first; r < end; ++r) {
            fillFileRow(picture, r, s.row, rowBytes);
            putFiltered(s, rowBytes, bpp, out);
            out += rowBytes + 1;
            std::swap(s.above, s.row);
        }
        return static_cast<std::size_t>(out - data);
    };
    // The stream goes out in IDAT chunks of ChunkBytes, the last one shorter.
    std::vector<std::uint8_t> chunk;
    chunk.reserve(ChunkBytes);
    bool written = true;
    const StreamSink toChunks = [&](const std::uint8_t* bytes, std::size_t length) {
        while (length > 0) {
            const std::size_t piece = std::min(length, ChunkBytes - chunk.size());
            chunk.insert(chunk.end(), bytes, bytes + piece);
            bytes += piece;
            length -= piece;
            if (chunk.size() == ChunkBytes) {
                if (!putChunk(sink, "IDAT", chunk.data(), chunk.size()))
                    return written = false;
                chunk.clear();
            }
        }
        return true;
    };
    const std::size_t bandBytes = static_cast<std::size_t>(bandRows) * (rowBytes + 1);
    if (!BandedDeflate::compress(
            bands, bandBytes, RowScratch::Rows * rowBytes, level, threads, makeBand, toChunks, reason))
        return false;
    if ((!chunk.empty() && !putChunk(sink, "IDAT", chunk.data(), chunk.size()))
        || !putChunk(sink, "IEND", nullptr, 0)) {
        reason = "write failed";
        return false;
    }
    return written;
}

} // namespace

namespace {

struct BandShape {
    std::size_t rowBytes = 0; // unfiltered, without the filter byte
    std::size_t bandBytes = 0;
    int bands = 0;
};

BandShape bandShapeOf(int width, int height, PngPicture::Kind kind)
{
    PngPicture picture;
    picture.kind = kind;
    picture.width = width;
    BandShape shape;
    shape.rowBytes = rowBytesOf(picture);
    const int rows = rowsPerBand(shape.rowBytes, height);
    shape.bandBytes = static_cast<std::size_t>(rows) * (shape.rowBytes + 1);
    shape.bands = (std::max(height, 0) + rows - 1) / rows;
    return shape;
}

} // namespace

double pngWritingBytes(int width, int height, PngPicture::Kind kind, int threads)
{
    const BandShape shape = bandShapeOf(width, height, kind);
    return BandedDeflate::bytesNeeded(shape.bands, shape.bandBytes, RowScratch::Rows * shape.rowBytes, threads)
        + ChunkBytes;
}

int pngWritingThreads(int width, int height, PngPicture::Kind kind, int threads)
{
    const BandShape shape = bandShapeOf(width, height, kind);
    return BandedDeflate::workers(shape.bands, shape.bandBytes, threads);
}

double pngFileBytesAtMost(int width, int height, PngPicture::Kind kind, double textBytes)
{
    const BandShape shape = bandShapeOf(width, height, kind);
    const double stream = BandedDeflate::streamBytesAtMost(shape.bands, shape.bandBytes);
    // Signature, IHDR and IEND; each chunk's length, type and CRC.
    const double chunks = std::ceil(stream / ChunkBytes) * 12.0;
    return 8.0 + 25.0 + 12.0 + stream + chunks + textBytes;
}

bool encodePng(const PngPicture& picture, int compressionLevel, const PngSink& sink, std::string& reason, int threads)
{
    return encode(picture, compressionLevel, threads, sink, reason);
}

namespace {

// Flushes and closes a file written with fwrite; false with the system's
// reason when either fails.
bool closeWrittenFile(std::FILE* file, std::string& reason)
{
    errno = 0;
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    int systemError = errno;
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    if (!closed && systemError == 0)
        systemError = errno;
    if (flushed && closed)
        return true;
    reason = systemError ? std::strerror(systemError) : "write failed";
    return false;
}

} // namespace

bool writePng(const std::string& path, const PngPicture& picture, std::string& reason, int threads)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    int writeError = 0;
    const PngSink toFile = [&](const std::uint8_t* bytes, std::size_t length) {
        errno = 0;
        if (std::fwrite(bytes, 1, length, file) == length)
            return true;
        writeError = errno != 0 ? errno : EIO;
        return false;
    };
    const bool encoded = encode(picture, PngCompressionLevel, threads, toFile, reason);
    std::string closing;
    const bool closed = closeWrittenFile(file, closing);
    if (!encoded) {
        if (writeError)
            reason = std::strerror(writeError);
        return false;
    }
    if (!closed)
        reason = closing;
    return closed;
}

bool writeFileBytes(const std::string& path, const std::uint8_t* bytes, std::size_t length, std::string& reason)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    errno = 0;
    const bool written = std::fwrite(bytes, 1, length, file) == length;
    const int writeError = errno;
    std::string closing;
    const bool closed = closeWrittenFile(file, closing);
    if (!written) {
        reason = writeError ? std::strerror(writeError) : closed ? "write failed" : closing;
        return false;
    }
    if (!closed)
        reason = closing;
    return closed;
}
