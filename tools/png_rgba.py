"""Minimal PNG reading and writing for 8-bit RGBA images (no extra packages needed)."""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(width, height, rgba, level=9, row_filter=0):
    """PNG file bytes of an RGBA image (rows top first, 4 bytes a pixel). row_filter is the
    PNG filter of every row: 0 (none) or 2 (up); level is zlib's compression level."""
    assert len(rgba) == width * height * 4
    assert row_filter in (0, 2)
    raw = bytearray()
    stride = width * 4
    previous = bytes(stride)
    for y in range(height):
        row = rgba[y * stride : (y + 1) * stride]
        raw.append(row_filter)
        if row_filter == 2:
            raw += bytes((row[i] - previous[i]) & 0xFF for i in range(stride))
        else:
            raw += row
        previous = row
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return SIGNATURE + _chunk(b"IHDR", ihdr) + _chunk(b"IDAT", zlib.compress(bytes(raw), level)) + \
        _chunk(b"IEND", b"")


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(data):
    """(width, height, rgba bytes) of an 8-bit RGBA or RGB, non-interlaced PNG."""
    if data[:8] != SIGNATURE:
        raise ValueError("not a PNG file")
    pos, idat, header = 8, bytearray(), None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind = data[pos + 4 : pos + 8]
        body = data[pos + 8 : pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, color, _, _, interlace = header
    if depth != 8 or color not in (2, 6) or interlace != 0:
        raise ValueError("only 8-bit RGB/RGBA non-interlaced PNG files are supported")
    channels = 4 if color == 6 else 3
    raw = zlib.decompress(bytes(idat))
    stride = width * channels
    out = bytearray()
    prev = bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 0xFF
            elif f == 2:
                line[i] = (line[i] + b) & 0xFF
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif f == 4:
                line[i] = (line[i] + _paeth(a, b, c)) & 0xFF
        prev = line
        if channels == 4:
            out += line
        else:
            for x in range(width):
                out += line[x * 3 : x * 3 + 3] + b"\xff"
    return width, height, bytes(out)


def downscale(width, height, rgba, factor):
    """Box filter by an integer factor."""
    w, h = width // factor, height // factor
    out = bytearray(w * h * 4)
    n = factor * factor
    for y in range(h):
        for x in range(w):
            acc = [0, 0, 0, 0]
            for dy in range(factor):
                row = (y * factor + dy) * width
                for dx in range(factor):
                    p = (row + x * factor + dx) * 4
                    for c in range(4):
                        acc[c] += rgba[p + c]
            q = (y * w + x) * 4
            for c in range(4):
                out[q + c] = (acc[c] + n // 2) // n
    return w, h, bytes(out)
