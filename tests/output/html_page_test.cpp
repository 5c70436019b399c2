// index.html read back: the bundled page around the data, the pictures the
// same pixels as the maps, every value within half its step of the layers,
// the rivers as the river list, the same bytes for any thread count and any
// colour-map projection, and no user text able to end a script element.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include "DataLayers.h"
#include "GeoCoordinates.h"
#include "HtmlPageWriter.h"
#include "MapImages.h"
#include "MapRenderer.h"
#include "PageBlobs.h"
#include "PageTemplate.h"
#include "PlanetRun.h"
#include "RiverDrawing.h"
#include "Writers.h"
#include "output/ReadBack.h"
#include "render/TempFolder.h"

namespace {

// Runs whole planets at 64 by 32 pixels, takes the page's script elements out of its text and
// undoes base64, deflate and PNG to get back plain bytes. Those bytes are held against the run's
// other output files and against layers and maps computed again from the finished planet the page
// was made from. The page tests read one page, built on the first call of shared() and not changed
// after; the last test builds two more to compare with it. The base64, deflate and JSON escaping
// tests need no run.
constexpr int W = 64;
constexpr int H = W / 2;

// Binary mode keeps line ends as written, since pages are compared byte for byte. A file that
// cannot be opened gives "".
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string base64(const std::string& bytes)
{
    std::string text;
    Base64Text encoder([&text](std::string_view piece) { text += piece; });
    encoder.add(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // The encoder cannot know that a last group of one or two bytes is complete until finish(), so
    // the text is whole only after this call.
    encoder.finish();
    return text;
}

// Characters outside the alphabet, the padding '=' among them, are skipped, and bits left over at
// the end are dropped. For "Zg==", Z is 25 and g is 32, so bits is 25 * 64 + 32 = 1632 with count
// 12; 1632 >> 4 is 102, the byte 'f', and the last four bits go unused.
std::vector<std::uint8_t> fromBase64(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const std::size_t value = alphabet.find(c);
        if (value == std::string::npos)
            continue;
        // Bytes already taken out stay in the upper bits and fall off the top of the unsigned
        // word. At most 12 bits are ever waiting, so none still needed is lost.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<std::uint8_t>((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

std::vector<std::uint8_t> inflated(const std::vector<std::uint8_t>& deflated, std::size_t size)
{
    // One byte more than expected, so that data one byte too long still inflates and shows in the
    // returned size; anything longer fails in uncompress. Callers compare the size or the whole
    // content, and must do so before indexing.
    std::vector<std::uint8_t> bytes(size + 1);
    uLongf length = static_cast<uLongf>(bytes.size());
    EXPECT_EQ(uncompress(bytes.data(), &length, deflated.data(), static_cast<uLong>(deflated.size())), Z_OK);
    // uncompress has replaced the buffer's capacity in length with the number of bytes it wrote.
    bytes.resize(length);
    return bytes;
}

struct Page {
    TempFolder folder;
    RunOutcome outcome;
    std::shared_ptr<const FinishedPlanet> planet;
    std::string text;

    // The script element's text, or "" when there is none.
    std::string element(const std::string& id) const
    {
        // Matches where id is the last attribute of the opening tag. The closing quote in the
        // pattern keeps an id from matching a longer one that starts the same way.
        const std::string opening = "id=\"" + id + "\">";
        const std::size_t start = text.find(opening);
        if (start == std::string::npos)
            return {};
        const std::size_t from = start + opening.size();
        return text.substr(from, text.find("</script>", from) - from);
    }
    // Parses anew on each call and returns its own copy, so tests that read several entries keep
    // the result. A missing element gives "", on which parse throws.
    nlohmann::json data() const { return nlohmann::json::parse(element("planet-data")); }
};

// Asserts nothing itself: a failed run comes back in outcome, for the test to check.
std::unique_ptr<Page> makePage(const char* projection, int threads)
{
    auto page = std::make_unique<Page>();
    RunRequest request;
    request.map.mapWidth = W;
    request.map.mapHeight = H;
    request.map.projection = projection;
    // The run writes into the page's own folder, because tests later read the pictures and
    // planet.json from there.
    request.folder = page->folder.path;
    request.threads = threads;
    request.writers = writersFor({OutputFormat::Png, OutputFormat::GeoTiff, OutputFormat::Html, OutputFormat::Json});
    PlanetRun run(request);
    page->outcome = run.execute();
    // The shared pointer keeps the planet alive after run is destroyed at the end of this
    // function.
    page->planet = run.finishedPlanet();
    page->text = readText(page->folder.file("index.html"));
    return page;
}

// A picture of the page, decoded from its PNG.
PngContents pagePicture(const Page& page, const std::string& id)
{
    const std::vector<std::uint8_t> png = fromBase64(page.element(id));
    const std::string path = page.folder.file("page-" + id + ".png");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before readPng opens it. A named stream would still be open then.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return readPng(path);
}

std::vector<std::uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const Page& shared()
{
    static const std::unique_ptr<Page> page = makePage("equirectangular", 0);
    return *page;
}

TEST(PageBlobsTest, Base64OfTheStandardsExamples)
{
    // RFC 4648, section 10.
    const std::pair<const char*, const char*> cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(base64(bytes), text) << bytes;
}

// Pieces of any size, across the groups of three and the text's buffer,
// give the text of the whole, in pieces no longer than the buffer.
TEST(PageBlobsTest, Base64OfBytesFedInPieces)
{
    // 200003 is 3 * 66667 + 2, so the last group is short and the text ends in padding.
    std::vector<std::uint8_t> input(200003);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    const std::string whole = base64(std::string(input.begin(), input.end()));
    // The whole text is proved first, as the pieces below are compared with it.
    ASSERT_EQ(fromBase64(whole), input);
    // None of these sizes is a multiple of three, so pieces start at changing places within a
    // group.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{65537}}) {
        std::string text;
        std::size_t longest = 0;
        Base64Text encoder([&](std::string_view part) {
            text += part;
            longest = std::max(longest, part.size());
        });
        for (std::size_t at = 0; at < input.size(); at += piece)
            encoder.add(input.data() + at, std::min(piece, input.size() - at));
        // Must come before the checks, so that the last piece counts in both text and longest.
        encoder.finish();
        EXPECT_TRUE(text == whole) << piece;
        EXPECT_LE(longest, Base64Text::BufferBytes) << piece;
    }
}

TEST(PageBlobsTest, DeflatedBytesInflateToTheInputFedInPieces)
{
    std::string input;
    for (int i = 0; i < 300000; ++i)
        input += static_cast<char>((i % 1000) * 7919 % 251);
    std::string text;
    Base64Text encoder([&text](std::string_view piece) { text += piece; });
    DeflatedBytes deflater(encoder, 6);
    // Four pieces of 70001 bytes and a last one of 19996.
    for (std::size_t at = 0; at < input.size(); at += 70001)
        deflater.add(
            reinterpret_cast<const std::uint8_t*>(input.data() + at), std::min<std::size_t>(70001, input.size() - at));
    // The deflater goes first: finishing it can still send bytes to the encoder, which must not
    // have closed its text by then.
    deflater.finish();
    encoder.finish();
    const std::vector<std::uint8_t> bytes = inflated(fromBase64(text), input.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), input);
}

TEST(HtmlPageTest, UserTextCannotEndTheScriptElement)
{
    const nlohmann::ordered_json document = {{"projection", "+proj=moll </script><script>alert(1)</script><!--"}};
    const std::string safe = scriptSafeJson(document);
    // An HTML parser needs a '<' to see either "</script" or "<!--", so text without one can do
    // neither. The parse below shows that the character was escaped and not dropped.
    EXPECT_EQ(safe.find('<'), std::string::npos) << safe;
    EXPECT_EQ(nlohmann::ordered_json::parse(safe), document);
}

TEST(HtmlPageTest, TheTemplateAroundTheDataAndTheRunsOtherFilesLinked)
{
    const Page& page = shared();
    ASSERT_TRUE(page.outcome) << page.outcome.message;
    const std::string_view bundled = pageTemplate();
    const std::size_t marker = bundled.find(PageDataMarker);
    ASSERT_NE(marker, std::string_view::npos);
    EXPECT_EQ(page.text.substr(0, marker), bundled.substr(0, marker));
    const std::string_view tail = bundled.substr(marker + PageDataMarker.size());
    // Measured from the end, since the length of the data in between is not known here.
    EXPECT_EQ(page.text.substr(page.text.size() - tail.size()), tail);
    EXPECT_EQ(page.text.find(PageDataMarker), std::string::npos);

    const nlohmann::json data = page.data();
    // makePage sets no seed, so this is the request's default.
    EXPECT_EQ(data["planet"]["settings"]["seed"], 19800518);
    // Compared as an array, so the order counts too. The page does not list itself, while
    // planet.json does list the page.
    EXPECT_EQ(data["files"], nlohmann::json({"ground.png", "composite.png", "layers.tif", "planet.json"}));
    const nlohmann::json planetJson = nlohmann::json::parse(readText(page.folder.file("planet.json")));
    EXPECT_TRUE(planetJson["files"].contains("index.html"));
    EXPECT_EQ(data["planet"]["statistics"], planetJson["statistics"]);
}

TEST(HtmlPageTest, PicturesAreTheMapsPixels)
{
    const Page& page = shared();
    const PngContents ground = readPng(page.folder.file("ground.png"));
    const PngContents composite = readPng(page.folder.file("composite.png"));
    ASSERT_TRUE(ground.ok && composite.ok);
    // Each panel's place in the composite: column, band from the top.
    const struct {
        const char* id;
        int column;
        int band;
    } panels[] = {{"ground", 0, 2}, {"elevation", 0, 1}, {"temperature", 0, 0}, {"moisture", 1, 0}, {"rainfall", 1, 1},
        {"soil", 1, 2}};
    // The ground map is ground.png itself, encoded once.
    EXPECT_TRUE(fromBase64(page.element("map-ground")) == readAll(page.folder.file("ground.png")));
    for (const auto& panel : panels) {
        const PngContents picture = pagePicture(page, std::string("map-") + panel.id);
        ASSERT_TRUE(picture.ok) << panel.id;
        ASSERT_EQ(picture.width, W);
        ASSERT_EQ(picture.height, H);
        for (int y = 0; y < H; ++y) {
            // Panels are W by H with three bytes a pixel. For soil, column 1 and band 2, picture
            // row 0 is composite row 2 * 32 = 64, bytes 192 up to 384.
            const std::vector<std::uint8_t>& row = composite.rows[static_cast<std::size_t>(panel.band * H + y)];
            const std::vector<std::uint8_t> expected(
                row.begin() + panel.column * W * 3, row.begin() + (panel.column + 1) * W * 3);
            ASSERT_EQ(picture.rows[static_cast<std::size_t>(y)], expected) << panel.id << " row " << y;
        }
    }
}

TEST(HtmlPageTest, ValuesWithinHalfAStepOfTheLayers)
{
    const Page& page = shared();
    DataLayers layers;
    ASSERT_TRUE(layers.sample(*page.planet, W, H, 1));
    const nlohmann::json data = page.data();
    const double seaLevel = page.planet->params().seaLevel;
    // In the page's order, as entry i here is compared with entry i there.
    const std::pair<const char*, Layer> ids[]
        = {{"elevation", Layer::Elevation}, {"temperature", Layer::Temperature}, {"moisture", Layer::Moisture},
            {"rainfall", Layer::Rainfall}, {"waterFlow", Layer::WaterFlow}, {"soil", Layer::Soil}};
    ASSERT_EQ(data["values"]["layers"].size(), std::size(ids));
    for (std::size_t i = 0; i < std::size(ids); ++i) {
        const nlohmann::json& info = data["values"]["layers"][i];
        ASSERT_EQ(info["id"], ids[i].first);
        const double offset = info["offset"];
        const double step = info["step"];
        // With a step of 0 the levels would carry nothing.
        EXPECT_GT(step, 0.0) << ids[i].first;
        const std::vector<std::uint8_t> bytes
            = inflated(fromBase64(page.element(std::string("value-") + ids[i].first)), W * H);
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(W * H));
        double worst = 0.0;
        for (int r = 0; r < H; ++r) {
            // Each row starts again from 0, so a row can be decoded without the one before it.
            int level = 0;
            for (int x = 0; x < W; ++x) {
                // Each byte is the difference from the pixel to its left, modulo 256. Bytes 250
                // and 10 give levels 250 and then 260 & 255 = 4.
                level = (level + bytes[static_cast<std::size_t>(r * W + x)]) & 0xFF;
                // The page's rows run opposite to the layers' rows: page row 0 is layer row 31.
                double expected = layers.at(ids[i].second, x, H - 1 - r);
                // The page gives elevation relative to sea level, the layer does not.
                if (ids[i].second == Layer::Elevation)
                    expected -= seaLevel;
                worst = std::max(worst, std::abs(offset + level * step - expected));
            }
        }
        // Rounding to the nearest level is off by at most half a step; the tiny extra allows for
        // floating-point error in the sum.
        EXPECT_LE(worst, step * (0.5 + 1e-9)) << ids[i].first;
    }
}

