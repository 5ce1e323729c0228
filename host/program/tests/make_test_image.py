#!/usr/bin/env python3
"""Writes small noisy images of every kind of pixel in the formats the host reads, for the front
door's batch tests: grey, grey with alpha, RGB and RGB with alpha as PNG, BMP, TGA, PGM, PPM or
PAM, chosen by the output's extension, and CMYK or five multichannel planes as PAM.

usage: make_test_image.py OUT WIDTH HEIGHT KIND SEED
       (KIND: grey, grey-alpha, rgb, rgba, cmyk, multichannel5)

The bytes come from the seed with the standard library only, so the tests need nothing that the
host itself reads images with. Alpha runs across the row (0 to 255), so that every level of it
is there.
"""
import random
import struct
import sys
import zlib

PLANES = {"grey": 1, "grey-alpha": 2, "rgb": 3, "rgba": 4, "cmyk": 4, "multichannel5": 5}
WITH_ALPHA = ("grey-alpha", "rgba")
# The planes only a PAM holds, by their tuple type.
PAM_ONLY = {"cmyk": "CMYK", "multichannel5": "MULTICHANNEL"}


def pixels(width, height, planes, seed, with_alpha):
    """Rows of interleaved samples, top row first."""
    rng = random.Random(seed)
    rows = []
    for _ in range(height):
        row = bytearray(rng.randbytes(width * planes))
        if with_alpha:
            for x in range(width):
                row[x * planes + planes - 1] = x * 255 // max(1, width - 1)
        rows.append(bytes(row))
    return rows


def png(width, height, planes, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    colour_type = {1: 0, 2: 4, 3: 2, 4: 6}[planes]
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    data = zlib.compress(b"".join(b"\0" + row for row in rows))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) +
            chunk(b"IEND", b""))


def bmp(width, height, planes, rows):
    """24-bit for grey and RGB (grey spread to three samples), 32-bit with an alpha mask for the
    kinds with alpha; bottom row first, BGR(A)."""
    with_alpha = planes in (2, 4)
    depth = 32 if with_alpha else 24
    stride = (width * depth // 8 + 3) & ~3
    body = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for x in range(width):
            sample = row[x * planes:(x + 1) * planes]
            colour = sample[:1] * 3 if planes <= 2 else sample[2::-1]
            line += colour + (sample[-1:] if with_alpha else b"")
        body += line + b"\0" * (stride - len(line))
    if with_alpha:
        # BITMAPV4HEADER with its masks, as the host writes alpha.
        info = struct.pack("<IiiHHIIiiII", 108, width, height, 1, 32, 3, len(body), 2835, 2835, 0,
                           0)
        info += struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
        info += b"BGRs" + b"\0" * 48
    else:
        info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    offset = 14 + len(info)
    return struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset) + info + bytes(body)


def tga(width, height, planes, rows):
    """Uncompressed: grey as type 3, colour as type 2 in BGR(A), top row first."""
    if planes == 2:
        raise SystemExit("a TGA here holds grey, RGB or RGB with alpha")
    if planes == 1:
        body = b"".join(rows)
        return struct.pack("<BBBHHBHHHHBB", 0, 0, 3, 0, 0, 0, 0, 0, width, height, 8, 0x20) + body
    with_alpha = planes == 4
    body = bytearray()
    for row in rows:
        for x in range(width):
            sample = row[x * planes:(x + 1) * planes]
            body += sample[2::-1] + (sample[3:4] if with_alpha else b"")
    descriptor = 0x20 | (8 if with_alpha else 0)
    return struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height,
                       32 if with_alpha else 24, descriptor) + bytes(body)


def netpbm(width, height, planes, rows, kind, tuple_type=None):
    if kind == ".pam":
        tuple_type = tuple_type or {1: "GRAYSCALE", 2: "GRAYSCALE_ALPHA", 3: "RGB",
                                    4: "RGB_ALPHA"}[planes]
        header = (f"P7\nWIDTH {width}\nHEIGHT {height}\nDEPTH {planes}\nMAXVAL 255\n"
                  f"TUPLTYPE {tuple_type}\nENDHDR\n")
        return header.encode() + b"".join(rows)
    if planes not in (1, 3):
        raise SystemExit(f"{kind} holds grey or RGB without alpha")
    magic = "P5" if planes == 1 else "P6"
    return f"{magic}\n{width} {height}\n255\n".encode() + b"".join(rows)


def main():
    if len(sys.argv) != 6 or sys.argv[4] not in PLANES:
        raise SystemExit(__doc__)
    out, width, height, kind, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), \
        sys.argv[4], int(sys.argv[5])
    planes = PLANES[kind]
    rows = pixels(width, height, planes, seed, kind in WITH_ALPHA)
    extension = out[out.rfind("."):].lower()
    if kind in PAM_ONLY:
        if extension != ".pam":
            raise SystemExit(f"{kind} planes are written to a .pam file only")
        data = netpbm(width, height, planes, rows, extension, PAM_ONLY[kind])
    elif extension == ".png":
        data = png(width, height, planes, rows)
    elif extension == ".bmp":
        data = bmp(width, height, planes, rows)
    elif extension == ".tga":
        data = tga(width, height, planes, rows)
    elif extension in (".pgm", ".ppm", ".pam"):
        data = netpbm(width, height, planes, rows, extension)
    else:
        raise SystemExit(f"no writer for {extension}")
    with open(out, "wb") as file:
        file.write(data)


if __name__ == "__main__":
    main()
