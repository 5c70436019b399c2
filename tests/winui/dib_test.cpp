// CDib: reading, saving, the packed clipboard form, and the bridge to QImage.
#include "CDib.h"
#include "DibImage.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QtTest>

using testsupport::dataFiles;
using testsupport::dataPath;
using testsupport::readBytes;

namespace {

// Checks a CDib from the outside: the bytes of fixture files go in through Read, and what Save,
// Info, Bits, ToClipboardBlock and dibToImage give back is compared with those bytes or with known
// pixels. A slot ending in _data fills a table of rows, and Qt Test runs the slot of the same name
// without that ending once per row. The tests build their own bitmaps and share no state, so their
// order does not matter. Failed input is covered from two sides: a failed Read empties the bitmap,
// while a failed paste leaves it as it was.
std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    // The top byte is widened before the shift because a promoted int would have its sign bit hit
    // by values from 0x80 up. The bytes 36 00 00 00 (hex) give 54.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// A mismatch is only logged: the Qt Test macros leave with a plain return, which a function
// returning a CDib cannot use. The caller's own checks have to catch a bitmap that did not load.
CDib load(const QString& name)
{
    CDib dib;
    const auto bytes = readBytes(dataPath(QStringLiteral("valid/") + name));
    if (dib.Read(bytes) != bytes.size())
        qWarning("fixture %s did not load", qPrintable(name));
    return dib;
}

} // namespace

