"""The package table, dpkg's answers and the stamp that spares asking them again."""
import os
import tempfile
import unittest
from unittest import mock

from frontdoor import packages


class PackageTable(unittest.TestCase):
    def test_every_package_is_listed_once_with_its_purpose_and_a_known_group(self):
        seen = set()
        for name, purpose, group in packages.PACKAGES:
            with self.subTest(name=name):
                self.assertNotIn(name, seen)
                seen.add(name)
                self.assertTrue(purpose.strip())
                self.assertNotEqual(purpose, "the project")
                self.assertIn(group, ("project", "bench", "fuzz"))

    def test_groups_add_their_packages_to_the_project_ones(self):
        project = packages.names(("project",))
        bench = packages.names(("project", "bench"))
        self.assertIn("wine32:i386", project)
        self.assertNotIn("python3-opencv", project)
        self.assertEqual(bench[:len(project)], project)
        self.assertIn("python3-opencv", bench)


class DpkgAnswers(unittest.TestCase):
    CASES = [
        # what dpkg-query printed, asked for, installed
        ("cmake install ok installed\n", ["cmake"], ["cmake"]),
        ("cmake deinstall ok config-files\n", ["cmake"], []),
        ("cmake unknown ok not-installed\n", ["cmake"], []),
        ("wine32:i386 install ok installed\n", ["wine32:i386"], ["wine32:i386"]),
        ("wine32 install ok installed\n", ["wine32:i386"], []),
        ("zlib1g-dev:amd64 install ok installed\nzlib1g-dev:i386 install ok installed\n",
         ["zlib1g-dev"], ["zlib1g-dev"]),
        ("g++ install ok installed\ngit half-installed ok half-installed\n", ["g++", "git"],
         ["g++"]),
        ("", ["cmake"], []),
    ]

    def test_installed_packages_are_read_from_the_query(self):
        for output, wanted, installed in self.CASES:
            with self.subTest(output=output):
                self.assertEqual(packages.installed_in(output, wanted), installed)


class Stamp(unittest.TestCase):
    """ensure() asks dpkg only when the status file or the names asked for changed, and stamps
    only a complete answer."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        self.status = os.path.join(self.root, "status")
        self.touch_status(1_000_000_000)
        self.absent = []
        self.asked = 0
        patches = [
            mock.patch.object(packages, "DPKG_STATUS", self.status),
            mock.patch.object(packages, "stamp_text", self.stamp_text),
            mock.patch.object(packages, "missing", self.missing),
            mock.patch.object(packages, "install", lambda wanted: None),
        ]
        for patch in patches:
            patch.start()
            self.addCleanup(patch.stop)
        self.addCleanup(self.folder.cleanup)

    real_stamp_text = staticmethod(packages.stamp_text)

    def stamp_text(self, wanted, status_path=None):
        return self.real_stamp_text(wanted, self.status)

    def touch_status(self, when):
        with open(self.status, "w") as status:
            status.write("Package: x\n")
        os.utime(self.status, ns=(when, when))

    def missing(self, wanted):
        self.asked += 1
        return [name for name in wanted if name in self.absent]

    def test_dpkg_is_asked_again_only_after_a_change(self):
        packages.ensure(self.root)
        self.assertEqual(self.asked, 1)
        packages.ensure(self.root)
        self.assertEqual(self.asked, 1, "nothing changed, yet dpkg was asked")
        self.touch_status(2_000_000_000)
        packages.ensure(self.root)
        self.assertEqual(self.asked, 2, "a package was installed, and dpkg was not asked")
        packages.ensure(self.root, ("project", "bench"))
        self.assertEqual(self.asked, 3, "other names were asked for, and dpkg was not asked")

    def test_an_incomplete_answer_is_not_stamped(self):
        self.absent = ["cmake"]
        packages.ensure(self.root)
        packages.ensure(self.root)
        self.assertEqual(self.asked, 2)


if __name__ == "__main__":
    unittest.main()
