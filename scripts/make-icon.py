#!/usr/bin/env python3
"""Draws the program's 32 x 32 icon in 16 colours or fewer and writes it as XPM text.

A log sheet with lines of contacts and, beside it, an antenna sending radio waves: a radio log
that goes on the air. Run it from anywhere; it rewrites src/ui/adif2trovak.xpm and the Windows
icon src/win32/adif2trovak.ico (the 32 x 32 picture in 16 colours, and 16, 48 and 256 pixel
forms of the same picture for today's shells).
"""
import math
import pathlib
import struct
import zlib

SIZE = 32
PALETTE = {  # XPM character -> colour; at most 16 entries
    " ": "None",
    "o": "#1A2A40",  # outline
    "w": "#FFFFFF",  # sheet
    "s": "#D8D8D8",  # folded corner, sheet shade
    "b": "#1E4FA8",  # written lines
    "g": "#8C8C8C",  # faint lines
    "m": "#505A64",  # mast
    "r": "#FF0000",  # waves and antenna tip
    "y": "#F0B020",  # base
}
assert len(PALETTE) <= 16

canvas = [[" "] * SIZE for _ in range(SIZE)]


def put(x, y, c):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        canvas[y][x] = c


def line(x0, y0, x1, y1, c):
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(steps + 1):
        put(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), c)


def arc(cx, cy, r, start_deg, end_deg, c):
    for i in range(0, 181):
        a = math.radians(start_deg + (end_deg - start_deg) * i / 180)
        put(round(cx + r * math.cos(a)), round(cy - r * math.sin(a)), c)


# The log sheet, its top right corner folded down.
left, top, right, bottom, fold = 1, 3, 18, 30, 5
for y in range(top, bottom + 1):
    for x in range(left, right + 1):
        into_fold = x - (right - fold)
        if into_fold <= 0 or y - top > fold:
            put(x, y, "w")
        elif into_fold < y - top:
            put(x, y, "s")
line(left, top, right - fold, top, "o")
line(left, top, left, bottom, "o")
line(left, bottom, right, bottom, "o")
line(right, top + fold, right, bottom, "o")
line(right - fold, top, right, top + fold, "o")
line(right - fold, top, right - fold, top + fold, "o")
line(right - fold, top + fold, right, top + fold, "o")
for n, y in enumerate(range(10, bottom - 1, 3)):
    line(left + 3, y, right - 3 - (n % 3) * 2, y, "b" if n % 2 == 0 else "g")

# The antenna: a mast on a tripod, a red tip, waves to both sides.
mx, tip = 25, 10
line(mx, tip + 1, mx, bottom - 1, "m")
line(mx, tip + 15, mx - 4, bottom - 1, "m")
line(mx, tip + 15, mx + 4, bottom - 1, "m")
line(mx - 5, bottom, mx + 5, bottom, "y")
line(mx - 2, tip + 5, mx + 2, tip + 5, "m")
line(mx - 3, tip + 9, mx + 3, tip + 9, "m")
for dx, dy in ((0, 0), (-1, 0), (1, 0), (0, -1), (0, 1)):
    put(mx + dx, tip + dy, "r")
for radius in (3, 6):
    arc(mx, tip, radius, -50, 50, "r")
    arc(mx, tip, radius, 130, 230, "r")

rows = ["".join(r) for r in canvas]
used = {c for r in rows for c in r}
colours = [(c, v) for c, v in PALETTE.items() if c in used]
out = ["/* XPM */", "static const char* const adif2trovak_xpm[] = {",
       f'"{SIZE} {SIZE} {len(colours)} 1",']
out += [f'"{c} c {v}",' for c, v in colours]
out += [f'"{r}",' for r in rows[:-1]] + [f'"{rows[-1]}"', "};"]
target = pathlib.Path(__file__).resolve().parent.parent / "src" / "ui" / "adif2trovak.xpm"
target.write_text("\n".join(out) + "\n")
print(f"wrote {target.name}: {SIZE}x{SIZE}, {len(colours)} colours")


# The Windows icon. Each size is the 32 x 32 picture: 16 averages 2 x 2 pixels, 48 averages
# 2 x 2 pixels of the picture tripled, 256 is the picture with each pixel drawn 8 x 8 (PNG).
def rgba(c):
    value = PALETTE[c]
    if value == "None":
        return (0, 0, 0, 0)
    return (int(value[1:3], 16), int(value[3:5], 16), int(value[5:7], 16), 255)


def scaled(factor):
    return [[rgba(rows[y // factor][x // factor]) for x in range(SIZE * factor)]
            for y in range(SIZE * factor)]


def halved(pixels):
    out = []
    for y in range(0, len(pixels), 2):
        row = []
        for x in range(0, len(pixels[y]), 2):
            block = [pixels[y + dy][x + dx] for dy in (0, 1) for dx in (0, 1)]
            alpha = sum(p[3] for p in block)
            if alpha == 0:
                row.append((0, 0, 0, 0))
                continue
            row.append(tuple(round(sum(p[i] * p[3] for p in block) / alpha) for i in range(3))
                       + (round(alpha / 4),))
        out.append(row)
    return out


def and_mask(pixels):
    size = len(pixels)
    stride = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(pixels):
        bits = bytearray(stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return mask


def bmp_32bit(pixels):
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    data = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(pixels) for p in row)
    return header + data + and_mask(pixels)


def bmp_16_colours():
    used_chars = [c for c, _ in colours]
    palette = b"".join(bytes((rgba(c)[2], rgba(c)[1], rgba(c)[0], 0)) for c in used_chars)
    palette += bytes(4 * (16 - len(used_chars)))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    data = b""
    for row in reversed(rows):
        indices = [used_chars.index(c) for c in row]
        data += bytes((indices[x] << 4) | indices[x + 1] for x in range(0, SIZE, 2))
    return header + palette + data + and_mask([[rgba(c) for c in row] for row in rows])


def png(pixels):
    size = len(pixels)
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


images = [  # (size, colours in the directory entry, bits per pixel, data)
    (16, 0, 32, bmp_32bit(halved(scaled(1)))),
    (32, 16, 4, bmp_16_colours()),
    (48, 0, 32, bmp_32bit(halved(scaled(3)))),
    (256, 0, 32, png(scaled(8))),
]
icon = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, count, bits, data in images:
    icon += struct.pack("<BBBBHHII", size % 256, size % 256, count, 0, 1, bits, len(data), offset)
    offset += len(data)
icon += b"".join(data for *_, data in images)
ico = pathlib.Path(__file__).resolve().parent.parent / "src" / "win32" / "adif2trovak.ico"
ico.write_bytes(icon)
print(f"wrote {ico.name}: {', '.join(str(size) for size, *_ in images)} pixels")