class DibTest : public QObject {
    Q_OBJECT

private slots:
    // Rows are named after the file, so a failure points at its fixture, and a new .bmp in the
    // folder joins the test without a change here.
    void savesEveryStandardFileByteForByte_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString& path : dataFiles(QStringLiteral("valid")))
            if (!path.endsWith(QLatin1String("desktop24_5x3.bmp"))) // has the 4-byte gap
                QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
    }
    void savesEveryStandardFileByteForByte()
    {
        QFETCH(QString, path);
        const auto file = readBytes(path);
        CDib dib;
        // Read returns the number of bytes it took, so equality means that nothing was left over
        // at the end.
        QCOMPARE(dib.Read(file), file.size());
        QVERIFY(dib.Save() == file);
    }

    void savesTheDesktopMapInTheStandardLayout()
    {
        // The desktop program writes 58-byte headers (four zero bytes before
        // the rows); saving writes the rows right after the header.
        const auto file = readBytes(dataPath(QStringLiteral("valid/desktop24_5x3.bmp")));
        CDib dib;
        QCOMPARE(dib.Read(file), file.size());
        const auto saved = dib.Save();
        QCOMPARE(saved.size(), file.size() - 4);
        // The size field at offset 2 has to follow the shorter file; copying the old header would
        // leave it 4 too high.
        QCOMPARE(le32(saved, 2), std::uint32_t(saved.size()));
        QCOMPARE(le32(saved, 10), 54u);
        // Bytes 14 to 53 are the 40-byte info header, which must come through unchanged.
        QVERIFY(std::equal(saved.begin() + 14, saved.begin() + 54, file.begin() + 14));
        // The rows start at 54 in the saved file and at 58 in the source.
        QVERIFY(std::equal(saved.begin() + 54, saved.end(), file.begin() + 58));
        // Saving what was saved changes nothing more, so the layout is converted once and then
        // stays stable.
        CDib again;
        QCOMPARE(again.Read(saved), saved.size());
        QVERIFY(again.Save() == saved);
    }

    void storesTheImageSizeOfUncompressedBitmaps()
    {
        auto file = readBytes(dataPath(QStringLiteral("valid/console24_3x2.bmp")));
        const auto expected = file;
        // Offset 34 holds the image size, which BMP lets a writer leave at zero for uncompressed
        // rows. Save must therefore work it out from the width and height.
        std::fill(file.begin() + 34, file.begin() + 38, std::uint8_t{0});
        CDib dib;
        QVERIFY(dib.Read(file) > 0);
        QVERIFY(dib.Save() == expected); // 2 rows of 12 bytes
        // Makes sure that the fixture itself stores the size; with a zero there the comparison
        // above would not show that Save fills it in. A row is 3 * 3 = 9 bytes, padded to 12.
        QCOMPARE(le32(expected, 34), 24u);
    }

    // A colours-used field of 0 stands for the full table of 2 to the power of the bit count, so 4
    // bits give 16. A nonzero field gives the length itself, and 24 bits have no table.
    void countsColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<unsigned>("colours");
        QTest::addColumn<int>("bits");
        QTest::newRow("1 bit, colours used 0") << "pal1_10x3.bmp" << 2u << 1;
        QTest::newRow("4 bits, colours used 0") << "pal4_5x2.bmp" << 16u << 4;
        QTest::newRow("8 bits, colours used 0") << "pal8_4x4.bmp" << 256u << 8;
        QTest::newRow("8 bits, colours used 12") << "pal8_used12_6x3.bmp" << 12u << 8;
        QTest::newRow("RLE8") << "rle8_4x2.bmp" << 256u << 8;
        QTest::newRow("24 bits") << "console24_3x2.bmp" << 0u << 24;
    }
    void countsColours()
    {
        QFETCH(QString, name);
        QFETCH(unsigned, colours);
        QFETCH(int, bits);
        const CDib dib = load(name);
        QCOMPARE(dib.BitCount(), bits);
        QCOMPARE(dib.NumColors(), colours);
        // PaletteSize counts bytes, 4 to an entry: 12 colours take 48.
        QCOMPARE(dib.PaletteSize(), std::size_t{colours} * 4);
        QCOMPARE(dib.Palette().size(), std::size_t{colours});
        // Palette entries are the colour table's (blue, green, red, reserved)
        // turned round.
        for (unsigned i = 0; i < colours; ++i) {
            // Info holds the 40-byte header with the colour table right behind it, so entry 3
            // starts at byte 52.
            const std::uint8_t* entry = dib.Info().data() + 40 + 4 * i;
            QCOMPARE(dib.Palette()[i].red, entry[2]);
            QCOMPARE(dib.Palette()[i].green, entry[1]);
            QCOMPARE(dib.Palette()[i].blue, entry[0]);
        }
    }

    void keepsTheStoredRunLengthData()
    {
        const auto file = readBytes(dataPath(QStringLiteral("valid/rle4_4x2.bmp")));
        CDib dib;
        QVERIFY(dib.Read(file) > 0);
        QCOMPARE(dib.Compression(), 2u);
        // This is the length of the encoded data. Decoded, the picture would take 2 rows of 4
        // bytes, so 10 shows that the data was not expanded.
        QCOMPARE(dib.ImageSize(), std::size_t{10});
        QCOMPARE(dib.Save().size(), file.size());
    }

    void refusesMalformedFiles_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString& path : dataFiles(QStringLiteral("malformed")))
            QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
    }
    void refusesMalformedFiles()
    {
        QFETCH(QString, path);
        // Starts from a loaded bitmap so that the checks below prove that a failed Read clears the
        // old contents rather than leaving them half replaced.
        CDib dib = load(QStringLiteral("pal8_4x4.bmp"));
        QVERIFY(dib.HasBitmap());
        QCOMPARE(dib.Read(readBytes(path)), std::size_t{0});
        QVERIFY(!dib.HasBitmap());
        QCOMPARE(dib.Width(), 0);
        QCOMPARE(dib.Height(), 0);
        QVERIFY(dib.Save().empty());
        QVERIFY(dib.ToClipboardBlock().empty());
    }

    void packsForTheClipboard_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString& path : dataFiles(QStringLiteral("valid")))
            QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
    }
    void packsForTheClipboard()
    {
        QFETCH(QString, path);
        CDib source;
        QVERIFY(source.Read(readBytes(path)) > 0);
        const auto block = source.ToClipboardBlock();
        // The clipboard form is the info header, table and rows without the 14-byte file header.
        QCOMPARE(block.size(), 40 + source.PaletteSize() + source.ImageSize());
        CDib pasted;
        QVERIFY(pasted.FromClipboardBlock(block));
        QVERIFY(pasted.Info() == source.Info());
        QVERIFY(pasted.Bits() == source.Bits());
    }

    void refusesMalformedClipboardBlocks()
    {
        const CDib source = load(QStringLiteral("pal4_5x2.bmp"));
        const auto block = source.ToClipboardBlock();
        // Overwrites one little-endian 32-bit field in a copy, so the good block stays usable for
        // the next case.
        auto patched = [&block](std::size_t at, std::uint32_t value) {
            auto copy = block;
            for (int i = 0; i < 4; ++i)
                copy[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
            return copy;
        };
        // The cuts stop one byte short of a boundary; the 16-colour table, for example, takes 64
        // bytes and gets 63. The patched numbers aim at size arithmetic: 0xFFFFFFFF colours times
        // 4 does not fit in 32 bits, and 0x80000000 read as a signed height has no positive
        // counterpart.
        const std::vector<std::vector<std::uint8_t>> bad = {
            {}, std::vector<std::uint8_t>(block.begin(), block.begin() + 39),  // header cut
            std::vector<std::uint8_t>(block.begin(), block.begin() + 40 + 63), // table cut
            std::vector<std::uint8_t>(block.begin(), block.end() - 1),         // rows cut
            patched(0, 108),                                                   // header size
            patched(32, 0xFFFFFFFF),                                           // colours used
            patched(4, 0x7FFFFFFF),                                            // width
            patched(8, 0x80000000),                                            // height
        };
        // The target differs from the source in depth and size, so a partly applied paste would
        // show up in its saved bytes.
        CDib target = load(QStringLiteral("console24_3x2.bmp"));
        const auto before = target.Save();
        for (std::size_t i = 0; i < bad.size(); ++i) {
            QVERIFY2(!target.FromClipboardBlock(bad[i]), qPrintable(QString::number(i)));
            QVERIFY(target.Save() == before); // a failed paste keeps the bitmap
        }
    }

    void decodesForDrawing()
    {
        // 24 bits: row 0 in the file is the bottom row of the picture.
        const CDib map = load(QStringLiteral("console24_3x2.bmp"));
        const QImage image = dibToImage(map);
        QCOMPARE(image.size(), QSize(3, 2));
        // Stored pixels run blue, green, red, hence the reversed indexes in the comparison.
        const std::uint8_t* bottomLeft = map.Bits().data();
        QCOMPARE(image.pixel(0, 1), qRgb(bottomLeft[2], bottomLeft[1], bottomLeft[0]));

        // RLE8: the bottom row is four pixels of colour 1.
        const CDib rle = load(QStringLiteral("rle8_4x2.bmp"));
        const QImage decoded = dibToImage(rle);
        QCOMPARE(decoded.size(), QSize(4, 2));
        const DibPaletteEntry one = rle.Palette()[1];
        for (int x = 0; x < 4; ++x)
            QCOMPARE(decoded.pixel(x, 1), qRgb(one.red, one.green, one.blue));

        // Top-down rows: the first stored row is the top of the picture.
        const CDib topDown = load(QStringLiteral("topdown24_2x3.bmp"));
        const std::uint8_t* first = topDown.Bits().data();
        QCOMPARE(dibToImage(topDown).pixel(0, 0), qRgb(first[2], first[1], first[0]));

        // A CDib without a bitmap decodes to a null image, not to an empty picture with a size.
        QVERIFY(dibToImage(CDib()).isNull());
    }

    void convertsPicturesFromOtherPrograms()
    {
        QImage picture(3, 2, QImage::Format_ARGB32);
        picture.fill(qRgb(10, 20, 30));
        picture.setPixel(0, 1, qRgb(200, 100, 50)); // bottom left
        CDib dib;
        QVERIFY(dibFromImage(dib, picture));
        QCOMPARE(dib.Width(), 3);
        QCOMPARE(dib.Height(), 2);
        QCOMPARE(dib.BitCount(), 24);
        // Two rows of 9 bytes, padded to 12 each.
        QCOMPARE(dib.ImageSize(), std::size_t{24});
        const std::vector<std::uint8_t> firstPixel(dib.Bits().begin(), dib.Bits().begin() + 3);
        // The odd pixel was put at the bottom left because that is where bottom-up rows start: red
        // 200, green 100, blue 50 must be stored first, as 50, 100, 200.
        QVERIFY((firstPixel == std::vector<std::uint8_t>{50, 100, 200}));
        // QImage comparison takes the format into account, so the ARGB32 source is converted
        // first.
        QCOMPARE(dibToImage(dib), picture.convertToFormat(QImage::Format_RGB32));
        QVERIFY(!dibFromImage(dib, QImage()));
        // The refused null image has left the earlier bitmap in place.
        QCOMPARE(dib.Width(), 3);
    }
};

// The .moc include has to follow because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_MAIN(DibTest)
#include "dib_test.moc"
