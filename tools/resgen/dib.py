"""The device-independent bitmap of one icon or cursor image: header, full palette, colour
pixels and the transparency mask, rows bottom first, each row padded to 32 bits."""

import struct


def _row_bytes(values, bits):
    packed = bytearray()
    accumulator, filled = 0, 0
    for value in values:
        accumulator = (accumulator << bits) | value
        filled += bits
        if filled == 8:
            packed.append(accumulator)
            accumulator, filled = 0, 0
    if filled:
        packed.append(accumulator << (8 - filled))
    return bytes(packed) + b"\0" * (-len(packed) % 4)


def image(art):
    colour_rows = [_row_bytes(row, art.bits) for row in reversed(art.indices)]
    mask_rows = [_row_bytes([int(t) for t in row], 1) for row in reversed(art.transparent)]
    pixels = b"".join(colour_rows)
    mask = b"".join(mask_rows)
    entries = 1 << art.bits
    palette = b"".join(bytes([blue, green, red, 0]) for red, green, blue in art.palette)
    palette += b"\0" * (4 * (entries - len(art.palette)))
    # The height counts the colour image and the mask together.
    header = struct.pack("<IiiHHIIiiII", 40, art.width, 2 * art.height, 1, art.bits, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + palette + pixels + mask
