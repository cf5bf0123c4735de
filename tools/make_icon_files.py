#!/usr/bin/env python3
"""Derives the packaging icons from the one icon source, icons/icon.png (256 x 256 RGBA):
32x32.png, 128x128.png, 128x128@2x.png (256 x 256), icon.icns and icon.ico.

Usage: make_icon_files.py ICON_DIR
"""

import os
import struct
import sys

sys.dont_write_bytecode = True  # keep the source tree clean

from png_rgba import downscale, read_png, write_png


def icns(entries):
    """entries: list of (type code, PNG bytes)."""
    body = b"".join(code + struct.pack(">I", 8 + len(png)) + png for code, png in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def ico(images):
    """images: list of (size, PNG bytes); PNG-compressed entries, as the format allows."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    directory, data = b"", b""
    for size, png in images:
        dim = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    return header + directory + data


def main():
    folder = sys.argv[1]
    with open(os.path.join(folder, "icon.png"), "rb") as f:
        width, height, rgba = read_png(f.read())
    if (width, height) != (256, 256):
        sys.exit("make_icon_files: the icon source must be 256 x 256")
    png256 = write_png(256, 256, rgba)
    png128 = write_png(*downscale(256, 256, rgba, 2))
    png32 = write_png(*downscale(256, 256, rgba, 8))
    outputs = {
        "32x32.png": png32,
        "128x128.png": png128,
        "128x128@2x.png": png256,
        "icon.icns": icns([(b"ic07", png128), (b"ic08", png256)]),
        "icon.ico": ico([(32, png32), (256, png256)]),
    }
    for name, data in outputs.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
