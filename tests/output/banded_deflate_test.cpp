// The banded stream is one zlib stream: zlib's own inflate takes it back to
// the bands' bytes in order, and its bytes do not depend on the threads.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "BandedDeflate.h"

namespace {

// Band b: lengths[b] bytes of a pattern with some repetition and some noise,
// so that deflate finds matches but cannot shrink it to nothing.
struct Bands {
    std::vector<std::size_t> lengths;

    std::uint8_t byteAt(int band, std::size_t i) const
    {
        std::uint32_t x = static_cast<std::uint32_t>(band) * 2654435761u + static_cast<std::uint32_t>(i / 7);
        x ^= x >> 13;
        return static_cast<std::uint8_t>((i % 64 < 40 ? i % 5 : x) & 0xFF);
    }
    std::vector<std::uint8_t> whole() const
    {
        std::vector<std::uint8_t> bytes;
        for (std::size_t b = 0; b < lengths.size(); ++b)
            for (std::size_t i = 0; i < lengths[b]; ++i)
                bytes.push_back(byteAt(static_cast<int>(b), i));
        return bytes;
    }
    std::size_t largest() const
    {
        std::size_t most = 1;
        for (const std::size_t length : lengths)
            most = std::max(most, length);
        return most;
    }
};

std::vector<std::uint8_t> compressed(const Bands& bands, int level, int threads)
{
    std::vector<std::uint8_t> stream;
    const BandMaker make = [&bands](int band, std::uint8_t* data, std::uint8_t*) {
        const std::size_t length = bands.lengths[static_cast<std::size_t>(band)];
        for (std::size_t i = 0; i < length; ++i)
            data[i] = bands.byteAt(band, i);
        return length;
    };
    const StreamSink append = [&stream](const std::uint8_t* bytes, std::size_t length) {
        stream.insert(stream.end(), bytes, bytes + length);
        return true;
    };
    std::string reason;
    EXPECT_TRUE(BandedDeflate::compress(
        static_cast<int>(bands.lengths.size()), bands.largest(), 0, level, threads, make, append, reason))
        << reason;
    return stream;
}

std::vector<std::uint8_t> inflated(const std::vector<std::uint8_t>& stream, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size + 1);
    uLongf length = static_cast<uLongf>(bytes.size());
    EXPECT_EQ(uncompress(bytes.data(), &length, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
    bytes.resize(length);
    return bytes;
}

struct StreamCase {
    const char* name;
    Bands bands;
    int level;
};

class BandedDeflateTest : public ::testing::TestWithParam<StreamCase> { };

TEST_P(BandedDeflateTest, InflatesToTheBandsInOrderWithTheSameBytesOnAnyThreads)
{
    const StreamCase& c = GetParam();
    const std::vector<std::uint8_t> whole = c.bands.whole();
    const std::vector<std::uint8_t> one = compressed(c.bands, c.level, 1);
    EXPECT_EQ(inflated(one, whole.size()), whole);
    EXPECT_TRUE(compressed(c.bands, c.level, 3) == one);
}

INSTANTIATE_TEST_SUITE_P(Table, BandedDeflateTest,
    ::testing::Values(StreamCase{"NoBands", {{}}, 1}, StreamCase{"OneEmptyBand", {{0}}, 1},
        StreamCase{"OneBand", {{1000}}, 1}, StreamCase{"AnEmptyBandBetween", {{5000, 0, 300}}, 6},
        StreamCase{"UnevenBandsAtLevel9", {{70000, 3, 65536, 12345}}, 9},
        // 26 MB: enough for three threads, each with several windows of bands.
        StreamCase{"ThreeThreadsWorth", {std::vector<std::size_t>(100, 262144)}, 1}),
    [](const ::testing::TestParamInfo<StreamCase>& param) { return std::string(param.param.name); });

} // namespace
