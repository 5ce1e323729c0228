"""Pixel art sources: a few header lines, then the picture drawn one character per pixel.

    size 32 32          width and height
    bits 4              bits per pixel of the image (1, 4 or 8)
    hotspot 7 7         cursors only: the pixel that is the pointer's position
    colour K 000000     a palette entry for a symbol, in palette order from index 0
    transparent .       the symbol of pixels that let the background through
    art                 the picture follows, top row first

Lines starting with '#' before "art" are comments. Transparent pixels take palette index 0
under a set mask bit, as the window system expects of icons and cursors."""

from dataclasses import dataclass, field

from binary import SourceError


@dataclass
class PixelArt:
    width: int
    height: int
    bits: int
    palette: list                  # (red, green, blue) per entry, index order
    indices: list                  # rows top first, palette index per pixel
    transparent: list              # rows top first, True where the mask lets through
    hotspot: tuple = field(default=(0, 0))


def _integers(words, count, line_number):
    if len(words) != count:
        raise SourceError(f"line {line_number}: expected {count} numbers")
    try:
        return tuple(int(word) for word in words)
    except ValueError:
        raise SourceError(f"line {line_number}: not a number") from None


def parse(text, name="<art>"):
    lines = text.splitlines()
    size = bits = None
    hotspot = (0, 0)
    symbols = {}
    palette = []
    transparent_symbol = None
    for number, line in enumerate(lines, start=1):
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        keyword, arguments = words[0], words[1:]
        if keyword == "art":
            rows = lines[number:]
            while rows and not rows[-1].strip():
                rows.pop()
            break
        if keyword == "size":
            size = _integers(arguments, 2, number)
        elif keyword == "bits":
            (bits,) = _integers(arguments, 1, number)
        elif keyword == "hotspot":
            hotspot = _integers(arguments, 2, number)
        elif keyword == "colour" and len(arguments) == 2 and len(arguments[0]) == 1:
            try:
                rgb = bytes.fromhex(arguments[1])
            except ValueError:
                rgb = b""
            if len(rgb) != 3 or arguments[0] in symbols or arguments[0] == transparent_symbol:
                raise SourceError(f"{name} line {number}: bad colour entry")
            symbols[arguments[0]] = len(palette)
            palette.append(tuple(rgb))
        elif keyword == "transparent" and len(arguments) == 1 and len(arguments[0]) == 1:
            if arguments[0] in symbols:
                raise SourceError(f"{name} line {number}: symbol already names a colour")
            transparent_symbol = arguments[0]
        else:
            raise SourceError(f"{name} line {number}: cannot read {line.strip()!r}")
    else:
        raise SourceError(f"{name}: no art section")

    if size is None or bits not in (1, 4, 8):
        raise SourceError(f"{name}: size and bits (1, 4 or 8) come before the art")
    width, height = size
    if len(palette) > 1 << bits:
        raise SourceError(f"{name}: {len(palette)} colours do not fit {bits} bits")
    if not (0 <= hotspot[0] < width and 0 <= hotspot[1] < height):
        raise SourceError(f"{name}: hot spot outside the picture")
    if len(rows) != height or any(len(row) != width for row in rows):
        raise SourceError(f"{name}: the art must be {height} rows of {width} symbols")

    indices, transparent = [], []
    for y, row in enumerate(rows):
        unknown = set(row) - set(symbols) - {transparent_symbol}
        if unknown:
            raise SourceError(f"{name}: art row {y} uses undefined symbols {sorted(unknown)}")
        indices.append([symbols.get(symbol, 0) for symbol in row])
        transparent.append([symbol == transparent_symbol for symbol in row])
    return PixelArt(width, height, bits, palette, indices, transparent, hotspot)


def load(path):
    with open(path, encoding="ascii") as source:
        return parse(source.read(), str(path))
