#!/usr/bin/env python3
"""Draws the suite's icon, cmake/corvantix.ico (16, 32 and 48 pixels, 32-bit
with alpha): a battery with a lightning bolt on a blue rounded square. The
programs' icon resource, the Start-menu shortcut and the Add/Remove Programs
entry use it. Run it again after changing the drawing:
    python3 cmake/make-icon.py cmake/corvantix.ico
"""
import struct
import sys

BLUE, WHITE, YELLOW = (31, 78, 121), (255, 255, 255), (255, 196, 32)
BOLT = [(0.56, 0.16), (0.30, 0.54), (0.47, 0.54), (0.40, 0.86), (0.70, 0.44), (0.53, 0.44), (0.64, 0.16)]


def rounded(x, y, x0, y0, x1, y1, r):
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside(poly, x, y):
    hit = False
    for (ax, ay), (bx, by) in zip(poly, poly[1:] + poly[:1]):
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            hit = not hit
    return hit


def colour(x, y):
    """The colour at (x, y) in [0,1]², or None outside the icon."""
    if inside(BOLT, x, y):
        return YELLOW
    body = 0.14 <= x <= 0.80 and 0.30 <= y <= 0.70
    hollow = 0.21 <= x <= 0.73 and 0.37 <= y <= 0.63
    nub = 0.80 <= x <= 0.88 and 0.42 <= y <= 0.58
    if (body and not hollow) or nub:
        return WHITE
    if rounded(x, y, 0.02, 0.02, 0.98, 0.98, 0.2):
        return BLUE
    return None


def image(size, grid=4):
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(grid):
                for sx in range(grid):
                    c = colour((px + (sx + 0.5) / grid) / size, (py + (sy + 0.5) / grid) / size)
                    if c:
                        acc = [acc[0] + c[0], acc[1] + c[1], acc[2] + c[2], acc[3] + 1]
            n = acc[3]
            if n:
                row.append((acc[2] // n, acc[1] // n, acc[0] // n, 255 * n // (grid * grid)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    pixels = b"".join(bytes(p) for row in reversed(rows) for p in row)  # bottom-up BGRA
    mask = b"\0" * (((size + 31) // 32) * 4 * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def main():
    sizes = [16, 32, 48]
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
