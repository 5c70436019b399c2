#pragma once
// The bridge between CDib and Qt's pictures: drawing a bitmap needs a QImage,
// and a picture pasted from another program arrives as one.
#include <QImage>

class CDib;

// The bitmap as a QImage for drawing, colour table applied; a null image when
// there is no bitmap or it cannot be decoded.
QImage dibToImage(const CDib& dib);

// Replaces the bitmap with an uncompressed 24-bit copy of the picture (alpha
// dropped). Returns false, keeping the bitmap, when the picture is null or too
// large.
bool dibFromImage(CDib& dib, const QImage& image);