TEST(HtmlPageTest, RiversAreTheRiverList)
{
    const Page& page = shared();
    const GrowList<RiverVertex>& rivers = page.planet->params().riverList;
    // An empty list would let the loop below pass without checking anything.
    ASSERT_GT(rivers.count, 0);
    const std::vector<std::uint8_t> bytes
        = inflated(fromBase64(page.element("river-segments")), static_cast<std::size_t>(rivers.count) * 4);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(rivers.count) * 4);
    // Two vertices in the list make one segment.
    EXPECT_EQ(page.data()["rivers"]["segments"], rivers.count / 2);
    for (int i = 0; i < rivers.count; ++i) {
        const auto number = [&](int n) {
            // Four bytes a vertex: longitude, then latitude, each 16 bits with the low byte first.
            // Vertex 3 has its longitude in bytes 12 and 13 and its latitude in 14 and 15.
            return bytes[static_cast<std::size_t>(4 * i + 2 * n)]
                | (bytes[static_cast<std::size_t>(4 * i + 2 * n + 1)] << 8);
        };
        // Fractions from 0 to 1 are spread over 0 to 65535, so rounding costs up to half of
        // 1/65535. A fraction of 0.5 falls on 32767.5, and either neighbour passes.
        EXPECT_NEAR(number(0) / 65535.0, rivers.items[i].lonFraction, 0.5 / 65535.0 + 1e-7);
        EXPECT_NEAR(number(1) / 65535.0, rivers.items[i].latFraction, 0.5 / 65535.0 + 1e-7);
    }
}

