#!/usr/bin/env python3
"""Writes the default window icon's pixels (RGBA, top row first) as a C++ constant.

Usage: embed_icon.py ICON.png OUT.cpp
"""

import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cxx_literals import write_byte_span_source  # noqa: E402
from png_rgba import read_png  # noqa: E402


def main():
    with open(sys.argv[1], "rb") as f:
        width, height, rgba = read_png(f.read())
    if (width, height) != (256, 256):
        sys.exit("embed_icon: the icon must be 256 x 256, not %d x %d" % (width, height))
    write_byte_span_source(
        sys.argv[2], "tools/embed_icon.py from icons/icon.png", "context/generated_data.hpp",
        "zerovo::context::generated", "kDefaultWindowIconRgba", rgba, 32)


if __name__ == "__main__":
    main()
