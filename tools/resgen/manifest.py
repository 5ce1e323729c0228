"""The application manifest as the module carries it: UTF-16 little-endian with a byte-order
mark and Windows line ends, from a source kept as plain text."""

import re
import xml.dom.minidom
import xml.parsers.expat

from binary import SourceError

_DECLARATION = re.compile(r'^<\?xml[^>]*\bencoding="UCS-2"[^>]*\?>')


def build(text):
    text = text.replace("\r\n", "\n")
    if not _DECLARATION.match(text):
        raise SourceError('the manifest starts with an XML declaration of encoding "UCS-2"')
    # The declared encoding names the stored form, so well-formedness is checked on the rest.
    try:
        xml.dom.minidom.parseString(_DECLARATION.sub("", text).encode("utf-8"))
    except xml.parsers.expat.ExpatError as error:
        raise SourceError(f"the manifest is not well-formed XML: {error}") from None
    return b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le")
