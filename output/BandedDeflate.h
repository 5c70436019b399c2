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
// window of two bands a thread at a time (one thread for every 8 MB of data
// at most) and handed on in order, so the memory held is a window's data and
// output, whatever the size of the whole.
// That memory, and each thread's deflate state and scratch space, is taken
// as two large blocks (LargeBlock.h) of the sizes bytesNeeded gives, so the
// memory figures count them exactly.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Writes the bytes of band b at data, at most the band size given to
// compress, and returns how many; called on any thread, so it must read only
// what no thread changes. scratch is the calling thread's own scratch space
// (scratchBytes of compress, zero the first time).
using BandMaker = std::function<std::size_t(int band, std::uint8_t* data, std::uint8_t* scratch)>;

// Takes the stream's bytes in order; false stops the compression.
using StreamSink = std::function<bool(const std::uint8_t* bytes, std::size_t length)>;

class BandedDeflate {
public:
    // Compresses bands 0..bands-1 of at most bandBytes each at a zlib level
    // 1..9 on up to `threads` threads (0: every core) into sink. False with
    // a reason when memory runs out, zlib fails or the sink refuses.
    static bool compress(int bands, std::size_t bandBytes, std::size_t scratchBytes, int level, int threads,
        const BandMaker& makeBand, const StreamSink& sink, std::string& reason);

    // Bytes compress holds for these arguments: the window's data and
    // output, and each thread's deflate state and scratch space.
    static double bytesNeeded(int bands, std::size_t bandBytes, std::size_t scratchBytes, int threads);
    // Threads compress uses for these bands, the calling thread included.
    static int workers(int bands, std::size_t bandBytes, int threads);

    // The most bytes the stream of this many bands of at most bandBytes
    // each can take, incompressible data included.
    static double streamBytesAtMost(int bands, std::size_t bandBytes);
};
