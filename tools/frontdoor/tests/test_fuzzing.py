"""./veltane fuzz: its arguments, and what it reads back from each fuzzer's log."""
import os
import unittest

from frontdoor import fuzzing
from frontdoor.errors import Exit

# A whole run as libFuzzer logs it, and one ended by a fault the address sanitizer caught.
FINISHED = """\
INFO: Seed: 1234
INFO:     6800 files found in build/fuzz/corpus/image_reader
#6823	INITED cov: 1897 ft: 6374 corp: 1403/774Kb exec/s: 1705 rss: 284Mb
#8192	pulse  cov: 1897 ft: 6380 corp: 1405/780Kb lim: 16384 exec/s: 2048 rss: 290Mb
#1000000	DONE   cov: 1921 ft: 6601 corp: 1480/831Kb lim: 16384 exec/s: 12000 rss: 397Mb
Done 1000000 runs in 83 second(s)
stat::number_of_executed_units: 1000000
stat::average_exec_per_sec:     12000
"""
FAULTED = """\
#4096	pulse  cov: 200 ft: 400 corp: 50/2Kb lim: 43 exec/s: 2048 rss: 40Mb
#4100	NEW    cov: 201 ft: 402 corp: 51/2Kb lim: 43 exec/s: 2050 rss: 40Mb L: 9/40 MS: 1 ChangeBit-
=================================================================
==4711==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000031
READ of size 1 at 0x602000000031 thread T0
    #0 0x55 in CheckColourIndexes host/program/ImageHeaders.cpp:210:9
SUMMARY: AddressSanitizer: heap-buffer-overflow host/program/ImageHeaders.cpp:210:9 in Check
artifact_prefix='build/fuzz/artifacts/image_reader-'; Test unit written to build/fuzz/artifacts/image_reader-crash-ab12
stat::number_of_executed_units: 4113
"""
UNDEFINED = """\
#300	NEW    cov: 90 ft: 120 corp: 7/300b lim: 8 exec/s: 0 rss: 30Mb L: 5/8 MS: 2 ShuffleBytes-
host/program/PnmFormat.cpp:40:17: runtime error: signed integer overflow: 2147483647 + 1
SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior host/program/PnmFormat.cpp:40:17 in
"""


class Arguments(unittest.TestCase):
    def test_what_each_word_asks_for(self):
        cases = [
            ("no words: a million inputs of every target, four at once", [],
             (1000000, 4, list(fuzzing.TARGETS))),
            ("a count of runs", ["5000"], (5000, 4, list(fuzzing.TARGETS))),
            ("targets in the order named, each once", ["--target", "layout_script", "--target",
             "action_file", "--target", "layout_script"], (1000000, 4,
                                                           ["layout_script", "action_file"])),
            ("jobs and runs in any order", ["--jobs", "2", "70"], (70, 2, list(fuzzing.TARGETS))),
        ]
        for name, words, (runs, jobs, targets) in cases:
            with self.subTest(name):
                plan = fuzzing.parse(words)
                self.assertEqual((plan.runs, plan.jobs, plan.targets, plan.work),
                                 (runs, jobs, targets, None))

    def test_a_work_folder_is_taken_whole_from_where_the_command_runs(self):
        cases = [("relative", "runs/first", os.path.join(os.getcwd(), "runs", "first")),
                 ("absolute", "/tmp/fuzz work", "/tmp/fuzz work")]
        for name, folder, work in cases:
            with self.subTest(name):
                self.assertEqual(fuzzing.parse(["--work", folder, "9"]).work, work)

    def test_words_refused_with_the_reason_and_the_usage(self):
        cases = [
            (["0"], "RUNS must be a whole number above 0, not '0'"),
            (["1e6"], "RUNS must be a whole number above 0, not '1e6'"),
            (["-runs=5"], "unknown option '-runs=5'"),
            (["--jobs"], "--jobs needs a value"),
            (["10", "--work"], "--work needs a value"),
            (["--jobs", "0"], "--jobs must be a whole number above 0, not '0'"),
            (["--jobs", "four"], "--jobs must be a whole number above 0, not 'four'"),
            (["--target", "png"], "no fuzz target 'png'"),
            (["10", "20"], "one count of runs only, not '20' too"),
        ]
        for words, reason in cases:
            with self.subTest(" ".join(words)):
                with self.assertRaises(Exit) as raised:
                    fuzzing.parse(words)
                self.assertEqual(raised.exception.status, 2)
                first, *usage = raised.exception.message.split("\n")
                self.assertEqual(first, f"veltane fuzz: {reason}")
                self.assertTrue(usage[0].startswith("usage: ./veltane fuzz"))


class Logs(unittest.TestCase):
    def test_a_whole_run_gives_its_runs_seconds_and_coverage(self):
        outcome = fuzzing.read_log(FINISHED)
        self.assertEqual((outcome.runs, outcome.seconds, outcome.coverage, outcome.features,
                          outcome.corpus, outcome.faults), (1000000, 83, 1921, 6601, 1480, []))

    def test_a_fault_gives_its_report_and_the_runs_until_then(self):
        cases = [
            ("address", FAULTED, 4113, [
                "==4711==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000031",
                "SUMMARY: AddressSanitizer: heap-buffer-overflow host/program/ImageHeaders.cpp"
                ":210:9 in Check"]),
            ("undefined", UNDEFINED, 300, [
                "host/program/PnmFormat.cpp:40:17: runtime error: signed integer overflow: "
                "2147483647 + 1",
                "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior host/program/"
                "PnmFormat.cpp:40:17 in"]),
        ]
        for name, log, runs, faults in cases:
            with self.subTest(name):
                outcome = fuzzing.read_log(log)
                self.assertEqual((outcome.runs, outcome.seconds, outcome.faults),
                                 (runs, None, faults))

    def test_the_report_names_figures_faults_and_inputs(self):
        whole = fuzzing.report("image_reader", fuzzing.read_log(FINISHED), 84.4, [], 0)
        self.assertEqual(whole, ["image_reader: 1000000 inputs in 84 s, coverage 1921 edges, "
                                 "6601 features, corpus 1480, faults 0"])
        faulted = fuzzing.report("image_reader", fuzzing.read_log(FAULTED), 2.0,
                                 ["build/fuzz/artifacts/image_reader-crash-ab12"], 1)
        self.assertEqual(faulted[0], "image_reader: 4113 inputs in 2 s, coverage 201 edges, "
                                     "402 features, corpus 51, faults 1")
        self.assertEqual(faulted[-1], "  input: build/fuzz/artifacts/image_reader-crash-ab12")
        self.assertIn("  SUMMARY: AddressSanitizer: heap-buffer-overflow host/program/"
                      "ImageHeaders.cpp:210:9 in Check", faulted)
        # A fuzzer that failed without a word of why still counts as a fault.
        silent = fuzzing.report("action_file", fuzzing.Outcome(), 0.2, [], 77)
        self.assertEqual(silent, ["action_file: ? inputs in 0 s, faults 1",
                                  "  the fuzzer ended with status 77; see its log"])


if __name__ == "__main__":
    unittest.main()
