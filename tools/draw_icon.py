#!/usr/bin/env python3
"""Draws the application's icon source, icons/icon.png: a lime four-pointed star on black,
256 x 256, opaque, with smoothed edges. The star's tips reach columns 41 and 215 and rows 41 and
214. Run by hand when the picture changes; then run tools/make_icon_files.py.

Usage: draw_icon.py OUT.png
"""

import sys

sys.dont_write_bytecode = True  # keep the source tree clean

from png_rgba import write_png

SIZE = 256
LIME = (213, 255, 36)
SAMPLES = 8  # per axis, for the smoothed edges
# Tip positions in pixel-edge coordinates: left tip at x = 41, right at 216, top at y = 41,
# bottom at 215.
LEFT, RIGHT, TOP, BOTTOM = 41.0, 216.0, 41.0, 215.0
CX, CY = (LEFT + RIGHT) / 2, (TOP + BOTTOM) / 2
AX, AY = (RIGHT - LEFT) / 2, (BOTTOM - TOP) / 2
POWER = 0.62  # below 1: concave sides, sharp tips


def inside(x, y):
    u, v = abs(x - CX) / AX, abs(y - CY) / AY
    return u <= 1 and v <= 1 and u ** POWER + v ** POWER <= 1.0


def coverage(px, py):
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            if inside(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES):
                hits += 1
    return hits / (SAMPLES * SAMPLES)


def tip_coverage(px, py):
    """Tip pixels get at least a trace of colour: the star touches them even where no sample
    point falls inside its thin point."""
    c = coverage(px, py)
    if c == 0 and (
        (py == int(CY) and px in (int(LEFT), int(RIGHT) - 1))
        or (px == int(CX) and py in (int(TOP), int(BOTTOM) - 1))
    ):
        return 1 / (SAMPLES * SAMPLES)
    return c


def main():
    rgba = bytearray()
    for y in range(SIZE):
        for x in range(SIZE):
            c = tip_coverage(x, y)
            rgba += bytes(round(channel * c) for channel in LIME) + b"\xff"
    with open(sys.argv[1], "wb") as f:
        f.write(write_png(SIZE, SIZE, bytes(rgba)))


if __name__ == "__main__":
    main()
