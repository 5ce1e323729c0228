"""Little-endian packing shared by the property list and terminology generators."""

import struct


class SourceError(ValueError):
    """A readable source that cannot be turned into the resource it describes."""


def four_char_code(text):
    """A four-character code as the host stores it: a little-endian 32-bit integer whose most
    significant byte is the first character, so the bytes appear reversed."""
    if not isinstance(text, str) or len(text) != 4 or not text.isascii():
        raise SourceError(f"a four-character code needs four ASCII characters: {text!r}")
    return text.encode("ascii")[::-1]


def number(value):
    """Integers may be written in decimal or, as strings, in any base Python reads ("0x80")."""
    if isinstance(value, bool):
        raise SourceError(f"not a number: {value!r}")
    if isinstance(value, int):
        return value
    if isinstance(value, str):
        try:
            return int(value, 0)
        except ValueError:
            pass
    raise SourceError(f"not a number: {value!r}")


def uint16(value):
    value = number(value)
    if not 0 <= value <= 0xFFFF:
        raise SourceError(f"does not fit 16 bits: {value}")
    return struct.pack("<H", value)


def uint32(value):
    value = number(value)
    if not 0 <= value <= 0xFFFFFFFF:
        raise SourceError(f"does not fit 32 bits: {value}")
    return struct.pack("<I", value)


def byte(value):
    value = number(value)
    if not 0 <= value <= 0xFF:
        raise SourceError(f"does not fit a byte: {value}")
    return bytes([value])


def _text(value):
    if not isinstance(value, str) or not value.isascii():
        raise SourceError(f"texts are plain ASCII: {value!r}")
    return value.encode("ascii")


def length_prefixed(value):
    """One length byte, then the characters, without terminator."""
    data = _text(value)
    if len(data) > 255:
        raise SourceError(f"longer than a length byte can say: {value!r}")
    return bytes([len(data)]) + data


def zero_terminated(value):
    data = _text(value)
    if b"\0" in data:
        raise SourceError(f"a zero-terminated text cannot hold a zero: {value!r}")
    return data + b"\0"


def hex_bytes(value):
    """Raw bytes written as hexadecimal pairs, spaces allowed: "59 C0 00 00"."""
    try:
        return bytes.fromhex(value)
    except (TypeError, ValueError):
        raise SourceError(f"not hexadecimal bytes: {value!r}") from None


def pad_to_four(data):
    return data + b"\0" * (-len(data) % 4)
