#!/usr/bin/env python3
"""Writes the drag image's PNG file, byte for byte and undecoded, as a C++ constant.

Usage: embed_drag_image.py DRAG.png OUT.cpp
"""

import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cxx_literals import write_byte_span_source  # noqa: E402
from png_rgba import SIGNATURE  # noqa: E402


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    if not data.startswith(SIGNATURE):
        sys.exit("embed_drag_image: %s is not a PNG file" % sys.argv[1])
    write_byte_span_source(
        sys.argv[2], "tools/embed_drag_image.py from icons/drag.png", "commands/drag_image.hpp",
        "zerovo::commands", "kDragImagePng", data, 24)


if __name__ == "__main__":
    main()
