"""The batch command's logic: its command line, the images and outputs it plans, the refusals,
--skip-existing, the workers' count, the progress line, and the workers' loop over a stand-in
worker that speaks the host's protocol."""
import os
import signal
import sys
import tempfile
import unittest

from frontdoor import batchplan, batchprogress, batchworkers
from frontdoor.errors import Exit

KINDS = {"--action": "path", "--mask": "path", "--radius": "value", "--threads": "value",
         "--quality": "value", "--dialog": "flag"}
STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "standin_worker.py")


class CommandLine(unittest.TestCase):
    CASES = [
        # words, (out, jobs, format, skip, recursive, threads, host options, inputs)
        (["--out", "o", "a.png"], ("o", 0, "", False, False, 0, [], ["a.png"])),
        (["--out=o", "--jobs", "3", "--format", "JPG", "a.png", "b"],
         ("o", 3, "jpg", False, False, 0, [], ["a.png", "b"])),
        (["--radius", "5", "--out", "o", "--skip-existing", "--recursive", "d"],
         ("o", 0, "", True, True, 0, ["--radius", "5"], ["d"])),
        (["--action", "--out", "--out", "o", "x"],
         ("o", 0, "", False, False, 0, ["--action", "--out"], ["x"])),
        (["--threads=4", "--quality", "high", "--out", "o", "--", "--odd.png"],
         ("o", 0, "", False, False, 4, ["--threads=4", "--quality", "high"], ["--odd.png"])),
        (["--threads", "2", "--out", "o", "x"],
         ("o", 0, "", False, False, 2, ["--threads", "2"], ["x"])),
        (["--unknown", "--out", "o", "x"], ("o", 0, "", False, False, 0, ["--unknown"], ["x"])),
    ]

    def test_the_batchs_options_and_the_workers_options_apart(self):
        for words, expected in self.CASES:
            with self.subTest(words=words):
                got = batchplan.parse(words, KINDS)
                self.assertEqual((got.out, got.jobs, got.format, got.skip_existing, got.recursive,
                                  got.threads, got.host_options, got.inputs), expected)

    REFUSED = [
        (["a.png"], "--out DIR is missing"),
        (["--out", "o"], "no INPUT given"),
        (["--out", "o", "--jobs", "0", "a"], "--jobs takes 1 to"),
        (["--out", "o", "--jobs", "two", "a"], "--jobs takes a whole number"),
        (["--out", "o", "--format", "gif", "a"], "--format takes png, bmp, tga, jpg, pam"),
        (["--out", "o", "--dialog", "a"], "--dialog belongs to a single run"),
        (["--out", "o", "--record", "r.json", "a"], "--record belongs to a single run"),
        (["--out", "o", "--times=t.json", "a"], "--times belongs to a single run"),
        (["--out", "o", "--threads", "0", "a"], "--threads takes 1 to 64"),
        (["--out", "o", "a", "--radius"], "--radius needs a value"),
    ]

    def test_a_wrong_command_line_is_refused_with_status_2(self):
        for words, message in self.REFUSED:
            with self.subTest(words=words):
                with self.assertRaises(Exit) as refused:
                    batchplan.parse(words, KINDS)
                self.assertEqual(refused.exception.status, 2)
                self.assertIn(message, refused.exception.message)


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(lambda: os.system(f"rm -rf '{self.folder}'"))
        self.previous = os.getcwd()
        os.chdir(self.folder)
        self.addCleanup(os.chdir, self.previous)

    def make(self, *names, mtime=None):
        for name in names:
            os.makedirs(os.path.dirname(name) or ".", exist_ok=True)
            with open(name, "wb") as out:
                out.write(name.encode())
            if mtime is not None:
                os.utime(name, ns=(mtime, mtime))


