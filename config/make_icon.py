#!/usr/bin/env python3
"""Writes the utility's 32 x 32, 16-colour icon from its text pixel map.

Usage: make_icon.py PIXELMAP ICO

The map has 32 lines of 32 characters: 0-9 and a-f pick a colour of the
standard 16-colour palette, "." is transparent.
"""
import struct
import sys

PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
SIZE = 32


def read_map(path):
    with open(path, encoding="ascii") as f:
        rows = [line.rstrip("\n") for line in f if line.strip()]
    if len(rows) != SIZE or any(len(r) != SIZE for r in rows):
        raise SystemExit(f"{path}: the map must be {SIZE} lines of {SIZE} characters")
    for r in rows:
        bad = set(r) - set("0123456789abcdef.")
        if bad:
            raise SystemExit(f"{path}: unknown pixel characters {sorted(bad)}")
    return rows


def icon_bytes(rows):
    # Rows are stored bottom-up; the XOR image at 4 bits per pixel, then the
    # AND mask at 1 bit per pixel, each row padded to 4 bytes.
    xor = bytearray()
    mask = bytearray()
    for r in reversed(rows):
        for x in range(0, SIZE, 2):
            hi = 0 if r[x] == "." else int(r[x], 16)
            lo = 0 if r[x + 1] == "." else int(r[x + 1], 16)
            xor.append(hi << 4 | lo)
        bits = 0
        for x in range(SIZE):
            bits = bits << 1 | (1 if r[x] == "." else 0)
        mask += bits.to_bytes(SIZE // 8, "big")
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + image


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    data = icon_bytes(read_map(argv[1]))
    with open(argv[2], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv)
