// The bitmap writer: pixel bytes, the file layout of both header variants,
// and failures to write.
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "render/TempFolder.h"

#include "BitmapFile.h"
#include "Image.h"
#include "ReplacementFile.h"

namespace {

std::vector<std::uint8_t> readAll(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int size)
{
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
    return v;
}

// A distinct, easily recomputed colour for every pixel.
Pixel patternAt(int x, int y)
{
    return Pixel::fromBytes(static_cast<std::uint8_t>(7 * x + y), static_cast<std::uint8_t>(x + 3 * y + 1),
        static_cast<std::uint8_t>(200 - x));
}

TEST(Pixel, TruncatesIntensitiesTimes255)
{
    struct Case {
        float r, g, b;
        std::uint8_t red, green, blue;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1.0f, 0.5f, 0.0f, 255, 127, 0}, // 127.5 truncates to 127
        {0.2f, 0.2f, 0.8f, 51, 51, 204}, {0.7f, 0.1f, 0.999f, 178, 25, 254},
        {-0.5f, 1.5f, nan, 0, 255, 0}, // out of range saturates; NaN is 0
    };
    for (const Case& c : cases) {
        const Pixel p(c.r, c.g, c.b);
        EXPECT_EQ(p.red, c.red) << c.r;
        EXPECT_EQ(p.green, c.green) << c.g;
        EXPECT_EQ(p.blue, c.blue) << c.b;
    }
    const Pixel p(0.2f, 0.2f, 0.8f);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&p);
    EXPECT_EQ(bytes[0], 204); // memory order blue, green, red
    EXPECT_EQ(bytes[1], 51);
    EXPECT_EQ(bytes[2], 51);
}

TEST(Image, StartsBlackAndAddressesRowsBottomUp)
{
    Image image(3, 2);
    ASSERT_TRUE(image.isAllocated());
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(image.pixels[i], 0);
    image.setPixel(2, 1, Pixel::fromBytes(1, 2, 3));
    EXPECT_EQ(image.pixels[(1 * 3 + 2) * 3 + 0], 3); // blue first
    EXPECT_EQ(image.pixels[(1 * 3 + 2) * 3 + 2], 1);
    EXPECT_TRUE(image.release());
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
}

// Pictures of several megabytes take another allocation path; they start
// black too and move and release like small ones.
TEST(Image, LargePicturesStartBlackAndMove)
{
    Image large(1500, 1000);
    ASSERT_TRUE(large.isAllocated());
    for (std::size_t i = 0; i < 1500u * 1000u * 3u; i += 4099)
        ASSERT_EQ(large.pixels[i], 0) << i;
    large.setPixel(1499, 999, Pixel::fromBytes(9, 8, 7));
    Image moved = std::move(large);
    EXPECT_EQ(large.pixels, nullptr);
    EXPECT_EQ(moved.getPixel(1499, 999), Pixel::fromBytes(9, 8, 7));
    Image assigned(2, 2);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.width, 1500);
    EXPECT_EQ(assigned.getPixel(1499, 999), Pixel::fromBytes(9, 8, 7));
    EXPECT_TRUE(assigned.release());
    EXPECT_EQ(assigned.pixels, nullptr);
}

// A view draws into its rectangle of the whole picture, saves just that
// rectangle, and leaves the pixels to the whole when released.
TEST(Image, AViewIsARectangleOfTheWholePicture)
{
    Image whole(4, 3);
    ASSERT_TRUE(whole.isAllocated());
    Image view = Image::viewOf(whole, 1, 1, 2, 2);
    EXPECT_TRUE(view.isView());
    view.setPixel(0, 0, Pixel::fromBytes(1, 2, 3));
    view.setPixel(1, 1, Pixel::fromBytes(4, 5, 6));
    EXPECT_EQ(whole.getPixel(1, 1), Pixel::fromBytes(1, 2, 3));
    EXPECT_EQ(whole.getPixel(2, 2), Pixel::fromBytes(4, 5, 6));
    EXPECT_EQ(view.row(1), whole.pixelAt(1, 2));

    TempFolder folder;
    const std::string name = folder.file("view.bmp");
    ASSERT_TRUE(saveBitmap(view, name.c_str()));
    const std::vector<std::uint8_t> file = readAll(name);
    // 54-byte header, then two rows of two pixels padded to 8 bytes.
    const std::vector<std::uint8_t> rows(file.begin() + 54, file.end());
    EXPECT_EQ(rows, (std::vector<std::uint8_t>{3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 6, 5, 4, 0, 0}));

    Image moved = std::move(view);
    EXPECT_TRUE(moved.release());
    EXPECT_EQ(whole.getPixel(2, 2), Pixel::fromBytes(4, 5, 6)); // still there: the whole owns them
}