class Inputs(Folder):
    def test_folders_give_their_images_sorted_and_files_pass_as_named(self):
        self.make("d/b.PNG", "d/a.jpg", "d/notes.txt", "d/.hidden.png", "d/sub/c.tga", "e.ppm",
                  "d/sub/.x/y.png")
        cases = [
            (["d"], False, ["d/a.jpg", "d/b.PNG"]),
            (["d/"], False, ["d/a.jpg", "d/b.PNG"]),
            (["d"], True, ["d/a.jpg", "d/b.PNG", "d/sub/c.tga"]),
            (["e.ppm", "d/sub", "missing.png"], False, ["e.ppm", "d/sub/c.tga", "missing.png"]),
        ]
        for inputs, recursive, expected in cases:
            with self.subTest(inputs=inputs, recursive=recursive):
                got = [os.path.normpath(name) for name in batchplan.expand(inputs, recursive)]
                self.assertEqual(got, [os.path.normpath(name) for name in expected])

    def test_outputs_keep_the_name_in_a_written_format(self):
        cases = [
            ("in/a.png", "", ("o/a.png", "png")),
            ("in/a.JPEG", "", ("o/a.JPEG", "jpg")),
            ("in/a.Bmp", "", ("o/a.Bmp", "bmp")),
            ("in/a.tga", "", ("o/a.tga", "tga")),
            ("in/a.pgm", "", ("o/a.png", "png")),
            ("in/a.pam", "", ("o/a.pam", "pam")),
            ("in/a.b.png", "jpg", ("o/a.b.jpg", "jpg")),
            ("in/noext", "", ("o/noext.png", "png")),
        ]
        for image, chosen, expected in cases:
            with self.subTest(image=image, chosen=chosen):
                self.assertEqual(batchplan.output_of(image, "o", chosen), expected)

    def test_outputs_on_one_name_without_case_are_refused_before_anything_runs(self):
        self.make("x/A.png", "y/a.png", "x/b.pgm", "y/b.png", "z/c.jpg", "z/c.png", "o/D.png",
                  "x/d.png")
        cases = [
            (["x/A.png", "y/a.png"], "", "x/A.png and y/a.png would both be written to o/a.png "
                                         "(Windows names do not tell case apart); rename one"),
            (["x/b.pgm", "y/b.png"], "", "would both be written to o/b.png; rename one"),
            (["z/c.jpg", "z/c.png"], "png", "would both be written to o/c.png; rename one"),
            (["x/d.png"], "", "would be written over o/D.png"),
            (["o/D.png"], "", "is an input too"),
        ]
        for images, chosen, message in cases:
            with self.subTest(images=images):
                with self.assertRaises(Exit) as refused:
                    batchplan.plan(images, "o", chosen)
                self.assertEqual(refused.exception.status, 1)
                self.assertIn(message, refused.exception.message)
        # Apart, each passes; a control that the checks do not refuse everything.
        self.assertEqual(len(batchplan.plan(["x/A.png", "z/c.jpg", "z/c.png"], "o", "")), 3)

    def test_skip_existing_leaves_outputs_newer_than_their_inputs(self):
        self.make("in/old.png", "in/new.png", "in/same.png", "in/none.png", mtime=2_000_000_000)
        self.make("o/old.png", mtime=3_000_000_000)
        self.make("o/new.png", mtime=1_000_000_000)
        self.make("o/same.png", mtime=2_000_000_000)
        jobs = batchplan.plan(batchplan.expand(["in"], False), "o", "")
        run, skipped = batchplan.split_skipped(jobs, True)
        self.assertEqual([os.path.basename(job.input) for job in skipped], ["old.png"])
        self.assertEqual([os.path.basename(job.input) for job in run],
                         ["new.png", "none.png", "same.png"])
        self.assertEqual(batchplan.split_skipped(jobs, False), (jobs, []))


class Sharing(unittest.TestCase):
    CASES = [
        # processors, images, --jobs, --threads, (workers, threads given to the workers)
        (16, 200, 0, 0, (16, 1)),
        (16, 3, 0, 0, (3, 5)),
        (16, 200, 0, 4, (4, None)),
        (16, 200, 5, 0, (5, 3)),
        (16, 2, 5, 0, (2, 8)),
        (16, 200, 4, 8, (4, None)),
        (1, 10, 0, 0, (1, 1)),
        (2, 10, 0, 8, (1, None)),
        (128, 500, 0, 0, (128, 1)),
        (128, 1, 0, 0, (1, 64)),
    ]

    def test_workers_times_threads_fill_the_processors(self):
        for cores, images, jobs, threads, expected in self.CASES:
            with self.subTest(cores=cores, images=images, jobs=jobs, threads=threads):
                self.assertEqual(batchplan.workers_and_threads(cores, images, jobs, threads),
                                 expected)


