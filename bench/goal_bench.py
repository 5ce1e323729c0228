#!/usr/bin/env python3
"""The end to end goals, each measured in interleaved pairs against its peer in this one run.

- PNG in and out at the defaults, the whole `./veltane smooth` process against OpenCV's
  bilateralFilter(9, 25, 3) as a whole Python process (bench/opencv_peer.py), on every core
  against OpenCV on all threads and with --threads 1 against OpenCV on one thread, on the noisy
  photograph and on the mild one. Goal: no slower than the peer.
- High and Radius 10 Medium on every core, the shipped module against the baseline commit's
  module, both through today's krfhost (PPM in, BMP out): its engine share (--times) and the
  whole krfhost process, with the outputs compared byte for byte. Goal: at least 4 times faster,
  the same bytes. And the defaults on one thread, the engine share at most 0.67 of the
  baseline's.

Each pair runs the two one right after the other, the order turned about from pair to pair, so
that both meet the same state of a shared machine; the medians are printed with every pair and
the goals are added to the run's goal file (tools/frontdoor/benchgoals.py).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import cv2

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from frontdoor import benchgoals  # noqa: E402
from frontdoor.benchgoals import AT_MOST, FASTER_BY  # noqa: E402

DEFAULTS = ["--radius", "3", "--threshold", "25", "--quality", "low"]
MODULE_CASES = [
    ("High", ["--radius", "3", "--threshold", "25", "--quality", "high"]),
    ("Radius 10 Medium", ["--radius", "10", "--threshold", "25", "--quality", "medium"]),
]
SPEED_UP = 4.0
ONE_THREAD_SHARE = 0.67


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], check=True, capture_output=True,
                          text=True).stdout.strip()


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return time.perf_counter() - start


def pairs_of(runs, ours, theirs):
    """RUNS pairs (ours, theirs) of the two measurements, the order turned about each pair."""
    pairs = []
    for run in range(runs):
        if run % 2 == 0:
            ours_value = ours(run)
            theirs_value = theirs(run)
        else:
            theirs_value = theirs(run)
            ours_value = ours(run)
        pairs.append((ours_value, theirs_value))
    return pairs


def medians(pairs):
    return (statistics.median(ours for ours, _ in pairs),
            statistics.median(theirs for _, theirs in pairs))


def pairs_text(pairs):
    return ", ".join(f"{ours:.3f}/{theirs:.3f}" for ours, theirs in pairs)


def difference(ours, theirs):
    """True for the same bytes, otherwise what differs."""
    with open(ours, "rb") as first, open(theirs, "rb") as second:
        if first.read() == second.read():
            return True
    a = cv2.imread(ours, cv2.IMREAD_UNCHANGED)
    b = cv2.imread(theirs, cv2.IMREAD_UNCHANGED)
    if a is None or b is None or a.shape != b.shape:
        return "the files differ in size or cannot be read"
    changed = a != b
    count = int(changed.sum())
    if count == 0:
        return "the same pixels in files that differ"
    largest = int(abs(a.astype(int) - b.astype(int)).max())
    return f"{count} of {a.size} bytes differ, by at most {largest}"


def end_to_end(args, work, cores, version):
    goals = []
    print(f"\nEnd to end, PNG in and out, defaults: ./veltane smooth against OpenCV {version}'s "
          f"bilateralFilter(9, 25, 3) as a whole process, {args.runs} interleaved pairs "
          f"(ours/OpenCV seconds):")
    for label, path in (("noisy photo", args.photo), ("mild photo", args.mild_photo)):
        if not path:
            continue
        source = os.path.join(work, f"{label.split()[0]}.png")
        if not cv2.imwrite(source, cv2.imread(path, cv2.IMREAD_COLOR)):
            raise SystemExit(f"goal_bench: cannot make {source} from {path}")
        # One of each first, unmeasured: the first run through the front door may check the build,
        # and both read their programs and the picture from the disk.
        timed([args.veltane, "smooth", source, os.path.join(work, "ours.png"), *DEFAULTS])
        timed([sys.executable, args.peer, source, os.path.join(work, "opencv.png")])
        for threads_label, options, peer_threads in (
                ("every core", [], cores), ("one thread", ["--threads", "1"], 1)):
            ours_out = os.path.join(work, "ours.png")
            peer_out = os.path.join(work, "opencv.png")
            pairs = pairs_of(
                args.runs,
                lambda run: timed([args.veltane, "smooth", source, ours_out, *DEFAULTS,
                                   *options]),
                lambda run: timed([sys.executable, args.peer, source, peer_out, "--threads",
                                   str(peer_threads)]))
            ours, peer = medians(pairs)
            peer_name = f"OpenCV {version} on {'all threads' if peer_threads > 1 else 'one thread'}"
            print(f"  {label}, {threads_label:<10}: ours {ours:.3f} s, {peer_name} {peer:.3f} s, "
                  f"ratio {ours / peer:.2f}   pairs: {pairs_text(pairs)}")
            goals.append(benchgoals.goal(
                f"End to end, PNG, defaults, {threads_label}, {label}", AT_MOST, 1.0, ours, peer,
                commit=args.commit, peer_name=peer_name, pairs=pairs))
    return goals


def module_run(args, work, name, options, module=None):
    """The krfhost process's seconds and the module's share of them, and the output."""
    tag = "baseline" if module else "shipped"
    output = os.path.join(work, f"{name}-{tag}.bmp")
    times = os.path.join(work, f"{name}-{tag}.json")
    command = ["wine", args.krfhost, "smooth", windows_path(args.photo), windows_path(output),
               *options, "--times", windows_path(times)]
    if module:
        command += ["--module", windows_path(module)]
    wall = timed(command)
    with open(times) as report:
        share = json.load(report)["module"]
    return wall, share, output


def against_baseline(args, work):
    goals = []
    base = args.baseline_commit
    print(f"\nThe shipped module ({args.commit}) against {base}'s, both through today's krfhost "
          f"on {os.path.basename(args.photo)} (PPM in, BMP out), {args.runs} interleaved pairs "
          f"(shipped/{base} seconds):")
    cases = [(name, options, "every core", FASTER_BY, SPEED_UP, ("engine share", "whole run"))
             for name, options in MODULE_CASES]
    cases.append(("Defaults", DEFAULTS + ["--threads", "1"], "one thread", AT_MOST,
                  ONE_THREAD_SHARE, ("engine share",)))
    for name, options, threads_label, kind, limit, measures in cases:
        key = name.replace(" ", "")
        runs = {"shipped": [], "baseline": []}

        def run(which, module=None):
            def once(_):
                wall, share, output = module_run(args, work, key, options, module)
                runs[which].append(output)
                return share, wall
            return once

        pairs = pairs_of(args.runs, run("shipped"), run("baseline", args.baseline_module))
        same = difference(runs["shipped"][-1], runs["baseline"][-1])
        for index, measure in enumerate(measures):
            measure_pairs = [(ours[index], theirs[index]) for ours, theirs in pairs]
            ours, theirs = medians(measure_pairs)
            judged = f"{theirs / ours:.2f}x faster" if kind == FASTER_BY else \
                f"ratio {ours / theirs:.2f}"
            print(f"  {name}, {threads_label}, {measure:<12}: shipped {ours:.3f} s, {base} "
                  f"{theirs:.3f} s, {judged}   pairs: {pairs_text(measure_pairs)}")
            goals.append(benchgoals.goal(
                f"{name}, {threads_label}, {measure} against {base}", kind, limit, ours, theirs,
                commit=args.commit, peer_name=base, same=same, pairs=measure_pairs))
        print(f"  {name}: {benchgoals.same_text(same)}")
    return goals


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--photo", required=True, help="the noisy photograph (PPM)")
    parser.add_argument("--mild-photo", help="the photograph with ordinary grain (PPM)")
    parser.add_argument("--veltane", required=True, help="the front door, ./veltane")
    parser.add_argument("--krfhost", required=True)
    parser.add_argument("--peer", required=True, help="bench/opencv_peer.py")
    parser.add_argument("--baseline-module", required=True)
    parser.add_argument("--baseline-commit", required=True)
    parser.add_argument("--commit", required=True, help="the commit the shipped module is of")
    parser.add_argument("--goals", required=True, help="the run's goal file, added to")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    cores = os.cpu_count() or 1
    work = tempfile.mkdtemp(prefix="veltane-goals-")
    goals = end_to_end(args, work, cores, cv2.__version__)
    goals += against_baseline(args, work)
    benchgoals.record(args.goals, goals)


if __name__ == "__main__":
    main()
