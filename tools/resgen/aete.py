"""The scripting terminology dictionary: suites of events with their parameters, classes,
comparison operators and enumerations. Strings carry a length byte and no terminator, and
nothing is aligned."""

from binary import SourceError, byte, four_char_code, length_prefixed, uint16


def _counted(items, write):
    return uint16(len(items)) + b"".join(write(item) for item in items)


def _typed(entry):
    """A type with its description and flags, as the reply and the direct parameter are."""
    return (four_char_code(entry["type"]) + length_prefixed(entry.get("description", "")) +
            uint16(entry.get("flags", 0)))


def _parameter(entry):
    return (length_prefixed(entry["name"]) + four_char_code(entry["key"]) + _typed(entry))


def _event(entry):
    return (length_prefixed(entry["name"]) + length_prefixed(entry.get("description", "")) +
            four_char_code(entry["class"]) + four_char_code(entry["code"]) +
            _typed(entry["reply"]) + _typed(entry["direct"]) +
            _counted(entry["parameters"], _parameter))


def _enumerator(entry):
    return (length_prefixed(entry["name"]) + four_char_code(entry["code"]) +
            length_prefixed(entry.get("description", "")))


def _enumeration(entry):
    return four_char_code(entry["code"]) + _counted(entry["values"], _enumerator)


def _unsupported(kind):
    def write(entry):
        raise SourceError(f"{kind} are not described by this generator: {entry!r}")
    return write


def _suite(entry):
    return (length_prefixed(entry["name"]) + length_prefixed(entry.get("description", "")) +
            four_char_code(entry["code"]) + uint16(entry.get("level", 0)) +
            uint16(entry.get("version", 0)) + _counted(entry["events"], _event) +
            _counted(entry.get("classes", []), _unsupported("classes")) +
            _counted(entry.get("comparisonOperators", []), _unsupported("comparison operators")) +
            _counted(entry.get("enumerations", []), _enumeration))


def build(source):
    try:
        return (uint16(source["resourceVersion"]) + byte(source["majorVersion"]) +
                byte(source["minorVersion"]) + uint16(source["language"]) +
                uint16(source["script"]) + _counted(source["suites"], _suite))
    except KeyError as missing:
        raise SourceError(f"the dictionary lacks {missing}") from None