class ProgressLine(unittest.TestCase):
    CASES = [
        # done, total, megapixels, elapsed, run done, run total, line
        (0, 10, 0.0, 0.0, 0, 10, "batch: 0/10 images, -- MP/s, --:-- left"),
        (3, 10, 6.0, 2.0, 3, 10, "batch: 3/10 images, 3.0 MP/s, 0:05 left"),
        (5, 10, 4.0, 2.0, 1, 6, "batch: 5/10 images, 2.0 MP/s, 0:10 left"),
        (10, 10, 20.0, 4.0, 10, 10, "batch: 10/10 images, 5.0 MP/s, 0:00 left"),
        (1, 400, 2.0, 30.0, 1, 400, "batch: 1/400 images, 0.1 MP/s, 3:19:30 left"),
    ]

    def test_done_of_total_the_pace_and_the_time_left(self):
        for done, total, mp, elapsed, run_done, run_total, line in self.CASES:
            with self.subTest(line=line):
                self.assertEqual(batchprogress.progress_text(done, total, mp, elapsed, run_done,
                                                             run_total), line)

    def test_messages_clear_the_line_and_the_summary_lists_failures(self):
        shown = []
        times = iter([0.0, 1.0, 2.0, 3.0, 4.0])
        progress = batchprogress.Progress(3, 0, 3, write=shown.append, now=lambda: next(times))
        progress.written(2.0)
        progress.failed("b.png", "truncated")
        progress.finish()
        text = b"".join(shown).decode()
        self.assertEqual(text, "\rbatch: 1/3 images, 2.0 MP/s, 0:02 left"
                               "\r" + " " * 38 + "\rveltane: b.png: truncated\n"
                               "\rbatch: 2/3 images, 1.0 MP/s, 0:01 left\n"
                               "veltane: 1 of 3 images failed:\n  b.png: truncated\n")

    NAMED = [
        # image, reason, as shown
        ("in/a.png", "cannot read in/a.png: truncated: 4 rows declared, 2 present",
         "cannot read in/a.png: truncated: 4 rows declared, 2 present"),
        ("in/a.png", "in/a.png is not a PNG file", "in/a.png is not a PNG file"),
        ("in/a.png", "the module crashed: exception C0000005",
         "in/a.png: the module crashed: exception C0000005"),
        # A name inside another name is not the image's.
        ("a.png", "cannot read in/a.png.bak: gone", "a.png: cannot read in/a.png.bak: gone"),
        ("a+b.png", "cannot read a+b.png: gone", "cannot read a+b.png: gone"),
    ]

    def test_a_reason_that_names_its_image_is_shown_without_the_name_again(self):
        for image, reason, expected in self.NAMED:
            with self.subTest(reason=reason):
                shown = []
                progress = batchprogress.Progress(1, 0, 1, shown=False, write=shown.append)
                progress.failed(image, reason)
                progress.finish()
                self.assertEqual(b"".join(shown).decode(), f"veltane: {expected}\n"
                                 f"veltane: 1 of 1 images failed:\n  {expected}\n")

    def test_the_summary_lists_failures_in_the_order_of_the_inputs(self):
        shown = []
        order = {"c.png": 0, "a.png": 1, "b.png": 2}
        progress = batchprogress.Progress(3, 0, 3, shown=False, write=shown.append, order=order)
        for image in ("b.png", "c.png", "a.png"):
            progress.failed(image, "gone")
        shown.clear()
        progress.finish()
        self.assertEqual(b"".join(shown).decode(), "veltane: 3 of 3 images failed:\n"
                         "  c.png: gone\n  a.png: gone\n  b.png: gone\n")


