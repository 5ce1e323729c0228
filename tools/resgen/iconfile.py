"""Icon (.ico) and cursor (.cur) files: a directory of entries, then the images."""

import struct

import dib

_ICON, _CURSOR = 1, 2


def _file(kind, arts, entry_tail):
    images = [dib.image(art) for art in arts]
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, kind, len(images))
    for art, data in zip(arts, images):
        colours = 1 << art.bits if art.bits < 8 else 0
        # Sizes of 256 are written as 0 in the one-byte fields.
        directory += struct.pack("<BBBB", art.width % 256, art.height % 256, colours, 0)
        directory += entry_tail(art) + struct.pack("<II", len(data), offset)
        offset += len(data)
    return directory + b"".join(images)


def icon(arts):
    return _file(_ICON, arts, lambda art: struct.pack("<HH", 1, art.bits))


def cursor(arts):
    # A cursor entry holds the hot spot where an icon entry holds planes and bit count.
    return _file(_CURSOR, arts, lambda art: struct.pack("<HH", *art.hotspot))
