"""The benchmark's baselines and the commit a run names."""
import os
import re
import subprocess
import tempfile
import unittest

from frontdoor import orchestration

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(
    __file__)))))


def git(folder, *words):
    return subprocess.run(["git", "-C", folder, *words], capture_output=True, text=True)


class Baselines(unittest.TestCase):
    def test_every_target_a_baseline_builds_is_one_its_own_sources_define(self):
        for commit, (_, steps) in orchestration.BASELINE_BUILDS.items():
            if git(ROOT, "cat-file", "-e", f"{commit}^{{commit}}").returncode != 0:
                self.skipTest(f"the checkout does not hold {commit}")
            lists = git(ROOT, "grep", "-h", "-E", r"^\s*add_(executable|library|custom_target)\(",
                        commit, "--", "*CMakeLists.txt").stdout
            defined = set(re.findall(r"add_(?:executable|library|custom_target)\(\s*(\w+)",
                                     lists))
            targets = [word for step in steps if "--target" in step
                       for word in step[step.index("--target") + 1:]]
            for target in targets:
                with self.subTest(commit=commit, target=target):
                    self.assertIn(target, defined)

    def test_each_baseline_has_a_folder_of_its_own(self):
        folders = [folder for folder, _ in orchestration.BASELINE_BUILDS.values()]
        self.assertEqual(len(folders), len(set(folders)))
        self.assertEqual(orchestration.baseline_build("/r", orchestration.BENCH_VECTOR_BASELINE),
                         f"/r/build/baseline-{orchestration.BENCH_VECTOR_BASELINE}/src/build")


class MeasuredCommit(unittest.TestCase):
    def test_the_commit_is_marked_only_when_tracked_files_changed(self):
        cases = [
            ("as committed", lambda folder: None, False),
            ("a new file no one tracks", lambda folder: write(folder, "new.txt", "x"), False),
            ("a tracked file edited", lambda folder: write(folder, "kept.txt", "second"), True),
            ("a tracked file removed", lambda folder: os.unlink(os.path.join(folder, "kept.txt")),
             True),
        ]
        for description, change, marked in cases:
            with self.subTest(case=description), tempfile.TemporaryDirectory() as folder:
                git(folder, "init", "-q")
                write(folder, "kept.txt", "first")
                git(folder, "add", "kept.txt")
                git(folder, "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "-m",
                    "first")
                head = git(folder, "rev-parse", "--short", "HEAD").stdout.strip()
                change(folder)
                self.assertEqual(orchestration.measured_commit(folder),
                                 head + ("+changes" if marked else ""))


def write(folder, name, text):
    with open(os.path.join(folder, name), "w") as out:
        out.write(text)


if __name__ == "__main__":
    unittest.main()
