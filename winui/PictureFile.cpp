/*
 * Loads a picture file into a CDib, choosing the decoder by the file's first bytes and not by its
 * name. readPictureFile opens the path once and makes its checks and reads through that one
 * descriptor, so they concern the same file even if the path is renamed meanwhile. PNG and JPEG go
 * to readCompressed, and anything else is tried as a BMP. Sizes are checked before pixels are
 * decoded, and failures come back as a status, with the system's reason where a system call
 * failed.
 */
#include "PictureFile.h"

#include "CDib.h"
#include "DibImage.h"
#include "NativePath.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An open file descriptor, closed with the object.
class Descriptor {
public:
    // Takes ownership of the descriptor; a negative value from a failed open is accepted and never
    // closed. Copying is deleted because two owners would close the same number twice.
    explicit Descriptor(int descriptor)
        : fd(descriptor)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

PictureRead failure(PictureRead::Status status, const QString& detail = {})
{
    PictureRead result;
    result.status = status;
    result.detail = detail;
    return result;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reads up to `count` bytes from the start of the file into `bytes`; false
// with errno set on a read error. Fewer bytes come back when the file ends
// first (it may have been cut short since it was opened).
bool readFront(int fd, std::size_t count, std::vector<std::uint8_t>& bytes)
{
    bytes.resize(count);
    std::size_t got = 0;
    while (got < count) {
        // pread takes its own offset and leaves the file position alone, so every call of
        // readFront starts at byte 0 again, even after the head has been read.
        const ssize_t n = ::pread(fd, bytes.data() + got, count - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // Drops the unfilled tail: when 100 bytes are asked for and the file ends after 60, the caller
    // gets 60 and must compare the size itself.
    bytes.resize(got);
    return true;
}

bool startsWith(const std::vector<std::uint8_t>& bytes, const char* magic, std::size_t length)
{
    return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
}

// A PNG or JPEG picture, decoded after its size was checked.
PictureRead readCompressed(int fd, std::size_t fileSize, const char* format, CDib& dib)
{
    if (fileSize > static_cast<std::size_t>(MaxCompressedPictureBytes))
        return failure(PictureRead::Status::TooManyPixels);
    std::vector<std::uint8_t> bytes;
    if (!readFront(fd, fileSize, bytes))
        return failure(PictureRead::Status::CannotOpen, systemReason(errno));
    // fromRawData does not copy, so `bytes` has to stay alive and unchanged while the buffer and
    // the reader use it.
    QByteArray data
        = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The size comes from the picture's header, before read() allocates and decodes the pixels.
    const QSize size = reader.size();
    if (!size.isValid())
        return failure(PictureRead::Status::NotABitmap);
    // The product is taken in 64 bits because two int sides can overflow 32: 65536 by 65536 is
    // already 2^32.
    if (size.width() > CDib::MaxSide || size.height() > CDib::MaxSide
        || std::int64_t{size.width()} * size.height() > CDib::MaxPixels)
        return failure(PictureRead::Status::TooManyPixels);
    const QImage image = reader.read();
    if (image.isNull() || !dibFromImage(dib, image))
        return failure(PictureRead::Status::NotABitmap);
    PictureRead result;
    result.status = PictureRead::Status::Ok;
    result.converted = true;
    return result;
}

} // namespace

PictureRead readPictureFile(const QString& path, CDib& dib)
{
    // The old picture is dropped before anything can fail, so it is gone even when the file cannot
    // be opened.
    dib.Free();
    const QByteArray name = nativePath(path);
    // O_NONBLOCK: opening a FIFO that has no writer returns at once.
    const Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return failure(PictureRead::Status::CannotOpen, systemReason(errno));
    struct stat status { };
    if (::fstat(file.get(), &status) != 0)
        return failure(PictureRead::Status::CannotOpen, systemReason(errno));
    // A directory or a FIFO can be opened for reading too, so the type is checked before the first
    // read.
    if (!S_ISREG(status.st_mode))
        return failure(PictureRead::Status::NotRegular);
    const auto fileSize = static_cast<std::size_t>(status.st_size);

    std::vector<std::uint8_t> head;
    if (!readFront(file.get(), CDib::HeadSize, head))
        return failure(PictureRead::Status::CannotOpen, systemReason(errno));
    if (startsWith(head, "\x89PNG\r\n\x1a\n", 8))
        return readCompressed(file.get(), fileSize, "png", dib);
    if (startsWith(head, "\xFF\xD8\xFF", 3))
        return readCompressed(file.get(), fileSize, "jpeg", dib);

    // The "BM" test keeps a file of another kind, whose bytes merely read as huge dimensions, from
    // being reported as too large.
    if (CDib::TooManyPixels(head) && startsWith(head, "BM", 2))
        return failure(PictureRead::Status::TooManyPixels);
    // Comparing with the file's size before reading means a header that claims more bytes than
    // exist does not cause a buffer of that size. Bytes beyond `needed` are not read.
    const std::size_t needed = CDib::FileBytesNeeded(head);
    if (needed == 0 || needed > fileSize)
        return failure(PictureRead::Status::NotABitmap);
    std::vector<std::uint8_t> bytes;
    if (!readFront(file.get(), needed, bytes))
        return failure(PictureRead::Status::CannotOpen, systemReason(errno));
    // The size is compared again because the file may have shrunk since fstat.
    if (bytes.size() < needed || dib.Read(bytes) == 0)
        return failure(PictureRead::Status::NotABitmap);
    PictureRead result;
    result.status = PictureRead::Status::Ok;
    return result;
}
