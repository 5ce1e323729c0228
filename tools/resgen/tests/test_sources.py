"""Sources that cannot describe their resource are refused instead of producing wrong bytes."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import aete  # noqa: E402
import layoutscript  # noqa: E402
import manifest  # noqa: E402
import pipl  # noqa: E402
import pixelart  # noqa: E402
import resourceids  # noqa: E402
from binary import SourceError  # noqa: E402

_ART_HEAD = "size 2 2\nbits 1\ncolour # 000000\ncolour o FFFFFF\ntransparent .\n"


def _pipl(data):
    return {"resourceVersion": 1, "listVersion": 0, "vendor": "KRVN",
            "properties": [{"key": "name", "data": data}]}


def _aete_with_enumeration(code):
    return {"resourceVersion": 1, "majorVersion": 1, "minorVersion": 0, "language": 0,
            "script": 0, "suites": [{"name": "s", "code": "TSRY", "events": [],
                                     "enumerations": [{"code": code, "values": []}]}]}


class RefusedSources(unittest.TestCase):
    def test_property_lists(self):
        cases = {
            "code of three characters": [{"code": "KRF"}],
            "text longer than its length byte": [{"pstring": "x" * 256}],
            "text outside ASCII": [{"pstring": "Veltane\u2026"}],
            "zero inside a terminated text": [{"cstring": "ENTRY\0POINT"}],
            "number over 32 bits": [{"u32": 1 << 32}],
            "number that is no number": [{"u32": "eight"}],
            "odd hexadecimal": [{"bytes": "59 C"}],
            "unknown kind of item": [{"word": 1}],
            "item with two kinds": [{"u32": 1, "code": "KRFL"}],
        }
        for what, data in cases.items():
            with self.subTest(what), self.assertRaises(SourceError):
                pipl.build(_pipl(data))

    def test_terminology(self):
        for what, code in {"short code": "VlQ", "long code": "VlQyy"}.items():
            with self.subTest(what), self.assertRaises(SourceError):
                aete.build(_aete_with_enumeration(code))

    def test_pixel_art(self):
        cases = {
            "row too short": _ART_HEAD + "art\n#o\no\n",
            "too few rows": _ART_HEAD + "art\n#o\n",
            "undefined symbol": _ART_HEAD + "art\n#o\nx.\n",
            "hot spot outside": _ART_HEAD + "hotspot 2 0\nart\n#o\n.o\n",
            "more colours than bits allow": _ART_HEAD + "colour x 808080\nart\n#o\n.x\n",
            "no art": _ART_HEAD,
            "unknown line": _ART_HEAD + "shade # 1\nart\n#o\n.o\n",
            "symbol both colour and transparent": _ART_HEAD + "colour . 808080\nart\n##\n##\n",
        }
        for what, text in cases.items():
            with self.subTest(what), self.assertRaises(SourceError):
                pixelart.parse(text)

    def test_manifests(self):
        cases = {
            "other declared encoding": '<?xml version="1.0" encoding="UTF-8"?><a/>',
            "no declaration": "<a/>",
            "not well-formed": '<?xml version="1.0" encoding="UCS-2"?><a><b></a>',
        }
        for what, text in cases.items():
            with self.subTest(what), self.assertRaises(SourceError):
                manifest.build(text)


    def test_layouts(self):
        cases = {
            "empty": "",
            "only blanks": " \n\t\n",
            "zero character": "dialog\0",
            "outside 8-bit text": "dialog name: \"\u2192\" { static; }",
        }
        for what, text in cases.items():
            with self.subTest(what), self.assertRaises(SourceError):
                layoutscript.build(text)

    def test_id_tables(self):
        cases = {
            "no id": "# only a comment\n",
            "missing number": "text filterNameText\n",
            "extra field": "text filterNameText 1000 1001\n",
            "unknown kind": "string filterNameText 1000\n",
            "name that is no identifier": "text 1stText 1000\n",
            "name given twice": "text filterNameText 1000\nitem filterNameText 1001\n",
            "number zero": "text filterNameText 0\n",
            "number beyond 16 bits": "text filterNameText 65536\n",
            "number in hexadecimal": "text filterNameText 0x3E8\n",
            "negative number": "text filterNameText -1\n",
        }
        for what, text in cases.items():
            with self.subTest(what), self.assertRaises(SourceError):
                resourceids.parse(text)

    def test_layout_names(self):
        ids = resourceids.parse("item radiusFieldItem 1001\n")
        cases = {
            "unknown id": "edit view: ${radiusField};",
            "empty name": "edit view: ${};",
            "unclosed": "edit view: ${radiusFieldItem;",
            "closed on the next line": "edit view: ${radiusFieldItem\n};",
        }
        for what, script in cases.items():
            with self.subTest(what), self.assertRaises(SourceError):
                resourceids.resolve(script, ids)


class AcceptedSources(unittest.TestCase):
    def test_layout_gets_its_marker_and_no_terminator(self):
        data = layoutscript.build("dialog name: \"Caf\u00e9\" {\r\n static;\r\n}\n")
        self.assertEqual(data, b'\xfd\xffdialog name: "Caf\xe9" {\n static;\n}\n')

    def test_art_rows_are_read_top_first_with_transparency(self):
        art = pixelart.parse(_ART_HEAD + "hotspot 1 0\nart\n#o\n.o\n\n")
        self.assertEqual(art.indices, [[0, 1], [0, 1]])
        self.assertEqual(art.transparent, [[False, False], [True, False]])
        self.assertEqual(art.hotspot, (1, 0))

    def test_manifest_gets_mark_and_windows_line_ends(self):
        data = manifest.build('<?xml version="1.0" encoding="UCS-2"?>\n<a/>\n')
        self.assertEqual(data[:2], b"\xff\xfe")
        self.assertEqual(data[2:].decode("utf-16-le"),
                         '<?xml version="1.0" encoding="UCS-2"?>\r\n<a/>\r\n')

    def test_ids_become_macros_for_scripts_and_typed_constants_for_code(self):
        ids = resourceids.parse("# The table.\n\n# Layouts.\nlayout aboutBoxLayout 16000\n"
                                "item radiusFieldItem 1001\n\n# Texts.\n#\n"
                                "text filterNameText 1000\n")
        lines = resourceids.header(ids, "resources/Ids.txt").decode("ascii").split("\n")
        rc = lines[lines.index("#ifdef RC_INVOKED"):lines.index("#else")]
        code = lines[lines.index("#else"):lines.index("#endif")]
        self.assertEqual([line for line in rc if line.startswith("#define")],
                         ["#define aboutBoxLayout 16000", "#define radiusFieldItem 1001",
                          "#define filterNameText 1000"])
        # A comment directly above an id goes with it; one set apart stays in the source.
        self.assertEqual([line for line in code if line and line != "#else"],
                         ["#include <cstdint>", "// Layouts.",
                          "constexpr int32_t aboutBoxLayout = 16000;",
                          "constexpr int radiusFieldItem = 1001;", "// Texts.", "//",
                          "constexpr uint32_t filterNameText = 1000;"])

    def test_layout_names_become_numbers_and_nothing_else_changes(self):
        ids = resourceids.parse("item radiusFieldItem 1001\nitem radiusSliderItem 1002\n")
        script = ('static name: "$$$/A=B";\n'
                  "edit view: ${radiusFieldItem};\nslider view: ${radiusSliderItem};")
        self.assertEqual(resourceids.resolve(script, ids),
                         'static name: "$$$/A=B";\nedit view: 1001;\nslider view: 1002;')


if __name__ == "__main__":
    unittest.main()
