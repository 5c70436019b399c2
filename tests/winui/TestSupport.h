#pragma once
// Helpers shared by the desktop tests: fixture files, and a message handler
// that records message boxes instead of showing them.
#include "BitmapLayout.h"
#include "MessageSink.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <cstdint>
#include <span>
#include <vector>

namespace testsupport {

// Empties the program's settings store (the names are those the program sets).
inline void clearSettings()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
    QCoreApplication::setApplicationName(QStringLiteral("Terravox"));
    QSettings().clear();
}

inline QString dataPath(const QString& relative)
{
    return QDir(QString::fromLocal8Bit(qgetenv("GEOWEAVE_TEST_DATA"))).filePath(relative);
}

inline QStringList dataFiles(const QString& folder)
{
    const QDir dir(dataPath(folder));
    QStringList files;
    for (const QString& name : dir.entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name))
        files.append(dir.filePath(name));
    return files;
}

inline std::vector<std::uint8_t> readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

inline bool writeBytes(const QString& path, std::span<const std::uint8_t> bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()))
        == static_cast<qint64>(bytes.size());
}

// Message boxes shown since the last clear(), every box of the program
// (the one message sink); each is answered with `answer`.
struct Messages {
    static QStringList& texts()
    {
        static QStringList shown;
        return shown;
    }
    static QStringList& captions()
    {
        static QStringList shown;
        return shown;
    }
    // The secondary texts, one per box (empty when a box had none).
    static QStringList& details()
    {
        static QStringList shown;
        return shown;
    }
    static QMessageBox::StandardButton& answer()
    {
        static QMessageBox::StandardButton button = QMessageBox::Ok;
        return button;
    }
    static QMessageBox::StandardButton record(QWidget*, QMessageBox::Icon, const QString& caption, const QString& text,
        QMessageBox::StandardButtons, const QString& informative)
    {
        captions().append(caption);
        texts().append(text);
        details().append(informative);
        return answer();
    }
    static void install()
    {
        setMessageHandler(&Messages::record);
        clear();
    }
    static void clear()
    {
        texts().clear();
        captions().clear();
        details().clear();
        answer() = QMessageBox::Ok;
    }
    // The texts without the elapsed-time boxes of File New.
    static QStringList questions()
    {
        QStringList asked;
        for (qsizetype i = 0; i < texts().size(); ++i)
            if (captions().value(i) != QLatin1String("Terravox : Time"))
                asked.append(texts()[i]);
        return asked;
    }
};

} // namespace testsupport

namespace testsupport {

// Writes a 24-bit map in the desktop program's 58-byte layout, filled with a
// gradient so that every pixel differs from its neighbours.
inline bool writeDesktopMap(const QString& path, int width, int height)
{
    const std::size_t rowBytes = bmp::rowBytes24(static_cast<std::size_t>(width));
    const std::size_t imageSize = rowBytes * static_cast<std::size_t>(height);
    const std::size_t header = bmp::headerBytes(BitmapLayout::Desktop);
    std::vector<std::uint8_t> file(header + imageSize, 0);
    auto put32 = [&file](std::size_t at, std::size_t value) {
        for (std::size_t i = 0; i < 4; ++i)
            file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    file[bmp::SignatureAt] = bmp::Signature[0];
    file[bmp::SignatureAt + 1] = bmp::Signature[1];
    put32(bmp::FileSizeAt, file.size());
    put32(bmp::PixelOffsetAt, header);
    put32(bmp::InfoSizeAt, bmp::InfoHeaderBytes);
    put32(bmp::WidthAt, static_cast<std::size_t>(width));
    put32(bmp::HeightAt, static_cast<std::size_t>(height));
    file[bmp::PlanesAt] = 1;
    file[bmp::BitCountAt] = 24;
    put32(bmp::ImageSizeAt, imageSize);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel
                = file.data() + header + static_cast<std::size_t>(y) * rowBytes + 3 * static_cast<std::size_t>(x);
            pixel[0] = static_cast<std::uint8_t>(x);
            pixel[1] = static_cast<std::uint8_t>(y);
            pixel[2] = static_cast<std::uint8_t>(x + y);
        }
    return writeBytes(path, file);
}

} // namespace testsupport
