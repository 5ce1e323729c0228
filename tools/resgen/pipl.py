"""The plug-in property list: a header, then each property as vendor, key, id, length and data
padded with zero bytes to a multiple of four."""

from binary import (SourceError, four_char_code, hex_bytes, length_prefixed, pad_to_four,
                    uint16, uint32, zero_terminated)

# How each kind of value in a property's data list is laid out.
_VALUE_WRITERS = {
    "code": four_char_code,
    "u32": uint32,
    "pstring": length_prefixed,
    "cstring": zero_terminated,
    "bytes": hex_bytes,
}


def _value(item):
    if not isinstance(item, dict) or len(item) != 1:
        raise SourceError(f"a data item is one kind with its value: {item!r}")
    [(kind, value)] = item.items()
    if kind not in _VALUE_WRITERS:
        raise SourceError(f"unknown kind of data item {kind!r}")
    return _VALUE_WRITERS[kind](value)


def _property(vendor, entry):
    try:
        data = b"".join(_value(item) for item in entry["data"])
        padded = pad_to_four(data)
        return (four_char_code(entry.get("vendor", vendor)) + four_char_code(entry["key"]) +
                uint32(entry.get("id", 0)) + uint32(len(padded)) + padded)
    except KeyError as missing:
        raise SourceError(f"property {entry.get('key', '?')!r} lacks {missing}") from None


def build(source):
    properties = source["properties"]
    vendor = source["vendor"]
    return (uint16(source["resourceVersion"]) + uint32(source["listVersion"]) +
            uint32(len(properties)) + b"".join(_property(vendor, entry) for entry in properties))
