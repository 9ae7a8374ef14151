#!/usr/bin/env python3
"""Draws the program's 32 x 32 icon in 16 colours or fewer and writes it as XPM text.

A log sheet with lines of contacts and, beside it, an antenna sending radio waves: a radio log
that goes on the air. Run it from anywhere; it rewrites src/ui/adif2trovak.xpm.
"""
import math
import pathlib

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
