"""Helpers for writing C++ source text from the build-time generators."""


def cpp_string(text):
    """A C++ narrow string literal holding exactly the UTF-8 bytes of text (or bytes)."""
    data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    out = ['"']
    for b in data:
        c = chr(b)
        if c == '"':
            out.append('\\"')
        elif c == "\\":
            out.append("\\\\")
        elif c == "?":
            out.append("\\?")  # no trigraphs
        elif 0x20 <= b < 0x7F:
            out.append(c)
        else:
            out.append("\\%03o" % b)  # octal escapes stop after three digits
    out.append('"')
    return "".join(out)


def cpp_sv(text):
    """A std::string_view expression with the exact length (embedded NULs included)."""
    data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    return "std::string_view(%s, %d)" % (cpp_string(data), len(data))


def cpp_bytes(data, per_line=20):
    lines = []
    for i in range(0, len(data), per_line):
        lines.append("    " + ", ".join(str(b) for b in data[i : i + per_line]) + ",")
    return "\n".join(lines)


def cpp_bool(value):
    return "true" if value else "false"


def cpp_double(value):
    return repr(float(value))
