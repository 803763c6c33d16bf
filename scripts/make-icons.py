#!/usr/bin/env python3
"""Draws the application icon (resources/Icons/vellor-N.png) at the hicolor sizes.

The icon is a blue rounded square with a white "V".
Run it again after changing the drawing; the PNGs are committed so a build needs no
image tools.
"""
import math
import os
import struct
import sys
import zlib

BLUE = (0x2D, 0x5B, 0xE3)
WHITE = (0xFF, 0xFF, 0xFF)
SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
SUPERSAMPLE = 4


def inside_rounded_square(x, y, radius):
    # x, y in 0..1; the square fills 0.04..0.96.
    lo, hi = 0.04, 0.96
    if x < lo or x > hi or y < lo or y > hi:
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def on_mark(x, y):
    # Two round-ended strokes meeting at the bottom centre; thick enough to read at 16 px.
    stroke = 0.075
    bottom = (0.5, 0.74)
    return any(distance_to_segment(x, y, *bottom, *top) <= stroke for top in ((0.2, 0.3), (0.8, 0.3)))


def pixel(x, y, size):
    covered_bg = covered_fg = 0
    n = SUPERSAMPLE
    for sy in range(n):
        for sx in range(n):
            u = (x + (sx + 0.5) / n) / size
            v = (y + (sy + 0.5) / n) / size
            if inside_rounded_square(u, v, 0.2):
                covered_bg += 1
                if on_mark(u, v):
                    covered_fg += 1
    total = n * n
    alpha = covered_bg / total
    if covered_bg == 0:
        return (0, 0, 0, 0)
    f = covered_fg / covered_bg
    rgb = tuple(round(BLUE[i] * (1 - f) + WHITE[i] * f) for i in range(3))
    return rgb + (round(alpha * 255),)


def png(size):
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            row.extend(pixel(x, y, size))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources", "Icons")
    os.makedirs(out, exist_ok=True)
    for size in SIZES:
        with open(os.path.join(out, f"vellor-{size}.png"), "wb") as f:
            f.write(png(size))


if __name__ == "__main__":
    main()
