#!/usr/bin/env python3
"""Draws the board's icon strip res/icons/board_icons.png: nine 16x16 images side by side,
pure green (0, 255, 0) where the row background should show through.

Index: 0 net phone, 1 no net phone, 2 container truck, 3 bulk cargo, 4 spare (info),
5 member, 6 verified member, 7 unverified member, 8 service desk.
Standard library only, so it runs anywhere: python3 tools/make_board_icons.py
"""
import os
import struct
import zlib

SIZE = 16
COUNT = 9
KEY = (0, 255, 0)

BLUE = (30, 90, 200)
DARK = (40, 40, 40)
GREY = (150, 150, 150)
LIGHT = (205, 205, 205)
WHITE = (255, 255, 255)
ORANGE = (235, 130, 20)
RED = (200, 30, 30)
BROWN = (150, 100, 45)
SAND = (215, 175, 100)
CHECK = (20, 150, 50)
SKIN = (245, 205, 160)


class Strip:
    def __init__(self):
        self.px = [[KEY] * (SIZE * COUNT) for _ in range(SIZE)]
        self.ox = 0

    def at(self, index):
        self.ox = index * SIZE
        return self

    def dot(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][self.ox + x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.dot(x, y0, c)
            self.dot(x, y1, c)
        for y in range(y0, y1 + 1):
            self.dot(x0, y, c)
            self.dot(x1, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(SIZE):
            for x in range(SIZE):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + r * 0.6:
                    self.dot(x, y, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.dot(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def write_png(self, path):
        raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", SIZE * COUNT, SIZE, 8, 2, 0, 0, 0)
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
               chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        with open(path, "wb") as f:
            f.write(png)


def handset(s, c):
    # A desk telephone: receiver on top, body below, keypad dots.
    s.rect(2, 3, 13, 4, c)
    s.rect(1, 4, 3, 6, c)
    s.rect(12, 4, 14, 6, c)
    s.rect(4, 7, 11, 13, c)
    s.rect(3, 9, 12, 13, c)
    for y in (9, 11):
        for x in (5, 7, 9):
            s.dot(x, y, WHITE)
            s.dot(x + 1, y, WHITE)


def person(s, body, face=SKIN):
    s.disc(8, 5, 3, face)
    s.frame(5, 2, 11, 8, KEY)  # keep the head round
    s.disc(8, 5, 3, face)
    s.rect(4, 10, 11, 15, body)
    s.rect(3, 12, 12, 15, body)
    s.rect(7, 10, 8, 11, WHITE)


def card(s, edge):
    s.rect(1, 3, 14, 12, WHITE)
    s.frame(1, 3, 14, 12, edge)
    s.disc(5, 7, 2, edge)
    s.rect(3, 10, 7, 11, edge)
    s.rect(9, 6, 12, 6, edge)
    s.rect(9, 9, 12, 9, edge)


def main():
    s = Strip()

    handset(s.at(0), BLUE)

    handset(s.at(1), GREY)
    s.line(1, 14, 14, 1, RED)
    s.line(2, 14, 14, 2, RED)

    t = s.at(2)  # truck with a container
    t.rect(0, 3, 10, 10, ORANGE)
    for x in (2, 4, 6, 8):
        t.rect(x, 4, x, 9, (200, 100, 10))
    t.rect(11, 6, 14, 10, BLUE)
    t.rect(12, 7, 13, 8, WHITE)
    t.rect(0, 11, 15, 11, DARK)
    t.rect(2, 12, 4, 14, DARK)
    t.rect(11, 12, 13, 14, DARK)

    b = s.at(3)  # bulk cargo heap
    for y in range(5, 14):
        half = (y - 4) * 7 // 9 + 1
        b.rect(8 - half, y, 7 + half, y, SAND)
    for x, y in ((6, 8), (9, 9), (5, 11), (10, 12), (8, 11), (3, 12), (12, 11)):
        b.dot(x, y, BROWN)
    b.rect(0, 14, 15, 14, BROWN)

    i = s.at(4)  # spare: an information sign
    i.disc(8, 8, 6, BLUE)
    i.rect(7, 4, 8, 5, WHITE)
    i.rect(7, 7, 8, 12, WHITE)

    person(s.at(5), BLUE)

    v = s.at(6)
    card(v, CHECK)
    v.disc(11, 11, 4, WHITE)
    v.disc(11, 11, 3, CHECK)
    v.line(9, 11, 10, 12, WHITE)
    v.line(10, 12, 13, 9, WHITE)

    card(s.at(7), GREY)

    d = s.at(8)  # service desk: a person with a headset
    person(d, ORANGE)
    d.line(4, 5, 6, 1, DARK)
    d.line(6, 1, 10, 1, DARK)
    d.line(10, 1, 12, 5, DARK)
    d.rect(3, 4, 4, 7, DARK)
    d.rect(11, 4, 12, 7, DARK)
    d.line(4, 7, 7, 9, DARK)

    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "res", "icons", "board_icons.png")
    s.write_png(out)
    print("wrote", os.path.normpath(out))


if __name__ == "__main__":
    main()
