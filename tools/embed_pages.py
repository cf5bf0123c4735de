#!/usr/bin/env python3
"""Build-time generator of the embedded page table: every file of the frontend folder becomes one
entry keyed "/" + its path, stored as one brotli stream. HTML files get the style-nonce
placeholder on each style element, and the SHA-256 hash of each inline script's exact bytes.

Usage: embed_pages.py FRONTEND_DIR OUT.cpp PAGE_SERVING_HPP [NAME=VALUE...]
Each NAME=VALUE replaces the text "@NAME@" in the HTML files before anything else is done, so
the hashes are those of the scripts as stored (the service origin is written in this way). The
placeholder is read from PAGE_SERVING_HPP (src/shell/assets/page_serving.hpp), where the
program that fills it in defines it.
"""

import base64
import hashlib
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cxx_literals import cpp_bytes, cpp_string  # noqa: E402

SPACE = b" \t\n\v\f\r"


def fail(message):
    sys.exit("embed_pages: " + message)


def style_nonce_placeholder(header):
    with open(header, encoding="utf-8") as f:
        found = re.search(r'kStyleNoncePlaceholder\s*=\s*"([^"]*)"', f.read())
    if not found:
        fail("%s defines no kStyleNoncePlaceholder" % header)
    return found.group(1).encode("ascii")


def script_hash(script):
    digest = hashlib.sha256(script).digest()
    return "'sha256-%s'" % base64.b64encode(digest).decode("ascii")


def is_name_byte(b):
    return chr(b).isalnum() and b < 0x80 or b in b"-_:"


def parse_start_tag(html, lt):
    """The start tag at `lt`: (lower-cased name, lower-cased attribute names, where the name
    ends, where the tag ends just after ">"); None when there is none or it never closes."""
    i = lt + 1
    if i >= len(html) or not (html[i] < 0x80 and chr(html[i]).isalpha()):
        return None
    start = i
    while i < len(html) and is_name_byte(html[i]):
        i += 1
    name, name_end, attributes = html[start:i].lower(), i, []
    while i < len(html):
        c = html[i]
        if c == ord(">"):
            return name, attributes, name_end, i + 1
        if c in SPACE or c == ord("/"):
            i += 1
            continue
        start = i
        while i < len(html) and html[i] not in SPACE and html[i] not in b"=>/":
            i += 1
        attributes.append(html[start:i].lower())
        while i < len(html) and html[i] in SPACE:
            i += 1
        if i < len(html) and html[i] == ord("="):
            i += 1
            while i < len(html) and html[i] in SPACE:
                i += 1
            if i < len(html) and html[i] in b"\"'":
                close = html.find(html[i:i + 1], i + 1)
                if close < 0:
                    return None
                i = close + 1
            else:
                while i < len(html) and html[i] not in SPACE and html[i] != ord(">"):
                    i += 1
    return None


def find_end_tag(html, start, name):
    needle = b"</" + name
    at = html.find(b"<", start)
    while at >= 0:
        if html[at:at + len(needle)].lower() == needle:
            return at
        at = html.find(b"<", at + 1)
    return -1


def process_html(key, html, placeholder):
    """The page written out again with the placeholder on every style element, and the hashes
    of its inline scripts (those without a src attribute)."""
    out, hashes, i = bytearray(), [], 0
    while i < len(html):
        lt = html.find(b"<", i)
        if lt < 0:
            out += html[i:]
            break
        out += html[i:lt]
        if html.startswith(b"<!--", lt):
            close = html.find(b"-->", lt + 4)
            end = len(html) if close < 0 else close + 3
            out += html[lt:end]
            i = end
            continue
        tag = parse_start_tag(html, lt)
        if tag is None:
            out += b"<"
            i = lt + 1
            continue
        name, attributes, name_end, end = tag
        if name == b"style" and b"nonce" not in attributes:
            out += html[lt:name_end] + b' nonce="' + placeholder + b'"' + html[name_end:end]
        else:
            out += html[lt:end]
        i = end
        if name in (b"script", b"style"):
            close = find_end_tag(html, i, name)
            if close < 0:
                fail("%s: unclosed <%s>" % (key, name.decode()))
            content = html[i:close]
            if name == b"script" and b"src" not in attributes and content:
                hashes.append(script_hash(content))
            out += content
            i = close
    return bytes(out), hashes


def compress(data):
    # The brotli tool of the build machine, at its best quality.
    run = subprocess.run(["brotli", "--best", "--stdout", "-"], input=data, capture_output=True)
    if run.returncode != 0:
        fail("brotli failed: " + run.stderr.decode(errors="replace"))
    return run.stdout


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: embed_pages.py FRONTEND_DIR OUT.cpp PAGE_SERVING_HPP [NAME=VALUE...]")
    root, out_path, header = sys.argv[1:4]
    substitutions = []
    for definition in sys.argv[4:]:
        name, eq, value = definition.partition("=")
        if not eq or not name:
            fail("expected NAME=VALUE, got " + definition)
        substitutions.append((("@%s@" % name).encode(), value.encode()))
    placeholder = style_nonce_placeholder(header)

    pages = []
    for folder, _, files in os.walk(root):
        for file_name in files:
            path = os.path.join(folder, file_name)
            key = "/" + os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, "rb") as f:
                data = f.read()
            hashes = []
            if os.path.splitext(file_name)[1].lower() in (".html", ".htm"):
                for name, value in substitutions:
                    data = data.replace(name, value)
                data, hashes = process_html(key, data, placeholder)
            pages.append((key.encode("utf-8"), data, hashes))
    pages.sort()

    lines = [
        "// Generated by tools/embed_pages.py from public-shell/. Do not edit.",
        '#include "context/app_context.hpp"', "", "namespace zerovo::context {",
        "namespace {", "", "using shell::CspHash;", "using shell::EmbeddedHash;",
        "using shell::EmbeddedPage;", "",
    ]
    table = []
    for n, (key, data, hashes) in enumerate(pages):
        stored = compress(data)
        lines.append("// %s: %d bytes, %d stored" % (key.decode("utf-8", "replace"), len(data),
                                                     len(stored)))
        lines.append("constexpr uint8_t kStored%d[] = {\n%s\n};" % (n, cpp_bytes(stored, 24)))
        hashes_name = "{}"
        if hashes:
            hashes_name = "kHashes%d" % n
            lines.append("constexpr EmbeddedHash %s[] = {\n%s\n};" % (hashes_name, "\n".join(
                "    {CspHash::Kind::script, %s}," % cpp_string(h) for h in hashes)))
        table.append("    {%s, kStored%d, %s}," % (cpp_string(key), n, hashes_name))
    lines += ["", "constexpr EmbeddedPage kPages[] = {"] + table + [
        "};", "", "}  // namespace", "", "EmbeddedAssetTable embedded_asset_table() {",
        "  return EmbeddedAssetTable{kPages, {}};", "}", "", "}  // namespace zerovo::context", ""]
    with open(out_path + ".tmp", "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    os.replace(out_path + ".tmp", out_path)


if __name__ == "__main__":
    main()