// Every header field, every row and every pad byte of the file, for both
// layouts. Expected sizes and the field offsets are worked out by hand on
// purpose: this test pins the layout that BitmapLayout.h writes down.
TEST(BitmapFile, LayoutByteForByte)
{
    struct Case {
        int width, height;
        BitmapLayout layout;
        std::uint32_t rowBytes, fileSize, dataOffset, imageSizeField;
    };
    const Case cases[] = {
        {1, 1, BitmapLayout::Console, 4, 58, 54, 0},
        {1, 1, BitmapLayout::Desktop, 4, 62, 58, 4},
        {2, 3, BitmapLayout::Console, 8, 78, 54, 0},
        {3, 2, BitmapLayout::Desktop, 12, 82, 58, 24},
        {4, 1, BitmapLayout::Console, 12, 66, 54, 0},
        {101, 2, BitmapLayout::Desktop, 304, 666, 58, 608},
        {101, 2, BitmapLayout::Console, 304, 662, 54, 0},
        {1, 0, BitmapLayout::Console, 4, 54, 54, 0}, // no rows: the header alone
        {1, 0, BitmapLayout::Desktop, 4, 58, 58, 0},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(
            ::testing::Message() << c.width << " x " << c.height << " desktop " << (c.layout == BitmapLayout::Desktop));
        Image image(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                image.setPixel(x, y, patternAt(x, y));
        const std::string name = folder.file("layout.bmp");
        int error = -1;
        ASSERT_TRUE(saveBitmap(image, name.c_str(), c.layout, &error));
        EXPECT_EQ(error, 0);

        const std::vector<std::uint8_t> b = readAll(name);
        ASSERT_EQ(b.size(), c.fileSize);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(le(b, 2, 4), c.fileSize);
        EXPECT_EQ(le(b, 6, 4), 0u);
        EXPECT_EQ(le(b, 10, 4), c.dataOffset);
        EXPECT_EQ(le(b, 14, 4), 40u);
        EXPECT_EQ(le(b, 18, 4), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(le(b, 22, 4), static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(le(b, 26, 2), 1u);
        EXPECT_EQ(le(b, 28, 2), 24u);
        EXPECT_EQ(le(b, 30, 4), 0u);
        EXPECT_EQ(le(b, 34, 4), c.imageSizeField);
        for (std::size_t at = 38; at < c.dataOffset; ++at)
            EXPECT_EQ(b[at], 0) << "header byte " << at;
        for (int y = 0; y < c.height; ++y) {
            const std::size_t row = c.dataOffset + static_cast<std::size_t>(y) * c.rowBytes;
            for (int x = 0; x < c.width; ++x) {
                const Pixel p = patternAt(x, y);
                const std::size_t at = row + 3 * static_cast<std::size_t>(x);
                ASSERT_EQ(b[at], p.blue) << x << "," << y;
                ASSERT_EQ(b[at + 1], p.green) << x << "," << y;
                ASSERT_EQ(b[at + 2], p.red) << x << "," << y;
            }
            for (std::size_t at = row + 3 * static_cast<std::size_t>(c.width); at < row + c.rowBytes; ++at)
                EXPECT_EQ(b[at], 0) << "pad byte of row " << y;
        }
    }
}

TEST(BitmapFile, ReportsFilesThatCannotBeWritten)
{
    TempFolder folder;
    Image small(2, 2);

    struct Case {
        std::string name;
        int error;
    };
    {
        std::ofstream(folder.file("plain")) << "x";
    }
    // Files that are not regular ones are refused unopened: opening the FIFO
    // for writing would block this test for good.
    ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0600), 0);
    const Case cases[] = {
        {folder.file("missing/map.bmp"), ENOENT},
        {folder.file("plain/map.bmp"), ENOTDIR}, // a file where a folder should be
        {folder.path, EISDIR},
        {"/dev/full", ReplacementFile::NotRegularFile},
        {folder.file("fifo"), ReplacementFile::NotRegularFile},
    };
    for (const Case& c : cases) {
        int error = 0;
        EXPECT_FALSE(saveBitmap(small, c.name.c_str(), BitmapLayout::Console, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// A file-size limit stands in for a full disk. Past it a write fails with
// EFBIG (once SIGXFSZ is ignored), for a small picture only when the buffer
// is flushed, for a large one in the writes themselves.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, old.rlim_max};
        active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    bool active = false;

private:
    rlimit old{};
    void (*oldHandler)(int) = nullptr;
};

// Whatever goes wrong, the file of the target's name keeps its old bytes
// and no temporary file is left beside it.
TEST(BitmapFile, FailedWriteLeavesTheOldFileAndNothingElse)
{
    TempFolder folder;
    const std::string name = folder.file("map.bmp");
    Image small(2, 2);       // 70 bytes
    Image large(1000, 1000); // more than any stdio buffer
    Image withoutStorage(2, 2);
    withoutStorage.release();

    struct Case {
        const char* what;
        const Image* image;
        rlim_t fileSizeLimit; // 0: none
        int error;
    };
    const Case cases[] = {
        {"the flush fails", &small, 60, EFBIG},
        {"the writes fail", &large, 100000, EFBIG},
        {"no storage", &withoutStorage, 0, 0},
    };
    for (const Case& c : cases) {
        {
            std::ofstream(name) << "old";
        }
        int error = -1;
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (c.fileSizeLimit) {
                limit = std::make_unique<FileSizeLimit>(c.fileSizeLimit);
                ASSERT_TRUE(limit->active);
            }
            EXPECT_FALSE(saveBitmap(*c.image, name.c_str(), BitmapLayout::Console, &error)) << c.what;
        }
        EXPECT_EQ(error, c.error) << c.what;
        const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
        EXPECT_EQ(readAll(name), old) << c.what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1) << c.what;
    }
    // A new name that fails is not created at all.
    EXPECT_FALSE(saveBitmap(withoutStorage, folder.file("new.bmp").c_str()));
    EXPECT_FALSE(std::filesystem::exists(folder.file("new.bmp")));
}

// A link is never followed: the new file replaces the link itself, and what
// it points to (a file, nothing, a device) is neither read nor written. A
// regular file replaced keeps its permissions.
TEST(BitmapFile, ReplacesTheLinkNotWhatItPointsTo)
{
    TempFolder folder;
    const std::string real = folder.file("real.bmp");
    {
        std::ofstream(real) << "old";
    }
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    Image image(3, 1);
    image.setPixel(2, 0, patternAt(2, 0));
    for (const std::string& target : {real, folder.file("missing.bmp"), std::string("/dev/full")}) {
        const std::string link = folder.file("link.bmp");
        std::filesystem::remove(link);
        std::filesystem::create_symlink(target, link);
        ASSERT_TRUE(saveBitmap(image, link.c_str())) << target;
        EXPECT_FALSE(std::filesystem::is_symlink(link)) << target;
        EXPECT_EQ(readAll(link).size(), 54u + 12u) << target;
    }
    EXPECT_EQ(readAll(real), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 2) << "nothing else made";

    ASSERT_TRUE(saveBitmap(image, real.c_str()));
    struct stat info { };
    ASSERT_EQ(stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

} // namespace
