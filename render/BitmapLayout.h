#pragma once
// The two framings of the same 24-bit bitmap data. The console program writes
// the 54-byte header; the desktop program writes 58 bytes (four zero bytes
// before the pixel rows and the image-size field filled in). Readers find the
// rows through the pixel-data offset, so both read back alike.
enum class BitmapLayout {
    Console, // 54-byte header
    Desktop  // 58-byte header
};
