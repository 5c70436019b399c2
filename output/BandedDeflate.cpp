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
//
// zlib takes its state through the stream's allocator: here from the
// thread's part of one large block, in the order deflateInit2 asks (the
// state record, the window, the chain links, the hash heads, the pending
// buffer), so the block's size is the sum of those requests, each rounded
// to 64 bytes.
#include "BandedDeflate.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include <zlib.h>

#include "LargeBlock.h"
#include "RowWorkers.h"

namespace {

constexpr int WindowBits = 15;
constexpr int MemoryLevel = 8;

// deflateInit2's requests at memory level 8 and a 32 KB window: the state
// record (under 6 KB in every zlib of the last decade), the window (twice
// 32 KB), the chain links and the 64 K hash heads (2 bytes each), and the
// pending buffer of 16 K symbols (at most 5 bytes each).
constexpr std::size_t DeflateStateBytes = 8192 + 2 * 32768 + 2 * 32768 + 2 * 65536 + 5 * 16384;

std::size_t roundedUp(std::size_t bytes)
{
    return (bytes + 63) / 64 * 64;
}

// zlib's bound on one band's deflate output, with the flush's empty block.
std::size_t bandOutputAtMost(std::size_t bandBytes)
{
    return static_cast<std::size_t>(compressBound(static_cast<uLong>(bandBytes))) + 16;
}

// Hands out a thread's part of the state block; past its end (a zlib that
// asks for more than counted) it falls back to the heap.
struct StateArena {
    std::uint8_t* next = nullptr;
    std::uint8_t* end = nullptr;
    std::vector<void*> heap;

