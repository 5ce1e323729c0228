"""File names as the host under Wine reaches them, and the host's arguments converted."""
import os
import tempfile
import unittest

from frontdoor import hostpaths
from frontdoor.errors import Exit


class Prefix:
    """A prefix whose dosdevices map c: into the prefix and `letter` to the root folder."""

    def __init__(self, letter="z:"):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "prefix")
        self.drive_c = os.path.join(self.path, "drive_c")
        os.makedirs(os.path.join(self.path, "dosdevices"))
        os.makedirs(os.path.join(self.drive_c, "work"))
        os.symlink("../drive_c", os.path.join(self.path, "dosdevices", "c:"))
        os.symlink("/", os.path.join(self.path, "dosdevices", letter))


class HostPath(unittest.TestCase):
    def setUp(self):
        self.prefix = Prefix()
        self.addCleanup(self.prefix.folder.cleanup)

    def test_names_pass_as_typed_unless_the_folder_is_on_another_drive(self):
        inside_c = os.path.join(self.prefix.drive_c, "work")
        cases = [
            # current folder, name, what the host gets
            ("/home/me", "in put/bild ä.png", "in put/bild ä.png"),
            ("/home/me", "/data/in.png", "/data/in.png"),
            ("/home/me", "", ""),
            (inside_c, "in.png", "in.png"),
            (inside_c, "/data/in.png", "Z:\\data\\in.png"),
            (self.prefix.drive_c, "/tmp/a b/c.png", "Z:\\tmp\\a b\\c.png"),
            (self.prefix.drive_c + "x", "/data/in.png", "/data/in.png"),
        ]
        for cwd, name, expected in cases:
            with self.subTest(cwd=cwd, name=name):
                drives = hostpaths.Drives(self.prefix.path, cwd)
                self.assertEqual(drives.host_path(name), expected)

    def test_from_a_folder_too_deep_for_wine_every_name_goes_whole(self):
        deep = "/home/me/" + "d" * 250
        drives = hostpaths.Drives(self.prefix.path, deep)
        self.assertTrue(drives.too_deep)
        self.assertEqual(drives.host_path("in.png"), "Z:" + (deep + "/in.png").replace("/", "\\"))
        self.assertEqual(drives.host_path("/data/in.png"), "Z:\\data\\in.png")
        self.assertEqual(drives.host_path(""), "")
        self.assertFalse(hostpaths.Drives(self.prefix.path, "/home/me/" + "d" * 231).too_deep)

    def test_the_root_drive_is_the_one_that_maps_the_root(self):
        other = Prefix("y:")
        self.addCleanup(other.folder.cleanup)
        drives = hostpaths.Drives(other.path, other.drive_c)
        self.assertEqual(drives.host_path("/data/in.png"), "Y:\\data\\in.png")

    def test_a_backslash_is_refused_with_its_reason(self):
        drives = hostpaths.Drives(self.prefix.path, "/home/me")
        with self.assertRaises(Exit) as refused:
            drives.host_path("back\\slash.png")
        self.assertEqual(refused.exception.status, 2)
        self.assertIn("back\\slash.png: a backslash is a folder separator",
                      refused.exception.message)


class HostArguments(unittest.TestCase):
    KINDS = hostpaths.parse_kinds("--mask path\n--record path\n--memory value\n--radius value\n")

    def test_file_names_are_converted_and_every_other_word_passes(self):
        cases = [
            (["in.png", "out.png"], ["W(in.png)", "W(out.png)"]),
            (["--mask", "m.png", "--memory", "1M"], ["--mask", "W(m.png)", "--memory", "1M"]),
            (["--mask=m.png", "--radius=2"], ["--mask=W(m.png)", "--radius=2"]),
            (["--radius", "-2"], ["--radius", "-2"]),
            (["--record=-r.json"], ["--record=W(-r.json)"]),
            (["--dialog", "in.png"], ["--dialog", "W(in.png)"]),
            (["--unknown", "in.png"], ["--unknown", "W(in.png)"]),
            (["-dash.png"], ["-dash.png"]),
            (["--", "-dash.png", "--record=x"], ["--", "W(-dash.png)", "W(--record=x)"]),
            (["in.png", "--mask"], ["W(in.png)", "--mask"]),
            (["--rect=1,1,6,8", "--rect", "0,0,2,2"], ["--rect=1,1,6,8", "--rect", "W(0,0,2,2)"]),
        ]
        for arguments, expected in cases:
            with self.subTest(arguments=arguments):
                self.assertEqual(hostpaths.host_arguments(arguments, self.KINDS,
                                                          lambda name: f"W({name})"), expected)

    def test_the_hosts_table_is_read_as_it_prints_it(self):
        self.assertEqual(hostpaths.parse_kinds("--mask path\n\n--dialog flag\n"),
                         {"--mask": "path", "--dialog": "flag"})


if __name__ == "__main__":
    unittest.main()
