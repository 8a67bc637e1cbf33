#!/usr/bin/env python3
"""Turns an X11 PCF bitmap font into the C++ glyph table the window's text drawing embeds.

Run once (the output is committed); the program itself reads no font files:
    python3 kit/tools/make_font.py /usr/share/fonts/X11/misc/8x13-ISO8859-1.pcf.gz \
        > kit/src/window/BitmapFont8x13.cpp
The input comes from Debian's xfonts-base package (X11 "misc-fixed", public domain).
Only fixed-width 8-pixel fonts are accepted; glyphs for ASCII 32-126 are written as
one byte per row, most significant bit leftmost, in a cell whose row `ascent` is the
first row below the baseline.
"""

import gzip
import struct
import sys

PCF_PROPERTIES = 1 << 0
PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8

PCF_COMPRESSED_METRICS = 0x100
FIRST, LAST = 32, 126
CELL_WIDTH = 8


class Table:
    """One PCF table: its format word decides byte order for everything after it."""

    def __init__(self, data, offset):
        self.data = data
        self.format = struct.unpack_from("<I", data, offset)[0]
        self.pos = offset + 4
        self.order = ">" if self.format & 4 else "<"

    def read(self, code):
        value = struct.unpack_from(self.order + code, self.data, self.pos)
        self.pos += struct.calcsize(self.order + code)
        return value if len(value) > 1 else value[0]


def load_tables(data):
    if data[:4] != b"\x01fcp":
        sys.exit("not a PCF font")
    (count,) = struct.unpack_from("<i", data, 4)
    tables = {}
    for i in range(count):
        kind, _fmt, _size, offset = struct.unpack_from("<iiii", data, 8 + 16 * i)
        tables[kind] = offset
    return tables


def read_properties(data, offset):
    t = Table(data, offset)
    count = t.read("i")
    raw = [t.read("ibi") for _ in range(count)]
    t.pos += (4 - (count & 3)) & 3
    size = t.read("i")
    strings = data[t.pos : t.pos + size]

    def string_at(o):
        return strings[o : strings.index(b"\0", o)].decode("latin-1")

    return {
        string_at(name): (string_at(value) if is_string else value)
        for name, is_string, value in raw
    }


def read_metrics(data, offset):
    t = Table(data, offset)
    if t.format & PCF_COMPRESSED_METRICS:
        count = t.read("h")
        return [tuple(b - 0x80 for b in t.read("5B")) for _ in range(count)]
    count = t.read("i")
    return [t.read("hhhhhH")[:5] for _ in range(count)]


def read_bitmaps(data, offset, metrics):
    t = Table(data, offset)
    count = t.read("i")
    offsets = [t.read("i") for _ in range(count)]
    sizes = [t.read("i") for _ in range(4)]
    base = t.pos
    row_pad = 1 << (t.format & 3)
    msb_bit_first = bool(t.format & 8)
    if (t.format >> 4) & 3:
        sys.exit("scan units wider than a byte are not handled")
    glyphs = []
    for (lsb, rsb, _width, ascent, descent), start in zip(metrics, offsets):
        bits_wide = rsb - lsb
        stride = ((bits_wide + 7) // 8 + row_pad - 1) // row_pad * row_pad
        rows = []
        for r in range(ascent + descent):
            row = data[base + start + r * stride : base + start + (r + 1) * stride]
            pixels = []
            for x in range(bits_wide):
                byte = row[x // 8]
                bit = 7 - x % 8 if msb_bit_first else x % 8
                pixels.append((byte >> bit) & 1)
            rows.append(pixels)
        glyphs.append(rows)
    assert len(data) >= base + sizes[t.format & 3]
    return glyphs


def read_encodings(data, offset):
    t = Table(data, offset)
    min2, max2, min1, max1, _default = t.read("hhhhh")
    per_row = max2 - min2 + 1
    table = [t.read("H") for _ in range(per_row * (max1 - min1 + 1))]

    def glyph_of(code):
        hi, lo = code >> 8, code & 0xFF
        if not (min1 <= hi <= max1 and min2 <= lo <= max2):
            return None
        index = table[(hi - min1) * per_row + lo - min2]
        return None if index == 0xFFFF else index

    return glyph_of


def read_ascent_descent(data, tables):
    kind = PCF_BDF_ACCELERATORS if PCF_BDF_ACCELERATORS in tables else PCF_ACCELERATORS
    t = Table(data, tables[kind])
    t.pos += 8  # flag bytes
    return t.read("i"), t.read("i")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    path = sys.argv[1]
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        data = f.read()
    tables = load_tables(data)
    props = read_properties(data, tables[PCF_PROPERTIES])
    metrics = read_metrics(data, tables[PCF_METRICS])
    glyphs = read_bitmaps(data, tables[PCF_BITMAPS], metrics)
    glyph_of = read_encodings(data, tables[PCF_BDF_ENCODINGS])
    font_ascent, font_descent = read_ascent_descent(data, tables)
    height = font_ascent + font_descent

    cells = []
    for code in range(FIRST, LAST + 1):
        index = glyph_of(code)
        cell = [0] * height
        if index is not None:
            lsb, _rsb, width, ascent, _descent = metrics[index]
            if width != CELL_WIDTH:
                sys.exit(f"glyph {code} is {width} pixels wide, not {CELL_WIDTH}")
            for r, pixels in enumerate(glyphs[index]):
                y = font_ascent - ascent + r
                for x, on in enumerate(pixels):
                    cx = lsb + x
                    if on and 0 <= y < height and 0 <= cx < CELL_WIDTH:
                        cell[y] |= 0x80 >> cx
        cells.append(cell)

    out = sys.stdout
    out.write("// Glyphs of ASCII 32-126 from the X11 misc-fixed font, generated by\n")
    out.write("// kit/tools/make_font.py; do not edit.\n")
    out.write(f"// Source: {props.get('FONT', '?')}\n")
    out.write("// from Debian's xfonts-base; licence: public domain (its COPYING: \"Public domain\n")
    out.write("// font.  Share and enjoy.\").\n")
    out.write('#include "BitmapFont8x13.h"\n\n')
    out.write("namespace bitmap_font {\n\n")
    out.write(f"static_assert(kHeight == {height} && kAscent == {font_ascent}, \"regenerate\");\n\n")
    out.write("const unsigned char kGlyphs[kLast - kFirst + 1][kHeight] = {\n")
    for code, cell in zip(range(FIRST, LAST + 1), cells):
        shown = {" ": "space", "\\": "backslash"}.get(chr(code), chr(code))
        row = ", ".join(f"0x{b:02x}" for b in cell)
        out.write(f"    {{{row}}},  // {shown}\n")
    out.write("};\n\n}  // namespace bitmap_font\n")


if __name__ == "__main__":
    main()
