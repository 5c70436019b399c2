// The whole render: composite layout, the written files read back by an
// independent reader, thread counts, progress, odd sizes and failures.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TempFolder.h"

#include "BitmapLayout.h"
#include "MapFiles.h"
#include "MapImages.h"
#include "MapRenderer.h"
#include "Projection.h"
#include "ReplacementFile.h"

// The out-of-memory test asks for more than any machine has; the address
// sanitizer must then return null like the real allocator instead of aborting.
extern "C" const char* __asan_default_options()
{
    // The sanitizer's runtime looks this hook up by its exact name at start-up, which is why it
    // has C linkage. In a build without the sanitizer nothing calls it.
    return "allocator_may_return_null=1";
}

namespace {

// True only if the file can be opened for reading, so an unreadable file counts as absent.
bool exists(const std::string& name)
{
    return std::ifstream(name).good();
}

// A 24-bit bitmap read without the writer's code: the header fields by their
// offsets in BitmapLayout.h, rows padded to four bytes, bottom row first.
struct DecodedBitmap {
    // Stays false on each early return. The width and height may already be filled in by then, so
    // test this before trusting them.
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgr; // rows bottom-up, no padding
};

// A file that cannot be opened gives an empty vector, which the size test turns into a result with
// ok false.
DecodedBitmap decodeBitmap(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DecodedBitmap out;
    // The size test must come first: the signature bytes may be indexed only once the vector is
    // known to hold a header.
    if (b.size() < bmp::ConsoleHeaderBytes || b[bmp::SignatureAt] != bmp::Signature[0]
        || b[bmp::SignatureAt + 1] != bmp::Signature[1])
        return out;
    const auto u32 = [&b](std::size_t at) {
        // Little-endian, lowest byte first: the bytes 25 00 00 00 (hex) give 37.
        return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
    };
    const std::uint32_t offset = u32(bmp::PixelOffsetAt);
    out.width = static_cast<int>(u32(bmp::WidthAt));
    out.height = static_cast<int>(u32(bmp::HeightAt));
    // The size field must match the bytes really read, so a truncated file or one with trailing
    // bytes is refused.
    if ((b[bmp::BitCountAt] | b[bmp::BitCountAt + 1] << 8) != 24 || u32(bmp::CompressionAt) != 0
        || u32(bmp::FileSizeAt) != b.size())
        return out;
    const std::size_t stride = bmp::rowBytes24(static_cast<std::size_t>(out.width));
    // This exact match keeps the row copies below inside the vector. For 37 x 18 a row is 111
    // bytes padded to 112, so 2016 bytes must follow the pixel offset. For 0 x 0 nothing may
    // follow it, and the empty picture still decodes as ok.
    if (offset + stride * static_cast<std::size_t>(out.height) != b.size())
        return out;
    for (int y = 0; y < out.height; ++y) {
        const auto row = b.begin() + static_cast<std::ptrdiff_t>(offset + stride * static_cast<std::size_t>(y));
        // Takes the pixel bytes and leaves the padding behind, 111 of 112 for a width of 37, so
        // that rows can be compared with the drawn image directly.
        out.bgr.insert(out.bgr.end(), row, row + 3 * out.width);
    }
    out.ok = true;
    return out;
}

// Row by row: the panels are views whose rows lie the composite's width apart.
bool samePixels(const DecodedBitmap& file, const Image& image)
{
    // An undecodable file never matches, and equal sizes are needed before the byte ranges below
    // are valid on both sides.
    if (!file.ok || file.width != image.width || file.height != image.height)
        return false;
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(image.width);
    for (int y = 0; y < image.height; ++y)
        if (std::memcmp(file.bgr.data() + rowBytes * static_cast<std::size_t>(y), image.row(y), rowBytes) != 0)
            return false;
    return true;
}

bool samePixels(const Image& a, const Image& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), 3 * static_cast<std::size_t>(a.width)) != 0)
            return false;
    return true;
}

