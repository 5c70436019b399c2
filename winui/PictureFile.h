#pragma once
// Reading a file that File Open names into a bitmap, safely: whatever the
// name points at, the interface thread never blocks on it and never reads
// more than the picture needs.
//
// - Only regular files are read. The file is opened without waiting (a FIFO
//   with no writer would otherwise hold the open for good) and refused when
//   it is a FIFO, a device, a folder or anything else that is not a file.
// - A BMP file is read up to the size its own headers give (pixel-data
//   offset plus image bytes) and no further, with plain reads: a file that
//   is cut short while it is read gives a short read, never a signal, and
//   /dev/zero-like sources are refused before any read.
// - A bitmap of more than CDib::MaxPixels pixels is refused from its header,
//   before its pixels are decoded.
// - PNG and JPEG pictures (known by their first bytes) are decoded through
//   Qt's image readers, their size checked against the same limit first, and
//   held as uncompressed 24-bit bitmaps.
#include <QString>

class CDib;

struct PictureRead {
    enum class Status {
        Ok,
        CannotOpen,    // the system refused to open or read it; detail says why
        NotRegular,    // a FIFO, a device, a folder...
        NotABitmap,    // not a complete BMP, PNG or JPEG picture
        TooManyPixels, // a picture above the pixel limit
    };
    Status status = Status::CannotOpen;
    QString detail;         // the system's reason for CannotOpen
    bool converted = false; // Ok: the picture was a PNG or JPEG
    explicit operator bool() const { return status == Status::Ok; }
};

// Reads the picture at path into dib (which holds no bitmap afterwards unless
// the result is Ok).
PictureRead readPictureFile(const QString& path, CDib& dib);

// Largest PNG or JPEG file read, in bytes.
inline constexpr qint64 MaxCompressedPictureBytes = qint64{512} << 20;
