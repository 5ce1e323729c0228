"""The benchmark's goal summary: each goal judged on its ratio or its bound, and printed with both
figures."""
import math
import os
import tempfile
import unittest

from frontdoor import benchgoals
from frontdoor.benchgoals import AT_MOST, AT_MOST_MORE, FASTER_BY, UNDER


def make(kind, limit, figure, peer, same=None, unit="s"):
    return benchgoals.goal("case", kind, limit, figure, peer, unit=unit, commit="abc1234",
                           peer_name="peer", same=same)


class Verdict(unittest.TestCase):
    def test_each_kind_judged_at_and_around_its_limit(self):
        cases = [
            ("no slower: faster than the peer", make(AT_MOST, 1.0, 0.9, 1.0), "PASS"),
            ("no slower: as fast as the peer", make(AT_MOST, 1.0, 2.0, 2.0), "PASS"),
            ("no slower: slower than the peer", make(AT_MOST, 1.0, 1.1, 1.0), "MISS"),
            ("at most 0.67: 0.6 of the peer", make(AT_MOST, 0.67, 0.6, 1.0), "PASS"),
            ("at most 0.67: 0.7 of the peer", make(AT_MOST, 0.67, 0.7, 1.0), "MISS"),
            ("4x faster: exactly", make(FASTER_BY, 4.0, 1.0, 4.0), "PASS"),
            ("4x faster: 3.9x", make(FASTER_BY, 4.0, 1.0, 3.9), "MISS"),
            ("4x faster: slower than the peer", make(FASTER_BY, 4.0, 4.0, 1.0), "MISS"),
            ("4x faster, the same bytes", make(FASTER_BY, 4.0, 1.0, 5.0, same=True), "PASS"),
            ("4x faster, bytes differ", make(FASTER_BY, 4.0, 1.0, 5.0, same="3 bytes differ"),
             "MISS"),
            ("under 50 ms: 49.9", make(UNDER, 50.0, 49.9, 80.0, unit="ms"), "PASS"),
            ("under 50 ms: exactly 50", make(UNDER, 50.0, 50.0, 10.0, unit="ms"), "MISS"),
            ("under 50 ms without a peer", make(UNDER, 50.0, 20.0, math.nan, unit="ms"), "PASS"),
            ("no figure", make(AT_MOST, 1.0, math.nan, 1.0), "MISS"),
            ("no figure at all", make(FASTER_BY, 4.0, None, 1.0), "MISS"),
            ("no peer for a ratio", make(AT_MOST, 1.0, 0.5, math.nan), "MISS"),
            ("a peer of no time", make(AT_MOST, 1.0, 0.5, 0.0), "MISS"),
            ("a figure of no time", make(FASTER_BY, 4.0, 0.0, 1.0), "MISS"),
            ("a negative bound figure", make(UNDER, 50.0, -1.0, 10.0, unit="ms"), "MISS"),
            ("an infinite figure", make(UNDER, 50.0, math.inf, 10.0, unit="ms"), "MISS"),
            ("at most 0.05 s more: 0.04 more", make(AT_MOST_MORE, 0.05, 0.54, 0.5), "PASS"),
            ("at most 0.05 s more: faster", make(AT_MOST_MORE, 0.05, 0.4, 0.5), "PASS"),
            ("at most 0.05 s more: 0.06 more", make(AT_MOST_MORE, 0.05, 0.56, 0.5), "MISS"),
            ("at most more without a peer", make(AT_MOST_MORE, 0.05, 0.5, math.nan), "MISS"),
            ("under 1 % of the run", make(AT_MOST, 0.01, 0.02, 4.0), "PASS"),
            ("over 1 % of the run", make(AT_MOST, 0.01, 0.05, 4.0), "MISS"),
        ]
        for description, entry, expected in cases:
            with self.subTest(case=description):
                self.assertEqual(benchgoals.verdict(entry), expected)

    def test_the_ratio_reads_the_way_the_goal_does(self):
        cases = [
            ("a speed-up is the peer over the figure", make(FASTER_BY, 4.0, 0.5, 2.5), 5.0),
            ("a bound of ratio is the figure over the peer", make(AT_MOST, 1.0, 3.0, 2.0), 1.5),
            ("beside a bound, the figure over the peer", make(UNDER, 50.0, 30.0, 20.0), 1.5),
        ]
        for description, entry, expected in cases:
            with self.subTest(case=description):
                self.assertAlmostEqual(benchgoals.ratio(entry), expected)


