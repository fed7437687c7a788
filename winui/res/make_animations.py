#!/usr/bin/env python3
"""Draws the five small status animations (16 x 16, 8 frames, uncompressed 8-bit AVI) that stand in
for the shell's find-folder, find-file, find-computer, copy-file and delete-file animations where
the system's shell32 does not carry them. The animation control plays only uncompressed or RLE8
clips, so the frames are stored as plain palette DIBs.

Usage: make_animations.py OUTDIR   (the generated files are committed beside this script)
"""
import os
import struct
import sys

W = H = 16
FRAMES = 8
FPS = 8

SILVER, BLACK, WHITE, YELLOW, OCHRE, BLUE, GREY, RED, NAVY, GREEN = range(10)
PALETTE = [(192, 192, 192), (0, 0, 0), (255, 255, 255), (255, 224, 64), (160, 128, 0),
           (64, 128, 255), (128, 128, 128), (220, 0, 0), (0, 0, 128), (0, 160, 0)]


def blank():
    return [[SILVER] * W for _ in range(H)]


def put(img, x, y, c):
    if 0 <= x < W and 0 <= y < H:
        img[y][x] = c


def box(img, x0, y0, x1, y1, fill, edge=BLACK):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            border = x in (x0, x1) or y in (y0, y1)
            put(img, x, y, edge if border else fill)


def folder(img, x, y):
    box(img, x, y + 1, x + 4, y + 2, YELLOW, OCHRE)
    box(img, x, y + 2, x + 9, y + 8, YELLOW, OCHRE)


def page(img, x, y, w=6, h=8):
    box(img, x, y, x + w - 1, y + h - 1, WHITE)
    for row in range(y + 2, y + h - 2, 2):
        for col in range(x + 2, x + w - 2):
            put(img, col, row, GREY)


def monitor(img, x, y):
    box(img, x, y, x + 9, y + 7, BLUE, GREY)
    box(img, x + 3, y + 8, x + 6, y + 9, GREY, GREY)


def magnifier(img, cx, cy):
    for dx, dy in [(-1, -2), (0, -2), (1, -2), (-2, -1), (2, -1), (-2, 0), (2, 0), (-2, 1), (2, 1),
                   (-1, 2), (0, 2), (1, 2)]:
        put(img, cx + dx, cy + dy, NAVY)
    for d in range(3, 5):
        put(img, cx + d, cy + d, BLACK)


# The magnifier walks a small square over the object, one step per frame.
ORBIT = [(8, 6), (10, 6), (12, 7), (12, 9), (10, 10), (8, 10), (6, 9), (6, 7)]


def find(draw_object):
    frames = []
    for i in range(FRAMES):
        img = blank()
        draw_object(img)
        magnifier(img, *ORBIT[i])
        frames.append(img)
    return frames


def copy_file():
    frames = []
    for i in range(FRAMES):
        img = blank()
        box(img, 0, 10, 4, 15, YELLOW, OCHRE)
        box(img, 11, 10, 15, 15, YELLOW, OCHRE)
        page(img, 1 + i * 8 // (FRAMES - 1), 1, 5, 7)
        put(img, 1 + i, 9, GREEN)
        frames.append(img)
    return frames


def delete_file():
    frames = []
    for i in range(FRAMES):
        img = blank()
        box(img, 4, 9, 11, 15, GREY)
        for x in range(5, 11, 2):
            for y in range(10, 15):
                put(img, x, y, BLACK)
        if i < FRAMES - 2:
            page(img, 5, i * 2 - 1, 6, 7)
        else:
            put(img, 7 + (i - FRAMES + 2) * 2, 7, RED)
            put(img, 8, 6 - (i - FRAMES + 2), RED)
        frames.append(img)
    return frames


def chunk(fourcc, data):
    pad = b"\0" if len(data) % 2 else b""
    return fourcc + struct.pack("<I", len(data)) + data + pad


def riff_list(kind, fourcc, data):
    return kind + struct.pack("<I", len(data) + 4) + fourcc + data


def avi(frames):
    frame_bytes = W * H
    usec = 1000000 // FPS
    avih = struct.pack("<14I", usec, frame_bytes * FPS, 0, 0x10, len(frames), 0, 1, frame_bytes, W, H, 0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"DIB ", 0, 0, 0, 0, 1, FPS, 0, len(frames), frame_bytes,
                       0xFFFFFFFF, 0, 0, 0, W, H)
    bih = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 0, frame_bytes, 0, 0, len(PALETTE), len(PALETTE))
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    strl = riff_list(b"LIST", b"strl", chunk(b"strh", strh) + chunk(b"strf", bih + pal))
    hdrl = riff_list(b"LIST", b"hdrl", chunk(b"avih", avih) + strl)
    movi_data = b""
    index = b""
    for img in frames:
        # DIB rows run bottom-up.
        pixels = bytes(c for row in reversed(img) for c in row)
        index += struct.pack("<4sIII", b"00db", 0x10, 4 + len(movi_data), len(pixels))
        movi_data += chunk(b"00db", pixels)
    movi = riff_list(b"LIST", b"movi", movi_data)
    return riff_list(b"RIFF", b"AVI ", hdrl + movi + chunk(b"idx1", index))


ANIMATIONS = {
    "find_folder.avi": find(lambda img: folder(img, 1, 3)),
    "find_file.avi": find(lambda img: page(img, 2, 2, 8, 11)),
    "find_computer.avi": find(lambda img: monitor(img, 1, 2)),
    "copy_file.avi": copy_file(),
    "delete_file.avi": delete_file(),
}

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, frames in ANIMATIONS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(avi(frames))
