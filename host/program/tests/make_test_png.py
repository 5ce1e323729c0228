#!/usr/bin/env python3
"""Writes the small RGB PNGs that the front door's shell tests run on.

usage: make_test_png.py OUT WIDTH HEIGHT [--gradient XSTEP YSTEP | --noise SEED]

A gradient gives every byte as (x * XSTEP + y * YSTEP) mod 256, x counting bytes along the row;
noise gives random bytes from the seed. The file is written with the standard library only, so
the tests need nothing that the host itself reads images with.
"""
import argparse
import random
import struct
import zlib


def chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def rows_of(width: int, height: int, args: argparse.Namespace) -> bytes:
    if args.noise is not None:
        random.seed(args.noise)
        return b"".join(b"\0" + random.randbytes(width * 3) for _ in range(height))
    xstep, ystep = args.gradient
    return b"".join(b"\0" + bytes((x * xstep + y * ystep) % 256 for x in range(width * 3))
                    for y in range(height))


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("width", type=int)
    parser.add_argument("height", type=int)
    pattern = parser.add_mutually_exclusive_group()
    pattern.add_argument("--gradient", type=int, nargs=2, default=(29, 13))
    pattern.add_argument("--noise", type=int)
    args = parser.parse_args()
    header = struct.pack(">IIBBBBB", args.width, args.height, 8, 2, 0, 0, 0)
    with open(args.out, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(rows_of(args.width, args.height, args))) +
                  chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
