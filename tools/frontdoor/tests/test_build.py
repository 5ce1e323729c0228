"""The build's stamp: a build is skipped only when nothing it depends on or made has changed."""
import os
import tempfile
import unittest
from unittest import mock

from frontdoor import build, packages


class Checkout:
    """A small checkout with sources, a build tree with its programs, and the folders no build
    reads."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        self.tree = os.path.join(self.root, "build", "win32")
        for name in ("engine/Engine.cpp", "engine/Engine.h", "CMakeLists.txt",
                     "build/win32/build.ninja", "build/win32/bin/krfhost.exe",
                     "build/win32/bin/VELDRAN.KRF", ".git/index", ".wine/system.reg",
                     ".cache/pycache/x.pyc", "out/coffee.png"):
            self.write(name, "first")

    def write(self, name, text, when=None):
        path = os.path.join(self.root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as out:
            out.write(text)
        if when is not None:
            os.utime(path, ns=(when, when))


class Fingerprint(unittest.TestCase):
    def setUp(self):
        self.checkout = Checkout()
        self.addCleanup(self.checkout.folder.cleanup)

    def fingerprint(self):
        return build.fingerprint(self.checkout.root, self.checkout.tree)

    def test_a_change_that_a_build_may_see_changes_it(self):
        changes = [
            ("a source edited in place", lambda c: c.write("engine/Engine.cpp", "second")),
            ("a source given another time", lambda c: c.write("engine/Engine.h", "first", 5)),
            ("a new source", lambda c: c.write("engine/Kernel.cpp", "")),
            ("a source removed", lambda c: os.unlink(os.path.join(c.root, "CMakeLists.txt"))),
            ("a program rebuilt", lambda c: c.write("build/win32/bin/krfhost.exe", "x", 7)),
            ("a program deleted",
             lambda c: os.unlink(os.path.join(c.tree, "bin", "VELDRAN.KRF"))),
            ("the tree configured again", lambda c: c.write("build/win32/build.ninja", "x", 9)),
        ]
        for description, change in changes:
            with self.subTest(change=description):
                before = self.fingerprint()
                change(self.checkout)
                self.assertNotEqual(self.fingerprint(), before)

    def test_what_no_build_reads_leaves_it(self):
        before = self.fingerprint()
        for name in (".git/index", ".wine/system.reg", ".cache/pycache/y.pyc", "out/more.png",
                     "build/win32/.ninja_log", "build/native/bin/x"):
            self.checkout.write(name, "changed", 11)
        self.assertEqual(self.fingerprint(), before)

    def test_packages_installed_change_it(self):
        status = os.path.join(self.checkout.root, "dpkg-status")
        self.checkout.write("dpkg-status", "", 100)
        with mock.patch.object(packages, "DPKG_STATUS", status):
            before = self.fingerprint()
            self.checkout.write("dpkg-status", "", 200)
            self.assertNotEqual(self.fingerprint(), before)


class QuietBuild(unittest.TestCase):
    """build_quietly() builds when the stamp says something changed, and only then."""

    def setUp(self):
        self.checkout = Checkout()
        self.addCleanup(self.checkout.folder.cleanup)
        self.builds = []
        self.status = 0
        for patch in (mock.patch.object(packages, "ensure", lambda root: None),
                      mock.patch.object(build, "build_locked", self.build_locked)):
            patch.start()
            self.addCleanup(patch.stop)

    def build_locked(self, root, preset, targets, stdout=None, stderr=None):
        self.builds.append((preset, tuple(targets)))
        return self.status

    def test_a_changed_source_is_always_built_and_an_unchanged_one_never(self):
        build.build_quietly(self.checkout.root)
        self.assertEqual(len(self.builds), 1, "no stamp yet, and no build")
        build.build_quietly(self.checkout.root)
        self.assertEqual(len(self.builds), 1, "nothing changed, and still a build")
        self.checkout.write("engine/Engine.cpp", "second")
        build.build_quietly(self.checkout.root)
        self.assertEqual(len(self.builds), 2, "a source changed, and no build")
        build.build_quietly(self.checkout.root, ("krfhost", "dialog_shot"))
        self.assertEqual(len(self.builds), 3, "other targets, and no build")

    def test_a_failed_build_leaves_no_stamp(self):
        self.status = 1
        from frontdoor.errors import Exit

        with mock.patch.object(os, "write"):
            with self.assertRaises(Exit) as failed:
                build.build_quietly(self.checkout.root)
        self.assertEqual(failed.exception.status, 1)
        self.status = 0
        build.build_quietly(self.checkout.root)
        self.assertEqual(len(self.builds), 2, "the build after a failure was skipped")


    def test_a_build_ended_by_an_interrupt_says_so_and_not_its_log(self):
        self.status = 130
        from frontdoor.errors import Exit

        def interrupted():
            raise Exit(130, "veltane: interrupted")

        with mock.patch.object(os, "write") as written:
            with self.assertRaises(Exit) as ended:
                build.build_quietly(self.checkout.root, before_failure=interrupted)
        self.assertEqual((ended.exception.status, ended.exception.message),
                         (130, "veltane: interrupted"))
        written.assert_not_called()


if __name__ == "__main__":
    unittest.main()
