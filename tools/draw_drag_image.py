#!/usr/bin/env python3
"""Draws the drag image, icons/drag.png: the picture under the cursor while a sample is dragged
out of the window. 32 x 32, 8-bit RGBA, every pixel opaque: a black square with a lime
four-pointed star in its centre.

The star is two bars two pixels wide (columns 15 and 16, rows 15 and 16, counted from 0 at the
top left), each reaching from pixel 5 to pixel 26. Near the crossing the bars widen: along the
vertical bar rows 12 and 13 span columns 14 to 17 and row 14 spans columns 12 to 19; rows 17 to
19 mirror them, and the horizontal bar widens the same way. The lime is brightest at the
crossing and dims toward the tips; the pixels around the star take a trace of the lime nearby,
which softens its edges.

Run by hand when the picture changes; the build embeds the file as it is.

Usage: draw_drag_image.py OUT.png
"""

import math
import sys

sys.dont_write_bytecode = True  # keep the source tree clean

from png_rgba import write_png

SIZE = 32
CENTRE = 15.5  # between pixels 15 and 16, on both axes
BRIGHT = (220, 255, 37)  # at the crossing
DIM = (85, 102, 14)  # at the tips, pixels 5 and 26
FIRST, LAST = 5, 26
# The width of the vertical bar row by row where it widens (the horizontal bar alike).
WIDENED = {12: (14, 17), 13: (14, 17), 14: (12, 19), 17: (12, 19), 18: (14, 17), 19: (14, 17)}
# How much of the nearby lime a pixel just outside the star takes: beside it, or only corner
# to corner.
EDGE_SIDE = 0.35
EDGE_CORNER = 0.12
# These compression settings make the file 666 bytes.
ZLIB_LEVEL = 2
ROW_FILTER = 2  # "up"


def star_pixels():
    pixels = set()
    for along in range(FIRST, LAST + 1):
        for across in (15, 16):
            pixels.add((across, along))
            pixels.add((along, across))
    for row, (first, last) in WIDENED.items():
        for column in range(first, last + 1):
            pixels.add((column, row))
            pixels.add((row, column))
    return pixels


def lime_at(x, y):
    """The star's colour at a pixel: from BRIGHT at the crossing to DIM at the tips."""
    nearest = math.hypot(0.5, 0.5)
    tip = math.hypot(0.5, CENTRE - FIRST)
    t = min(max((math.hypot(x - CENTRE, y - CENTRE) - nearest) / (tip - nearest), 0.0), 1.0)
    return [b + (d - b) * t for b, d in zip(BRIGHT, DIM)]


def pixel(x, y, star):
    if (x, y) in star:
        share = 1.0
    else:
        share = 0.0
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                if (x + dx, y + dy) in star:
                    share = max(share, EDGE_SIDE if dx == 0 or dy == 0 else EDGE_CORNER)
    return bytes(round(channel * share) for channel in lime_at(x, y)) + b"\xff"


def main():
    star = star_pixels()
    rgba = b"".join(pixel(x, y, star) for y in range(SIZE) for x in range(SIZE))
    with open(sys.argv[1], "wb") as f:
        f.write(write_png(SIZE, SIZE, rgba, level=ZLIB_LEVEL, row_filter=ROW_FILTER))


if __name__ == "__main__":
    main()