    static voidpf allocate(voidpf opaque, uInt items, uInt size)
    {
        auto* arena = static_cast<StateArena*>(opaque);
        const std::size_t bytes = roundedUp(static_cast<std::size_t>(items) * size);
        if (arena->next && static_cast<std::size_t>(arena->end - arena->next) >= bytes) {
            void* block = arena->next;
            arena->next += bytes;
            return block;
        }
        void* block = std::calloc(items, size);
        if (block)
            arena->heap.push_back(block);
        return block;
    }
    static void release(voidpf opaque, voidpf address)
    {
        auto* arena = static_cast<StateArena*>(opaque);
        const auto found = std::find(arena->heap.begin(), arena->heap.end(), address);
        if (found != arena->heap.end()) {
            std::free(*found);
            arena->heap.erase(found);
        }
    }
};

// One thread's deflate state, reset for every band.
class Deflater {
public:
    Deflater(int level, std::uint8_t* state)
    {
        arena.next = state;
        arena.end = state + DeflateStateBytes;
        stream.zalloc = StateArena::allocate;
        stream.zfree = StateArena::release;
        stream.opaque = &arena;
        ready = deflateInit2(&stream, level, Z_DEFLATED, -WindowBits, MemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater()
    {
        if (ready)
            deflateEnd(&stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // The deflate output of length bytes at data into out (room for
    // bandOutputAtMost), or 0 on failure.
    std::size_t deflateBand(
        const std::uint8_t* data, std::size_t length, std::uint8_t* out, std::size_t room, bool last)
    {
        if (!ready || deflateReset(&stream) != Z_OK)
            return 0;
        stream.next_in = const_cast<std::uint8_t*>(data);
        stream.avail_in = static_cast<uInt>(length);
        stream.next_out = out;
        stream.avail_out = static_cast<uInt>(room);
        const int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (last ? status != Z_STREAM_END : (status != Z_OK || stream.avail_in != 0 || stream.avail_out == 0))
            return 0;
        return room - stream.avail_out;
    }

private:
    StateArena arena;
    z_stream stream{};
    bool ready = false;
};

std::uint8_t headerFlags(int level)
{
    const int hint = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
    const int flags = hint << 6;
    return static_cast<std::uint8_t>(flags + (31 - (0x78 * 256 + flags) % 31) % 31);
}

struct Layout {
    int workers = 1;
    int inFlight = 0;
    std::size_t slotBytes = 0;   // a band's data and output
    std::size_t workerBytes = 0; // a thread's deflate state and scratch
};

// Data a thread must have to be worth its state and window: zlib's fastest
// level deflates it in some tens of milliseconds, and small pictures, which
// take little time anyway, hold little memory.
constexpr double BytesPerThread = 8.0 * 1024 * 1024;

Layout layoutOf(int bands, std::size_t bandBytes, std::size_t scratchBytes, int threads)
{
    Layout layout;
    const double bytes = static_cast<double>(bands) * static_cast<double>(bandBytes);
    const int worthwhile = std::max(1, static_cast<int>(bytes / BytesPerThread));
    layout.workers = rowThreadCount(std::min(bands, worthwhile), threads);
    // Two bands a thread keep every thread busy while the slowest band of
    // the window finishes; a single thread needs only its own.
    layout.inFlight = std::min(bands, layout.workers > 1 ? 2 * layout.workers : 1);
    layout.slotBytes = roundedUp(bandBytes) + roundedUp(bandOutputAtMost(bandBytes));
    layout.workerBytes = DeflateStateBytes + roundedUp(scratchBytes);
    return layout;
}

struct BandResult {
    std::size_t length = 0; // of the data
    std::size_t output = 0; // deflate output, 0 when it failed
    uLong adler = 1;
};

} // namespace

bool BandedDeflate::compress(int bands, std::size_t bandBytes, std::size_t scratchBytes, int level, int threads,
    const BandMaker& makeBand, const StreamSink& sink, std::string& reason)
{
    const std::uint8_t header[2] = {0x78, headerFlags(level)};
    if (!sink(header, sizeof header)) {
        reason = "write failed";
        return false;
    }
    uLong adler = 1;
    if (bands > 0) {
        const Layout layout = layoutOf(bands, bandBytes, scratchBytes, threads);
        LargeTable<std::uint8_t> window;
        LargeTable<std::uint8_t> workerSpace;
        std::vector<std::unique_ptr<Deflater>> deflaters(static_cast<std::size_t>(layout.workers));
        std::vector<BandResult> results(static_cast<std::size_t>(layout.inFlight));
        try {
            window.resize(static_cast<std::size_t>(layout.inFlight) * layout.slotBytes);
            workerSpace.resize(static_cast<std::size_t>(layout.workers) * layout.workerBytes);
        } catch (const std::bad_alloc&) {
            reason = "out of memory";
            return false;
        }
        const std::size_t room = bandOutputAtMost(bandBytes);
        for (int first = 0; first < bands; first += layout.inFlight) {
            const int count = std::min(layout.inFlight, bands - first);
            forEachRowOnWorkers(
                count, layout.workers,
                [&](int i, int worker) {
                    BandResult& result = results[static_cast<std::size_t>(i)];
                    result = {};
                    std::uint8_t* own = workerSpace.data() + static_cast<std::size_t>(worker) * layout.workerBytes;
                    std::uint8_t* data = window.data() + static_cast<std::size_t>(i) * layout.slotBytes;
                    std::uint8_t* out = data + roundedUp(bandBytes);
                    try {
                        auto& deflater = deflaters[static_cast<std::size_t>(worker)];
                        if (!deflater)
                            deflater = std::make_unique<Deflater>(level, own);
                        result.length = std::min(makeBand(first + i, data, own + DeflateStateBytes), bandBytes);
                        result.output = deflater->deflateBand(data, result.length, out, room, first + i == bands - 1);
                        result.adler = adler32(1, data, static_cast<uInt>(result.length));
                    } catch (const std::exception&) {
                        result.output = 0; // memory for the band maker: counted as the band's failure
                    }
                },
                nullptr, nullptr);
            for (int i = 0; i < count; ++i) {
                const BandResult& result = results[static_cast<std::size_t>(i)];
                if (result.output == 0) {
                    reason = "deflate failed";
                    return false;
                }
                const std::uint8_t* out
                    = window.data() + static_cast<std::size_t>(i) * layout.slotBytes + roundedUp(bandBytes);
                if (!sink(out, result.output)) {
                    reason = "write failed";
                    return false;
                }
                adler = adler32_combine(adler, result.adler, static_cast<z_off_t>(result.length));
            }
        }
    } else {
        // An empty stream still needs its final block: an empty fixed block.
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

int BandedDeflate::workers(int bands, std::size_t bandBytes, int threads)
{
    return layoutOf(bands, bandBytes, 0, threads).workers;
}

double BandedDeflate::bytesNeeded(int bands, std::size_t bandBytes, std::size_t scratchBytes, int threads)
{
    if (bands <= 0)
        return 0.0;
    const Layout layout = layoutOf(bands, bandBytes, scratchBytes, threads);
    return largeBlockBytes(static_cast<double>(layout.inFlight) * static_cast<double>(layout.slotBytes))
        + largeBlockBytes(static_cast<double>(layout.workers) * static_cast<double>(layout.workerBytes));
}

double BandedDeflate::streamBytesAtMost(int bands, std::size_t bandBytes)
{
    return 2.0 + static_cast<double>(bands) * static_cast<double>(bandOutputAtMost(bandBytes)) + 2.0 + 4.0;
}