// An N = 9 planet whose records are filled from their positions: hills,
// a sea, a lake above sea level, hot and frozen regions, rain and flow.
class RenderedPlanet : public ::testing::Test {
protected:
    // The order matters: configure comes before the loop over the records, and the finished planet
    // is made only after the records, parameters and rivers are all in place. A fatal failure here
    // keeps the test body from running.
    void SetUp() override
    {
        ASSERT_EQ(planet.configure(32, 1.0f), ConfigureResult::Ok);
        for (int i = 0; i < planet.recordCount(); ++i) {
            const Vec3 p = planet.positionOf(GridSample::from(planet.coordOf(i)));
            SurfacePoint& s = planet.points[i];
            s.elevation = static_cast<float>(0.5 + 0.3 * p.x * p.y + 0.2 * std::sin(5.0 * p.z));
            // Runs from 35 where z is 0 down to -20 where z is 1 or -1, the same range the
            // parameters give below.
            s.temperature = static_cast<float>(55.0 * (1.0 - std::fabs(p.z)) - 20.0);
            s.moisture = static_cast<float>(0.5 + 0.5 * p.x);
            s.rainfall = static_cast<float>(0.2 + 0.2 * p.y);
            s.waterFlow = static_cast<float>(0.005 * (1.0 + p.z));
            s.soil = static_cast<float>(0.025 * (1.0 + p.y));
            // The 0.45 repeats the sea level set below, so change both together. Around x = 1, y =
            // 0, z = 0 the elevation is 0.5, above the sea, and the second condition puts the lake
            // there.
            s.waterDepth = s.elevation < 0.45f || p.x > 0.9 ? 0.1f : 0.0f;
        }
        params.elevationLow = 0.0f;
        params.elevationHigh = 1.0f;
        params.seaLevel = 0.45f;
        params.temperatureLow = -20.0f;
        params.temperatureHigh = 35.0f;
        const RiverVertex ends[] = {{0.1f, 0.5f, 0.02f}, {0.9f, 0.52f, 0.004f}, {0.3f, 1.0f, 0.01f},
            {0.31f, 0.9f, 0.01f}, {0.5f, 0.5f, 0.008f}, {0.52f, 0.4f, 0.02f}};
        for (const RiverVertex& v : ends)
            params.riverList.append(v);
        finished = FinishedPlanet::make(planet, params, MapRequest{});
        ASSERT_TRUE(finished);
    }

    Planet planet;
    PlanetParams params;
    std::shared_ptr<const FinishedPlanet> finished;
};

// Row 0 is the bottom of the picture, so the panels at 2 * H are the top pair. With W = 40 and H =
// 20, pixel (3, 5) of the moisture map must appear at (43, 45) in the composite.
TEST_F(RenderedPlanet, CompositeHoldsTheSixPanels)
{
    constexpr int W = 40;
    constexpr int H = 20;
    MapImages maps;
    ASSERT_TRUE(MapRenderer().drawMaps(maps, W, H, 1.0f, *finished));
    ASSERT_EQ(maps.composite.width, 2 * W);
    ASSERT_EQ(maps.composite.height, 3 * H);
    struct Panel {
        const Image& image;
        int column, row; // offset in the composite
    };
    const Panel panels[] = {{maps.temperature, 0, 2 * H}, {maps.moisture, W, 2 * H}, {maps.elevation, 0, H},
        {maps.rainfall, W, H}, {maps.ground, 0, 0}, {maps.soil, W, 0}};
    for (const Panel& panel : panels)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(maps.composite.getPixel(panel.column + x, panel.row + y), panel.image.getPixel(x, y))
                    << panel.column << "," << panel.row << " at " << x << "," << y;
    // The panels are not all alike, so a swapped panel would show.
    EXPECT_FALSE(samePixels(maps.temperature, maps.moisture));
    EXPECT_FALSE(samePixels(maps.ground, maps.soil));
}

