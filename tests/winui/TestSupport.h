#pragma once
// Helpers shared by the desktop tests: fixture files, and a message handler
// that records message boxes instead of showing them.
#include "MessageSink.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdint>
#include <span>
#include <vector>

namespace testsupport {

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
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

// Message boxes shown since the last clear(); each is answered with `answer`.
struct Messages {
    static QStringList& texts()
    {
        static QStringList shown;
        return shown;
    }
    static QMessageBox::StandardButton& answer()
    {
        static QMessageBox::StandardButton button = QMessageBox::Ok;
        return button;
    }
    static QMessageBox::StandardButton record(QWidget*, QMessageBox::Icon, const QString& text,
                                              QMessageBox::StandardButtons)
    {
        texts().append(text);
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
        answer() = QMessageBox::Ok;
    }
};

} // namespace testsupport
