"""A dialog layout as the module carries it: the bytes FD FF, then the script as 8-bit text with
no terminator. The source is the script itself, kept as plain text with Unix line ends."""

from binary import SourceError


def build(text):
    text = text.replace("\r\n", "\n")
    if not text.strip():
        raise SourceError("the layout script is empty")
    if "\0" in text:
        raise SourceError("a layout script holds no zero characters")
    try:
        encoded = text.encode("cp1252")
    except UnicodeEncodeError as error:
        raise SourceError(f"the layout script is not 8-bit text: {error}") from None
    return b"\xfd\xff" + encoded