TEST_F(RenderedPlanet, PoleRowsAreOnePointAndTheTopRowIsUnshaded)
{
    constexpr int W = 24;
    constexpr int H = 12;
    MapImages maps;
    ASSERT_TRUE(MapRenderer().drawMaps(maps, W, H, 1.0f, *finished));
    for (int x = 1; x < W; ++x) {
        // Column 0 is the reference for each row: a pole is a single point, so its row must be one
        // colour.
        EXPECT_EQ(maps.temperature.getPixel(x, 0), maps.temperature.getPixel(0, 0)) << x;
        EXPECT_EQ(maps.temperature.getPixel(x, H - 1), maps.temperature.getPixel(0, H - 1)) << x;
        // The ground map is checked in its top row only, because the relief shading may vary the
        // colours in the rows below.
        EXPECT_EQ(maps.ground.getPixel(x, H - 1), maps.ground.getPixel(0, H - 1)) << x;
    }
    // Relief: with the shading turned up, rows below the top change, the top row does not.
    MapImages steep;
    ASSERT_TRUE(MapRenderer().drawMaps(steep, W, H, 50.0f, *finished));
    EXPECT_EQ(std::memcmp(steep.ground.row(H - 1), maps.ground.row(H - 1), 3 * W), 0);
    // Without this check a renderer that ignored the shading factor would pass the line above.
    EXPECT_NE(std::memcmp(steep.ground.row(H / 2), maps.ground.row(H / 2), 3 * W), 0);
}

TEST_F(RenderedPlanet, WrittenFilesDecodeToTheDrawnMaps)
{
    constexpr int W = 37; // odd: the rows need padding
    constexpr int H = 18;
    MapImages maps;
    ASSERT_TRUE(MapRenderer().drawMaps(maps, W, H, 1.0f, *finished));
    TempFolder folder;
    // Both layouts go to the same two names, so the second pass replaces the first pass's files.
    // The decoder takes the pixel offset from the header and so needs no word of which layout was
    // used.
    for (const BitmapLayout layout : {BitmapLayout::Console, BitmapLayout::Desktop}) {
        const std::string ground = folder.file("grnd.bmp");
        const std::string composite = folder.file("all.bmp");
        const RenderOutcome outcome
            = renderMapFiles(MapRenderer(), ground.c_str(), composite.c_str(), W, H, 1.0f, *finished, layout);
        ASSERT_TRUE(outcome);
        EXPECT_TRUE(samePixels(decodeBitmap(ground), maps.ground));
        EXPECT_TRUE(samePixels(decodeBitmap(composite), maps.composite));
    }
}

TEST_F(RenderedPlanet, SameBytesForAnyThreadCount)
{
    constexpr int W = 64;
    constexpr int H = 32;
    MapImages single;
    ASSERT_TRUE(MapRenderer(RenderOptions{nullptr, 1}).drawMaps(single, W, H, 1.0f, *finished));
    // 3 and 7 divide neither the 32 rows nor the 64 columns, so the picture cannot be shared out
    // evenly.
    for (const int threads : {2, 3, 7, 0}) {
        MapImages many;
        ASSERT_TRUE(MapRenderer(RenderOptions{nullptr, threads}).drawMaps(many, W, H, 1.0f, *finished));
        // One comparison over the whole buffer relies on the rows lying without gaps. Six panels
        // of 64 x 32 pixels at three bytes each make 36864 bytes.
        EXPECT_EQ(std::memcmp(single.composite.pixels, many.composite.pixels, 3 * 6 * W * H), 0) << threads;
        EXPECT_EQ(std::memcmp(single.riverMask.pixels, many.riverMask.pixels, 3 * W * H), 0) << threads;
    }
}