class Workers(Folder):
    """The loop over the stand-in worker: the same Batch as the real one, with another
    command."""

    def run_batch(self, names, *rules, workers=2):
        self.make(*[f"in/{name}" for name in names])
        os.makedirs("o", exist_ok=True)
        jobs = batchplan.plan(batchplan.expand(["in"], False), "o", "")
        shown = []
        progress = batchprogress.Progress(len(jobs), 0, len(jobs), write=shown.append)
        command = [sys.executable, "-B", STANDIN, "log", *rules]
        status = batchworkers.Batch(command, jobs, workers, progress, lambda name: name).run()
        progress.finish()
        return status, b"".join(shown).decode(), progress

    def written(self, names):
        return {name for name in names if os.path.exists(f"o/{name}")}

    def begun_by(self):
        with open("log") as journal:
            return dict(reversed(line.split()) for line in journal)

    def test_every_image_written_by_the_workers(self):
        names = [f"{n}.png" for n in "abcdefg"]
        status, shown, _ = self.run_batch(names, workers=3)
        self.assertEqual(status, 0, shown)
        for name in names:
            with open(f"o/{name}", "rb") as out:
                self.assertEqual(out.read(), f"in/{name}".encode()[::-1])
        self.assertIn("batch: 7/7 images", shown)
        self.assertLessEqual(len(set(self.begun_by().values())), 3)

    def test_a_failed_or_crashed_image_is_reported_and_the_rest_written(self):
        names = [f"{n}.png" for n in "abcdef"]
        cases = [
            (("fail=c.png",), "damaged: truncated", False),
            (("crash=c.png",), "the module crashed", True),
            (("die=c.png",), "krfhost crashed (exit status 9); a fresh worker takes the rest", True),
        ]
        for rules, reason, fresh in cases:
            with self.subTest(rules=rules):
                for folder in ("in", "o"):
                    os.system(f"rm -rf {folder} log")
                status, shown, progress = self.run_batch(names, *rules, workers=1)
                self.assertEqual(status, 1, shown)
                self.assertEqual(progress.failures, [("in/c.png", reason)])
                self.assertEqual(self.written(names), set(names) - {"c.png"})
                self.assertIn(f"veltane: 1 of 6 images failed:\n  in/c.png: {reason}\n", shown)
                begun = self.begun_by()
                # One worker at a time: a crash hands the images after it to a fresh one.
                self.assertEqual(begun["d.png"] != begun["c.png"], fresh)
                self.assertEqual(begun["b.png"], begun["c.png"])

    def test_a_worker_held_by_wines_debugger_is_ended_with_it_and_its_image_blamed(self):
        # Should the worker outlive its debugger, the batch would wait for it for ever: the
        # alarm turns that into a failure.
        def hung(_number, _frame):
            raise AssertionError("the batch waits for a worker its debugger held")

        previous = signal.signal(signal.SIGALRM, hung)
        self.addCleanup(signal.signal, signal.SIGALRM, previous)
        signal.alarm(30)
        self.addCleanup(signal.alarm, 0)
        names = [f"{n}.png" for n in "abcdef"]
        status, shown, progress = self.run_batch(names, "debugger=c.png", workers=2)
        signal.alarm(0)
        self.assertEqual(status, 1, shown)
        self.assertEqual(progress.failures, [
            ("in/c.png", "krfhost crashed and Wine started its debugger, which was ended; a "
                         "fresh worker takes the rest")])
        self.assertEqual(self.written(names), set(names) - {"c.png"})

    def test_workers_refusing_their_options_end_the_batch_with_their_status_once_said(self):
        status, shown, _ = self.run_batch(["a.png", "b.png", "c.png"], "refuse", workers=3)
        self.assertEqual(status, 2)
        self.assertEqual(shown.count("krfhost: --radius takes 0.1 to 100.0\n"), 1, shown)
        self.assertEqual(self.written(["a.png", "b.png", "c.png"]), set())

    def test_an_interrupt_keeps_what_was_finished_and_leaves_nothing_half_written(self):
        names = [f"{n}.png" for n in "abcdefgh"]
        # SIGTERM too reaches the workers as the signal under which they clean up.
        for rule, expected in (("terminate", 143), ("interrupt", 130)):
            with self.subTest(rule=rule):
                os.system("rm -rf o log")
                status, shown, _ = self.run_batch(names, f"{rule}=d.png", workers=1)
                self.assertEqual(status, expected, shown)
                self.assertIn("veltane: interrupted: 3 of 8 images done", shown)
                self.assertEqual(self.written(names), {"a.png", "b.png", "c.png"})
                self.assertEqual([name for name in os.listdir("o") if "tmp" in name], [])
        # --skip-existing then completes the rest, leaving the finished ones alone.
        kept = os.stat("o/a.png").st_mtime_ns
        jobs = batchplan.plan(batchplan.expand(["in"], False), "o", "")
        for image in names:
            os.utime(f"in/{image}", ns=(kept - 1, kept - 1))
        run, skipped = batchplan.split_skipped(jobs, True)
        self.assertEqual(len(skipped), 3)
        progress = batchprogress.Progress(len(jobs), len(skipped), len(run), shown=False)
        status = batchworkers.Batch([sys.executable, "-B", STANDIN, "log"], run, 2, progress,
                                    lambda name: name).run()
        self.assertEqual(status, 0)
        self.assertEqual(self.written(names), set(names))
        self.assertEqual(os.stat("o/a.png").st_mtime_ns, kept)


if __name__ == "__main__":
    unittest.main()