// The page draws its rivers as the maps do: each vertex at the opacity the
// maps' line has there (the other end's flow), scaled by the maps' river
// mask, which is 0 on standing water.
TEST(HtmlPageTest, RiversCarryTheMapsOpacitiesAndMask)
{
    const Page& page = shared();
    const PlanetParams& params = page.planet->params();
    const GrowList<RiverVertex>& rivers = params.riverList;
    const std::vector<std::uint8_t> opacities
        = inflated(fromBase64(page.element("river-opacities")), static_cast<std::size_t>(rivers.count));
    ASSERT_EQ(opacities.size(), static_cast<std::size_t>(rivers.count));
    int between = 0;
    for (int i = 0; i < rivers.count; ++i) {
        // i ^ 1 is the other end of the same segment: 0 and 1 swap, 2 and 3 swap. This holds
        // because segments are stored as consecutive pairs.
        const float other = flowOpacity(rivers.items[i ^ 1].flow, params);
        EXPECT_NEAR(opacities[static_cast<std::size_t>(i)], other * 255.0f, 0.5f) << i;
        between += opacities[static_cast<std::size_t>(i)] > 0 && opacities[static_cast<std::size_t>(i)] < 255;
    }
    // Some opacities must lie strictly between the extremes, or a page with rivers merely on or
    // off could pass.
    EXPECT_GT(between, 0);
    const nlohmann::json colour = page.data()["rivers"]["colour"];
    EXPECT_EQ(colour, nlohmann::json({RiverColour.red, RiverColour.green, RiverColour.blue}));

    MapImages maps;
    // Drawn afresh from the planet, so the expected mask does not come from the page.
    ASSERT_TRUE(MapRenderer().drawMaps(maps, W, H, 1.0f, *page.planet));
    const std::vector<std::uint8_t> mask = inflated(fromBase64(page.element("river-mask")), W * H);
    ASSERT_EQ(mask.size(), static_cast<std::size_t>(W * H));
    int water = 0;
    for (int r = 0; r < H; ++r)
        for (int x = 0; x < W; ++x) {
            const std::uint8_t byte = mask[static_cast<std::size_t>(r * W + x)];
            // Rows are flipped here as for the layer values.
            ASSERT_EQ(byte, maps.riverMask.getPixel(x, H - 1 - r).red) << x << "," << r;
            water += byte == 0;
        }
    // The sea is most of the default planet.
    EXPECT_GT(water, W * H / 2);
}