// Passing an earlier result as the hash continues it, so two buffers hash as if they were joined.
// The product wraps modulo 2^64, as unsigned arithmetic does. The pinned values below depend on
// the starting value too.
std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t hash = 1469598103934665603ull)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// The equirectangular map is built in and must not change with the
// projection code beside it: these are the bytes (composite and river mask)
// the renderer drew before projections existed. Strict equality is demanded
// here, with no projection and with the equirectangular one named.
TEST_F(RenderedPlanet, EquirectangularMapsKeepTheirPinnedBytes)
{
    struct Case {
        int width, height;
        std::uint64_t hash;
    };
    // These hashes also depend on the fixture: changing its records, parameters or rivers changes
    // them.
    const Case cases[]
        = {{64, 32, 0x541a47e3a7377133ull}, {37, 18, 0x5eb85cf6fdbfc5b7ull}, {200, 100, 0x42242136edaa481bull}};
    std::string error;
    // The options take only a plain pointer to this object, so it has to outlive the drawing
    // below.
    const std::unique_ptr<Projection> named = makeProjection("equirectangular", error);
    ASSERT_TRUE(named) << error;
    for (const Case& c : cases) {
        const Projection* const projections[] = {nullptr, named.get()};
        for (const Projection* projection : projections) {
            RenderOptions options;
            options.projection = projection;
            MapImages maps;
            ASSERT_TRUE(MapRenderer(options).drawMaps(maps, c.width, c.height, 1.0f, *finished));
            const std::size_t pixels = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
            // The inner call runs first, so the composite's 18 bytes per pixel (six panels of
            // three) are hashed before the river mask's three. Swapping them would give other
            // values.
            const std::uint64_t hash
                = fnv1a(maps.riverMask.pixels, 3 * pixels, fnv1a(maps.composite.pixels, 18 * pixels));
            EXPECT_EQ(hash, c.hash) << c.width << " x " << c.height << (projection ? " named" : "") << std::hex << " 0x"
                                    << hash;
            EXPECT_TRUE(maps.coverage.empty()) << "every pixel of the equirectangular map is on it";
        }
    }
}

// The message is copied into a string, so a report does not depend on the caller's text staying
// alive.
struct Report {
    float fraction;
    std::string message;
    std::thread::id thread;
};
// The callback is a free function without access to the test object, so it stores here. The vector
// outlives a test and must be cleared before use. It has no lock, since calls are expected from
// one thread.
std::vector<Report> reports;
void record(float fraction, const char* message)
{
    reports.push_back({fraction, message, std::this_thread::get_id()});
}

// The desktop's callback pumps its event loop: it must hear only from the
// calling thread, each message's fractions never falling and ending at 1.
TEST_F(RenderedPlanet, ProgressComesFromTheCallingThreadInOrder)
{
    reports.clear();
    MapImages maps;
    // Four threads are asked for so that a report from a worker would show up as a foreign thread
    // id.
    ASSERT_TRUE(MapRenderer(RenderOptions{record, 4}).drawMaps(maps, 48, 24, 1.0f, *finished));
    const std::string order[] = {"Creating maps", "Creating rivers", "Creating bitmaps"};
    // Moves through the reports once, across all messages. Each message must therefore form one
    // unbroken run, in the order listed.
    std::size_t at = 0;
    for (const std::string& message : order) {
        // Guards the indexing below when a message never came.
        ASSERT_LT(at, reports.size());
        EXPECT_EQ(reports[at].message, message);
        EXPECT_EQ(reports[at].fraction, 0.0f) << message;
        float last = 0.0f;
        for (; at < reports.size() && reports[at].message == message; ++at) {
            EXPECT_GE(reports[at].fraction, last) << message;
            EXPECT_EQ(reports[at].thread, std::this_thread::get_id());
            last = reports[at].fraction;
        }
        EXPECT_EQ(last, 1.0f) << message;
    }
    // Anything left over is an unexpected message, or an earlier one that came back.
    EXPECT_EQ(at, reports.size());
}

