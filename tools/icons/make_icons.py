#!/usr/bin/env python3
"""Draws the programs' icons (16, 32 and 48 pixels, 32-bit) and writes them as .ico files.

Run once when a design changes; the .ico files are committed beside the programs' resources.
  stagehand.ico  a blue box with a downward arrow (installing)
  doorman.ico    a door frame with an open door on a white ground
"""
import struct
import sys


def ico(images):
    """images: list of (size, rows) where rows[y][x] = (r, g, b, a), top row first."""
    head = struct.pack('<HHH', 0, 1, len(images))
    entries, blobs = b'', b''
    offset = 6 + 16 * len(images)
    for size, rows in images:
        pixels = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
        mask_row = ((size + 31) // 32) * 4
        mask = b'\0' * (mask_row * size)
        bih = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
        blob = bih + pixels + mask
        entries += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        blobs += blob
        offset += len(blob)
    return head + entries + blobs


def stagehand(size):
    s = size / 32.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            fx, fy = x / s, y / s
            px = (0, 0, 0, 0)
            if 3 <= fx < 29 and 14 <= fy < 29:            # box
                edge = fx < 4 or fx >= 28 or fy < 15 or fy >= 28
                px = (0, 64, 128, 255) if edge else (0, 128, 192, 255)
            shaft = 13 <= fx < 19 and 2 <= fy < 14
            head = 8 <= fy < 20 and abs(fx - 16) <= (20 - fy) * 0.75
            if shaft or head:                              # arrow
                px = (255, 255, 255, 255) if (14 <= fx < 18 or abs(fx - 16) < (19 - fy) * 0.6) else (200, 0, 0, 255)
                if shaft and not (14 <= fx < 18):
                    px = (200, 0, 0, 255)
            row.append(px)
        rows.append(row)
    return rows


def doorman(size):
    s = size / 32.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            fx, fy = x / s, y / s
            px = (0, 0, 0, 0)
            if 6 <= fx < 26 and 2 <= fy < 30:
                px = (90, 60, 30, 255) if (fx < 8 or fx >= 24 or fy < 4) else (255, 255, 255, 255)
            if 8 <= fx < 18 and 4 + (fx - 8) * 0.3 <= fy < 30 - (fx - 8) * 0.3:
                px = (0, 128, 192, 255)
            if 15 <= fx < 17 and 16 <= fy < 18:
                px = (255, 215, 0, 255)
            row.append(px)
        rows.append(row)
    return rows


def main(out_stagehand, out_doorman):
    with open(out_stagehand, 'wb') as f:
        f.write(ico([(n, stagehand(n)) for n in (16, 32, 48)]))
    with open(out_doorman, 'wb') as f:
        f.write(ico([(n, doorman(n)) for n in (16, 32, 48)]))


if __name__ == '__main__':
    main(*sys.argv[1:3])