TEST(HtmlPageTest, SameBytesForAnyThreadCountAndTheSamePicturesForAnyProjection)
{
    const Page& page = shared();
    const std::unique_ptr<Page> oneThread = makePage("equirectangular", 1);
    ASSERT_TRUE(oneThread->outcome) << oneThread->outcome.message;
    // Equality of the whole text also means that nothing that changes from run to run, such as a
    // clock time, may enter the page.
    EXPECT_TRUE(oneThread->text == page.text);
    const std::unique_ptr<Page> projected = makePage("mollweide", 0);
    ASSERT_TRUE(projected->outcome) << projected->outcome.message;
    // Compared as encoded text. The planet-data element is left out because it names the
    // projection, which differs here.
    for (const char* id : {"value-elevation", "river-segments", "river-opacities", "river-mask"})
        EXPECT_TRUE(projected->element(id) == page.element(id)) << id;
    // The pictures are the same pixels; their text chunks name the run's
    // projection.
    for (const char* id : {"map-ground", "map-soil"}) {
        const PngContents own = pagePicture(*projected, id);
        // This local hides the function shared() for the rest of the loop body. Each picture is
        // decoded in its own page's folder, so the two files do not overwrite each other.
        const PngContents shared = pagePicture(page, id);
        ASSERT_TRUE(own.ok && shared.ok) << id;
        EXPECT_TRUE(own.rows == shared.rows) << id;
    }
}

} // namespace