class Lines(unittest.TestCase):
    def test_a_line_shows_both_figures_the_ratio_and_the_verdict(self):
        cases = [
            ("a ratio goal missed", make(AT_MOST, 1.0, 1.5, 0.75),
             "  case: abc1234 1.500 s against peer 0.750 s, ratio 2.00 (at most 1.00): MISS"),
            ("a speed-up with the same bytes", make(FASTER_BY, 4.0, 0.25, 1.5, same=True),
             "  case: abc1234 0.250 s against peer 1.500 s, 6.00x faster (at least 4x), "
             "same bytes: PASS"),
            ("a speed-up whose bytes differ", make(FASTER_BY, 4.0, 0.25, 1.5,
                                                   same="2 of 9 bytes differ, by at most 1"),
             "  case: abc1234 0.250 s against peer 1.500 s, 6.00x faster (at least 4x), "
             "2 of 9 bytes differ, by at most 1: MISS"),
            ("a bound in milliseconds", make(UNDER, 50.0, 23.46, 38.2, unit="ms"),
             "  case: abc1234 23.5 ms against peer 38.2 ms, ratio 0.61, goal under 50 ms: PASS"),
            ("a small share", make(AT_MOST, 0.01, 0.02, 4.0),
             "  case: abc1234 0.020 s against peer 4.000 s, ratio 0.005 (at most 0.01): PASS"),
            ("a difference", make(AT_MOST_MORE, 0.05, 0.62, 0.5),
             "  case: abc1234 0.620 s against peer 0.500 s, +0.120 s more (at most +0.05 s): "
             "MISS"),
            ("figures missing", make(AT_MOST, 1.0, math.nan, None),
             "  case: abc1234 - against peer -, ratio - (at most 1.00): MISS"),
        ]
        for description, entry, expected in cases:
            with self.subTest(case=description):
                self.assertEqual(benchgoals.line(entry), expected)

    def test_the_summary_counts_the_goals_met(self):
        entries = [make(AT_MOST, 1.0, 0.5, 1.0), make(AT_MOST, 1.0, 2.0, 1.0),
                   make(UNDER, 50.0, 10.0, 5.0, unit="ms")]
        lines = benchgoals.summary(entries)
        self.assertEqual(lines[-1], "  2 of 3 met")
        self.assertEqual(lines[2:-1], [benchgoals.line(entry) for entry in entries])
        self.assertIn("  none recorded", benchgoals.summary([]))


class Recorded(unittest.TestCase):
    def test_goals_recorded_in_turn_are_read_back_in_their_order(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "goals.jsonl")
            self.assertEqual(benchgoals.read(path), [])
            first = [make(AT_MOST, 1.0, 0.5, 1.0)]
            second = [make(FASTER_BY, 4.0, 1.0, 5.0, same="1 byte differs"),
                      make(UNDER, 50.0, math.nan, 5.0, unit="ms")]
            benchgoals.record(path, first)
            benchgoals.record(path, second)
            read = benchgoals.read(path)
            self.assertEqual([benchgoals.line(entry) for entry in read],
                             [benchgoals.line(entry) for entry in first + second])


class Preview(unittest.TestCase):
    def test_every_quality_has_a_goal_with_the_native_figure_beside_it(self):
        native = {"Low": {"update_ms": 7.0}, "Medium": {"update_ms": 20.0},
                  "High": {"update_ms": 38.0}}
        wine = {"Low": {"update_ms": 6.0}, "Medium": {"update_ms": 55.0}}
        goals = benchgoals.preview_goals(native, wine, "abc1234")
        self.assertEqual([(entry["name"], entry["figure"], entry["peer"]) for entry in goals][:2],
                         [("Preview update at 100%, Low, under Wine", 6.0, 7.0),
                          ("Preview update at 100%, Medium, under Wine", 55.0, 20.0)])
        # High never ran under Wine: a goal without its figure, missed.
        self.assertTrue(math.isnan(goals[2]["figure"]))
        self.assertEqual([benchgoals.verdict(entry) for entry in goals], ["PASS", "MISS", "MISS"])


if __name__ == "__main__":
    unittest.main()
