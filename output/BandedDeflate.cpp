// Joining separately deflated bands. A raw deflate stream that ends with a
// sync flush stops on a byte boundary after an empty stored block
// (00 00 FF FF) with no final block, so the next band's blocks can follow
// directly; only the last band finishes the stream. Each band starts with a
// fresh window: it costs a little size (the first matches of a band cannot
// reach back into the one before) and buys independence.
//
// The zlib header names deflate with a 32 KB window (CMF 0x78); FLG is
// chosen so that CMF * 256 + FLG is a multiple of 31, with the level's
// hint: 0x78 0x01 for level 1, 0x78 0x5E for 2..5, 0x78 0x9C for 6, 0x78 0xDA
// for 7..9, as zlib itself writes them.
#include "BandedDeflate.h"

#include <algorithm>
#include <exception>
#include <memory>

#include <zlib.h>

#include "RowWorkers.h"

namespace {

struct Band {
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> output;
    uLong adler = 1;
    bool failed = false;
};

// One thread's deflate state, reset for every band.
class Deflater {
public:
    explicit Deflater(int level)
    {
        ready = deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater()
    {
        if (ready)
            deflateEnd(&stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool deflateBand(Band& band, bool last)
    {
        if (!ready || deflateReset(&stream) != Z_OK)
            return false;
        // A band's worst case is its data and a few bytes a stored block, and
        // the flush's empty block.
        const std::size_t bound = deflateBound(&stream, static_cast<uLong>(band.data.size())) + 16;
        band.output.resize(bound);
        stream.next_in = band.data.data();
        stream.avail_in = static_cast<uInt>(band.data.size());
        stream.next_out = band.output.data();
        stream.avail_out = static_cast<uInt>(bound);
        const int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (last ? status != Z_STREAM_END : (status != Z_OK || stream.avail_in != 0))
            return false;
        band.output.resize(bound - stream.avail_out);
        band.adler = adler32(1, band.data.data(), static_cast<uInt>(band.data.size()));
        return true;
    }

private:
    z_stream stream{};
    bool ready = false;
};

std::uint8_t headerFlags(int level)
{
    const int hint = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
    const int flags = hint << 6;
    return static_cast<std::uint8_t>(flags + (31 - (0x78 * 256 + flags) % 31) % 31);
}

} // namespace

bool BandedDeflate::compress(
    int bands, int level, int threads, const BandMaker& makeBand, const StreamSink& sink, std::string& reason)
{
    const std::uint8_t header[2] = {0x78, headerFlags(level)};
    if (!sink(header, sizeof header)) {
        reason = "write failed";
        return false;
    }
    const int workers = workersFor(bands, threads);
    std::vector<std::unique_ptr<Deflater>> deflaters(static_cast<std::size_t>(workers));
    const int inFlight = std::min(bands, 2 * workers);
    std::vector<Band> window(static_cast<std::size_t>(inFlight));
    uLong adler = 1;
    for (int first = 0; first < bands; first += inFlight) {
        const int count = std::min(inFlight, bands - first);
        forEachRowOnWorkers(
            count, workers,
            [&](int i, int worker) {
                Band& band = window[static_cast<std::size_t>(i)];
                band.failed = true;
                try {
                    auto& deflater = deflaters[static_cast<std::size_t>(worker)];
                    if (!deflater)
                        deflater = std::make_unique<Deflater>(level);
                    band.data.clear();
                    makeBand(first + i, worker, band.data);
                    band.failed = !deflater->deflateBand(band, first + i == bands - 1);
                } catch (const std::exception&) {
                    // Memory for the band: counted as zlib's failure below.
                }
            },
            nullptr, nullptr);
        for (int i = 0; i < count; ++i) {
            const Band& band = window[static_cast<std::size_t>(i)];
            if (band.failed) {
                reason = "deflate failed";
                return false;
            }
            if (!sink(band.output.data(), band.output.size())) {
                reason = "write failed";
                return false;
            }
            adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.data.size()));
        }
    }
    if (bands == 0) {
        // An empty stream still needs its final block.
        static constexpr std::uint8_t Empty[] = {0x03, 0x00};
        if (!sink(Empty, sizeof Empty)) {
            reason = "write failed";
            return false;
        }
    }
    const std::uint8_t trailer[4] = {static_cast<std::uint8_t>(adler >> 24), static_cast<std::uint8_t>(adler >> 16),
        static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)};
    if (!sink(trailer, sizeof trailer)) {
        reason = "write failed";
        return false;
    }
    return true;
}

int BandedDeflate::workersFor(int bands, int threads)
{
    return rowThreadCount(bands, threads);
}

namespace {

// zlib's bound on one band's deflate output, with the flush's empty block.
double bandBytesAtMost(double bandBytes)
{
    return static_cast<double>(compressBound(static_cast<uLong>(bandBytes))) + 16.0;
}

} // namespace

double BandedDeflate::bytesNeeded(int bands, double bandBytes, int threads)
{
    // deflateInit2's state at memory level 8: the 32 KB window twice, the
    // chain links and 64 K hash heads (2 bytes each), and 16 K pending
    // symbols (4 bytes each).
    constexpr double DeflateState = 2.0 * 32768 + 2.0 * 32768 + 2.0 * 65536 + 4.0 * 16384;
    const int workers = workersFor(bands, threads);
    const int inFlight = std::min(bands, 2 * workers);
    return inFlight * (bandBytes + bandBytesAtMost(bandBytes)) + workers * DeflateState;
}

double BandedDeflate::streamBytesAtMost(int bands, double bandBytes)
{
    return 2.0 + bands * bandBytesAtMost(bandBytes) + 2.0 + 4.0;
}