TEST_F(RenderedPlanet, FilesThatCannotBeWrittenAreReported)
{
    TempFolder folder;
    const std::string missing = folder.file("no-such-folder/grnd.bmp");
    const std::string composite = folder.file("all.bmp");
    RenderOutcome outcome = renderMapFiles(MapRenderer(), missing.c_str(), composite.c_str(), 16, 8, 1.0f, *finished);
    EXPECT_EQ(outcome.failure, RenderOutcome::Failure::CannotWrite);
    // The ground map is written first, so its name is the one reported.
    EXPECT_EQ(outcome.fileName, missing);
    EXPECT_EQ(outcome.systemError, ENOENT);
    EXPECT_FALSE(exists(composite)) << "the render stops at the first file that fails";

    const std::string ground = folder.file("grnd.bmp");
    outcome = renderMapFiles(MapRenderer(), ground.c_str(), "/dev/full", 16, 8, 1.0f, *finished);
    EXPECT_EQ(outcome.failure, RenderOutcome::Failure::CannotWrite);
    EXPECT_EQ(outcome.fileName, "/dev/full");
    // The device exists but is not a regular file, so the error is the writer's own code and not
    // one from the system.
    EXPECT_EQ(outcome.systemError, ReplacementFile::NotRegularFile);
    // The ground file written before the failure stays in place and is complete.
    EXPECT_TRUE(decodeBitmap(ground).ok);

    outcome = renderMapFiles(MapRenderer(), "/dev/full", nullptr, 16, 8, 1.0f, *finished);
    EXPECT_EQ(outcome.failure, RenderOutcome::Failure::CannotWrite);

    // A null name means that file is not wanted; with both null the render still runs and
    // succeeds.
    EXPECT_TRUE(renderMapFiles(MapRenderer(), nullptr, nullptr, 16, 8, 1.0f, *finished));
}

TEST_F(RenderedPlanet, TinyAndEmptySizesGiveDefinedMaps)
{
    TempFolder folder;
    const std::string ground = folder.file("g.bmp");
    const std::string composite = folder.file("a.bmp");
    struct Case {
        int width, height;
        int fileWidth, fileHeight;
    };
    // Negative sizes end as 0, while a zero height keeps its width. Neighbouring cases differ in
    // file size, so a file left from the case before would be noticed.
    const Case cases[] = {{1, 0, 1, 0}, {0, 0, 0, 0}, {3, 1, 3, 1}, {1, 1, 1, 1}, {2, 1, 2, 1}, {-4, -2, 0, 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(
            renderMapFiles(MapRenderer(), ground.c_str(), composite.c_str(), c.width, c.height, 1.0f, *finished))
            << c.width << " x " << c.height;
        const DecodedBitmap file = decodeBitmap(ground);
        EXPECT_TRUE(file.ok);
        EXPECT_EQ(file.width, c.fileWidth);
        EXPECT_EQ(file.height, c.fileHeight);
    }
    // A one-row map is the equator: the middle row of a three-row map.
    MapImages one;
    MapImages three;
    ASSERT_TRUE(MapRenderer().drawMaps(one, 8, 1, 1.0f, *finished));
    ASSERT_TRUE(MapRenderer().drawMaps(three, 8, 3, 1.0f, *finished));
    EXPECT_EQ(std::memcmp(one.temperature.row(0), three.temperature.row(1), 3 * 8), 0);
}

TEST_F(RenderedPlanet, PicturesThatDoNotFitInMemoryAreReported)
{
    // The first size needs 18 * 2^57 bytes for the composite, which a 64-bit count can hold but no
    // machine can supply. In the other two the composite's doubled width or tripled height goes
    // beyond the range of int.
    const int sizes[][2] = {{1 << 29, 1 << 28}, {2147483647, 2}, {4, 2147483647}};
    for (const auto& size : sizes) {
        // With both names null no file is involved, so the failure can only come from the drawing.
        const RenderOutcome outcome
            = renderMapFiles(MapRenderer(), nullptr, nullptr, size[0], size[1], 1.0f, *finished);
        EXPECT_EQ(outcome.failure, RenderOutcome::Failure::OutOfMemory) << size[0] << " x " << size[1];
    }
}

} // namespace
