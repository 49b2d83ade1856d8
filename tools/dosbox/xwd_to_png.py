#!/usr/bin/env python3
"""Turns an X window dump (xwd, 24 or 32 bits a pixel, as Xvfb gives it)
into a PNG, the same bytes for the same picture.

usage: xwd_to_png.py < dump.xwd > picture.png
"""
import struct
import sys
import zlib


def pixels(dump):
    fields = struct.unpack_from('>25I', dump)
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, colours = fields[7], fields[11], fields[12], fields[19]
    # With a window open, Xvfb's dump can say 24 bits a pixel over rows of
    # 4 bytes a pixel: the row length tells.
    size = bytes_per_line // width
    if bits_per_pixel not in (24, 32) or size not in (3, 4):
        sys.exit(f'xwd_to_png: {bits_per_pixel} bits, {size} bytes a pixel: only 24-bit colour is read')
    start = header_size + colours * 12
    # Little-endian pixels are B, G, R (, unused); big-endian (unused,) R, G, B.
    order = (2, 1, 0) if byte_order == 0 else tuple(range(size - 3, size))
    rows = []
    for y in range(height):
        line = dump[start + y * bytes_per_line:start + y * bytes_per_line + width * size]
        rgb = bytearray(width * 3)
        for i, channel in enumerate(order):
            rgb[i::3] = line[channel::size]
        rows.append(bytes(rgb))
    return width, height, rows


def png(width, height, rows):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    raw = b''.join(b'\0' + row for row in rows)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main():
    sys.stdout.buffer.write(png(*pixels(sys.stdin.buffer.read())))


if __name__ == '__main__':
    main()
