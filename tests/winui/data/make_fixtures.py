#!/usr/bin/env python3
"""Writes the bitmap fixtures of the desktop tests and the fuzz corpus.

valid/      small bitmaps of every kind the program opens: 1, 4 and 8 bits
            with colour tables, 24 bits in the 54- and 58-byte layouts,
            top-down rows, RLE8 and RLE4.
malformed/  files that must be refused with "Cannot load DIB": each breaks
            one rule of the reader (named in the file name).

Run from anywhere: python3 make_fixtures.py (writes next to itself).
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def row_bytes(width, bits):
    return (bits * width + 31) // 32 * 4


def info_header(width, height, bits, compression=0, image_size=0, colors_used=0,
                header_size=40, planes=1):
    return struct.pack('<IiiHHIIiiII', header_size, width, height, planes, bits,
                       compression, image_size, 0, 0, colors_used, 0)


def bmp(info, table, pixels, gap=b'', offset=None, file_size=None, signature=b'BM'):
    body = info + table + gap
    if offset is None:
        offset = 14 + len(body)
    if file_size is None:
        file_size = 14 + len(body) + len(pixels)
    return signature + struct.pack('<IHHI', file_size, 0, 0, offset) + body + pixels


def table(count, seed):
    return b''.join(bytes(((i * 37 + seed) % 256, (i * 91 + seed) % 256,
                           (i * 13 + seed) % 256, 0)) for i in range(count))


def pattern(size, seed):
    return bytes((i * 29 + seed) % 256 for i in range(size))


def rows(width, height, bits, seed):
    """Pixel rows with zero padding (pad bytes are zero as writers make them)."""
    used = (bits * width + 7) // 8
    out = b''
    for y in range(height):
        row = bytearray(pattern(used, seed + y))
        if bits < 8 and (bits * width) % 8:
            row[-1] &= (0xFF << (8 - (bits * width) % 8)) & 0xFF
        out += bytes(row) + b'\0' * (row_bytes(width, bits) - used)
    return out


def valid():
    files = {}
    w, h = 5, 3
    px = rows(w, h, 24, 1)
    files['desktop24_5x3.bmp'] = bmp(info_header(w, h, 24, image_size=len(px)), b'', px, gap=b'\0' * 4)
    px = rows(3, 2, 24, 2)
    files['console24_3x2.bmp'] = bmp(info_header(3, 2, 24, image_size=len(px)), b'', px)
    px = rows(10, 3, 1, 3)
    files['pal1_10x3.bmp'] = bmp(info_header(10, 3, 1, image_size=len(px)), table(2, 3), px)
    px = rows(5, 2, 4, 4)
    files['pal4_5x2.bmp'] = bmp(info_header(5, 2, 4, image_size=len(px)), table(16, 4), px)
    px = rows(4, 4, 8, 5)
    files['pal8_4x4.bmp'] = bmp(info_header(4, 4, 8, image_size=len(px)), table(256, 5), px)
    px = bytes(i % 12 for i in range(row_bytes(6, 8) * 3))
    files['pal8_used12_6x3.bmp'] = bmp(info_header(6, 3, 8, image_size=len(px), colors_used=12),
                                       table(12, 6), px)
    px = rows(2, 3, 24, 7)
    files['topdown24_2x3.bmp'] = bmp(info_header(2, -3, 24, image_size=len(px)), b'', px)
    # RLE8: row 0 = 4 x index 1; row 1 = absolute run 2 3 4 5; end of bitmap.
    rle8 = bytes([4, 1, 0, 0, 0, 4, 2, 3, 4, 5, 0, 0, 0, 1])
    files['rle8_4x2.bmp'] = bmp(info_header(4, 2, 8, compression=1, image_size=len(rle8)),
                                table(256, 8), rle8)
    # RLE4: row 0 = 4 pixels alternating 1 2; row 1 = 4 pixels 3 4; end.
    rle4 = bytes([4, 0x12, 0, 0, 4, 0x34, 0, 0, 0, 1])
    files['rle4_4x2.bmp'] = bmp(info_header(4, 2, 4, compression=2, image_size=len(rle4)),
                                table(16, 9), rle4)
    return files


def malformed():
    files = {}
    px24 = rows(4, 4, 24, 1)
    good = info_header(4, 4, 24, image_size=len(px24))
    files['empty.bmp'] = b''
    files['only_signature.bmp'] = b'BM'
    files['short_file_header.bmp'] = b'BM' + b'\0' * 10
    files['not_bm.bmp'] = bmp(good, b'', px24, signature=b'MB')
    files['offset_past_end.bmp'] = bmp(good, b'', px24, offset=0x7FFFFFF0)
    files['offset_inside_header.bmp'] = bmp(good, b'', px24, offset=20)
    files['offset_huge.bmp'] = bmp(good, b'', px24, offset=0xFFFFFFFF)
    files['truncated_info.bmp'] = bmp(good, b'', px24)[:30]
    files['truncated_pixels.bmp'] = bmp(good, b'', px24)[:-1]
    files['header_size_12.bmp'] = bmp(struct.pack('<IHHHH', 12, 4, 4, 1, 24), b'', px24)
    files['header_size_124.bmp'] = bmp(info_header(4, 4, 24, header_size=124) + b'\0' * 84, b'', px24)
    files['zero_width.bmp'] = bmp(info_header(0, 4, 24), b'', px24)
    files['negative_width.bmp'] = bmp(info_header(-4, 4, 24), b'', px24)
    files['zero_height.bmp'] = bmp(info_header(4, 0, 24), b'', px24)
    files['min_height.bmp'] = bmp(info_header(4, -2**31, 24), b'', px24)
    files['huge_side.bmp'] = bmp(info_header(1 << 20, 1, 24), b'', px24)
    files['huge_area.bmp'] = bmp(info_header(60000, 60000, 1), table(2, 0), px24)
    files['planes_0.bmp'] = bmp(info_header(4, 4, 24, planes=0), b'', px24)
    files['bitcount_7.bmp'] = bmp(info_header(4, 4, 7), b'', px24)
    files['bitcount_0.bmp'] = bmp(info_header(4, 4, 0), b'', px24)
    files['colors_used_huge.bmp'] = bmp(info_header(4, 4, 8, colors_used=0xFFFFFFFF), table(256, 0), px24)
    files['colors_used_over_bits.bmp'] = bmp(info_header(4, 4, 1, colors_used=3), table(3, 0), px24)
    files['table_missing.bmp'] = bmp(info_header(4, 4, 8), b'', rows(4, 4, 8, 0))
    files['table_short.bmp'] = bmp(info_header(4, 4, 4), table(15, 0), rows(4, 4, 4, 0))
    files['bitfields.bmp'] = bmp(info_header(4, 4, 32, compression=3), struct.pack('<III', 0xF00, 0xF0, 0xF),
                                 rows(4, 4, 32, 0))
    files['jpeg_compression.bmp'] = bmp(info_header(4, 4, 24, compression=4, image_size=4), b'', px24)
    files['rle8_on_24_bits.bmp'] = bmp(info_header(4, 4, 24, compression=1, image_size=8), b'', px24)
    files['rle4_on_8_bits.bmp'] = bmp(info_header(4, 4, 8, compression=2, image_size=8), table(256, 0), px24)
    files['rle8_size_zero.bmp'] = bmp(info_header(4, 2, 8, compression=1, image_size=0), table(256, 0),
                                      bytes([0, 1]))
    files['rle8_size_past_end.bmp'] = bmp(info_header(4, 2, 8, compression=1, image_size=0x7FFFFFFF),
                                          table(256, 0), bytes([4, 1, 0, 1]))
    files['rle8_top_down.bmp'] = bmp(info_header(4, -2, 8, compression=1, image_size=4), table(256, 0),
                                     bytes([4, 1, 0, 1]))
    return files


def write(folder, files):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(path, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    write('valid', valid())
    write('malformed', malformed())
