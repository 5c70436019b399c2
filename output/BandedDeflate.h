#pragma once
// One zlib stream (RFC 1950) compressed on every core: the data is cut into
// bands, each band is deflated on its own (no window shared with the band
// before) and ends on a byte boundary with a sync flush (an empty stored
// block), the last with the final block; the bands' deflate output, joined
// in order between the two-byte header and the Adler-32 of the whole data,
// is one valid stream (as pigz makes them). The Adler-32 is combined from
// the bands' own (zlib's adler32_combine), so no thread reads all the data.
//
// The bands are fixed by the caller, never by the thread count, so the
// stream has the same bytes on any number of threads. They are compressed a
// window of two bands a thread at a time and handed on in order, so the
// memory held is a window's data and output, whatever the size of the whole.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Appends the bytes of band b to data; called on any thread, so it must
// read only what no thread changes. worker (below the thread count) tells
// the threads apart, for callers that keep scratch space per thread.
using BandMaker = std::function<void(int band, int worker, std::vector<std::uint8_t>& data)>;

// Takes the stream's bytes in order; false stops the compression.
using StreamSink = std::function<bool(const std::uint8_t* bytes, std::size_t length)>;

class BandedDeflate {
public:
    // Compresses bands 0..bands-1 at a zlib level 1..9 on up to `threads`
    // threads (0: every core) into sink. False with a reason when zlib
    // cannot have its state or the sink refuses.
    static bool compress(int bands, int level, int threads, const BandMaker& makeBand, const StreamSink& sink,
        std::string& reason);

    // The threads compress runs on for this many bands, and so the bound on
    // the worker numbers the band maker hears.
    static int workersFor(int bands, int threads);

    // Bytes compress holds for this many bands of at most bandBytes each:
    // the window's data and output, and a deflate state per thread.
    static double bytesNeeded(int bands, double bandBytes, int threads);

    // The most bytes the stream of this many bands of at most bandBytes
    // each can take, incompressible data included.
    static double streamBytesAtMost(int bands, double bandBytes);
};
