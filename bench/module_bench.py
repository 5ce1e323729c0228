#!/usr/bin/env python3
"""What ships, measured: the real VELDRAN.KRF under Wine, driven by krfhost, on the 12 MP photograph.

For each case (the defaults, High, Radius 10 Medium) and for one thread and every core, the whole
`krfhost smooth` process is timed end to end (reading the PPM, the module's run, writing a BMP),
and the module's own share of it (its calls minus the host's serving) is taken from the host's
--times report. Beside them: the module of the baseline commit (its own host end to end, and its
engine share through today's host), the native engine's figures (engine_bench, today's and the baseline's), and
OpenCV's bilateral filter as a whole process on one thread and on every core. Every figure is the
median of the runs made in this one invocation, so ratios compare like with like on a machine that
others may be using at the same time. The goal that sets the module's one-thread engine against the
baseline's native engine is measured in pairs, one right after the other on the same core.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from frontdoor import benchgoals  # noqa: E402

# Bands smoothed side by side: the engine share on every core at least this many times faster
# than on one thread, in these cases, with the same bytes.
BAND_SPEED_UP = 8.0
BAND_CASES = ("Defaults", "High")

CASES = [
    ("Defaults", ["--radius", "3", "--threshold", "25", "--quality", "low"]),
    ("High", ["--radius", "3", "--threshold", "25", "--quality", "high"]),
    ("Radius10", ["--radius", "10", "--threshold", "25", "--quality", "medium"]),
]


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], check=True, capture_output=True,
                          text=True).stdout.strip()


def run_timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def smooth(krfhost, photo, output, options, times=None, module=None, core=None):
    command = ["wine", krfhost, "smooth", windows_path(photo), windows_path(output)] + options
    if core is not None:
        command = ["taskset", "-c", str(core)] + command
    if module:
        command += ["--module", windows_path(module)]
    if times:
        command += ["--times", windows_path(times)]
    wall = run_timed(command)
    share = None
    if times:
        with open(times) as report:
            share = json.load(report)["module"]
    return wall, share


def same_file(a, b):
    with open(a, "rb") as first, open(b, "rb") as second:
        return first.read() == second.read()


def median(values):
    return statistics.median(values) if values else float("nan")


def native_seconds(path):
    """The fast engine's seconds per case and thread count from a Google Benchmark JSON file."""
    with open(path) as report:
        benchmarks = json.load(report)["benchmarks"]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    seconds = {}
    for entry in benchmarks:
        match = re.match(r"Engine/(\w+)(?:/threads:(\d+))?/", entry["name"])
        if match and entry.get("run_type", "iteration") == "iteration":
            key = (match.group(1), int(match.group(2) or 1))
            seconds[key] = entry["real_time"] * scale[entry["time_unit"]]
    return seconds


def paired_defaults(krfhost, photo, work, baseline_bench, runs):
    """The module's engine share at the defaults on one thread, each run right after one of the
    baseline's native engine at the same case, both pinned to the same core, so that a machine
    whose speed drifts (shared, throttled) weighs on both alike. Returns both medians, and the
    median and the worst of the per-pair ratios."""
    core = max(os.sched_getaffinity(0))
    options = CASES[0][1] + ["--threads", "1"]
    shares, natives, ratios = [], [], []
    for run in range(runs):
        report = os.path.join(work, f"paired-native-{run}.json")
        subprocess.run(["taskset", "-c", str(core), baseline_bench,
                        "--benchmark_filter=^Engine/Defaults/", f"--benchmark_out={report}",
                        "--benchmark_out_format=json"], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL,
                       cwd=os.path.dirname(baseline_bench))
        native = native_seconds(report)[("Defaults", 1)]
        _, share = smooth(krfhost, photo, os.path.join(work, "paired.bmp"), options,
                          os.path.join(work, f"paired-{run}.json"), core=core)
        shares.append(share)
        natives.append(native)
        ratios.append(share / native)
    return median(shares), median(natives), median(ratios), max(ratios)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--photo", required=True)
    parser.add_argument("--krfhost", required=True)
    parser.add_argument("--baseline-krfhost", required=True)
    parser.add_argument("--baseline-module", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--native-baseline", required=True)
    parser.add_argument("--baseline-engine-bench", required=True,
                        help="the baseline's native engine_bench, run beside the module")
    parser.add_argument("--peer", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--goals", help="the run's goal file, added to")
    parser.add_argument("--commit", default="", help="the commit the module and engine are of")
    args = parser.parse_args()
    cores = os.cpu_count() or 1
    native = native_seconds(args.native)
    native_baseline = native_seconds(args.native_baseline)
    nan = float("nan")

    work = tempfile.mkdtemp(prefix="veltane-bench-")
    rows = []
    for name, options in CASES:
        figures = {}
        outputs = {}
        for threads in (1, cores):
            walls, shares = [], []
            out = os.path.join(work, f"{name}-{threads}.bmp")
            for run in range(args.runs):
                times = os.path.join(work, f"{name}-{threads}-{run}.json")
                wall, share = smooth(args.krfhost, args.photo, out,
                                     options + ["--threads", str(threads)], times)
                walls.append(wall)
                shares.append(share)
            figures[threads] = (median(walls), median(shares))
            outputs[threads] = out
        baseline_out = os.path.join(work, f"{name}-baseline.bmp")
        baseline_wall, _ = smooth(args.baseline_krfhost, args.photo, baseline_out, options)
        _, baseline_share = smooth(args.krfhost, args.photo,
                                   os.path.join(work, f"{name}-baseline-share.bmp"), options,
                                   os.path.join(work, f"{name}-baseline.json"),
                                   args.baseline_module)
        same = all(same_file(outputs[t], baseline_out) for t in outputs)
        rows.append((name, figures, baseline_wall, baseline_share, same,
                     same_file(outputs[1], outputs[cores])))

    peer = {}
    for threads in (1, cores):
        walls, filters = [], []
        for run in range(args.runs):
            out = os.path.join(work, f"opencv-{threads}.bmp")
            start = time.perf_counter()
            result = subprocess.run([sys.executable, args.peer, args.photo, out, "--threads",
                                     str(threads)], check=True, capture_output=True, text=True)
            walls.append(time.perf_counter() - start)
            filters.append(json.loads(result.stdout)["filter"])
        peer[threads] = (median(walls), median(filters))

    print(f"\nThe module under Wine on {os.path.basename(args.photo)}, {cores} cores, "
          f"medians of {args.runs} runs (seconds):")
    header = (f"{'case':<9} {'threads':>7} {'end to end':>10} {'engine':>8} {'baseline e2e':>12} "
              f"{'baseline eng':>12} {'e2e gain':>8} {'eng gain':>8} {'native':>8} "
              f"{'native base':>11} {'same bytes':>10}")
    print(header)
    for name, figures, baseline_wall, baseline_share, same, _ in rows:
        for threads, (wall, share) in figures.items():
            # The baseline's native engine ran on one thread only, and its Radius 10 case at Low.
            base = native_baseline.get((name, 1), nan) if name != "Radius10" else nan
            print(f"{name:<9} {threads:>7} {wall:>10.3f} {share:>8.3f} {baseline_wall:>12.3f} "
                  f"{baseline_share:>12.3f} {baseline_wall / wall:>7.2f}x "
                  f"{baseline_share / share:>7.2f}x {native.get((name, threads), nan):>8.3f} "
                  f"{base if threads == 1 else nan:>11.3f} {'yes' if same else 'NO':>10}")
    print(f"\nOpenCV bilateralFilter (d 9, sigmaColor 25, sigmaSpace 3), PPM in, BMP out:")
    for threads, (wall, seconds) in peer.items():
        print(f"  {threads:>2} threads: whole process {wall:.3f} s, filter {seconds:.3f} s")
    defaults = rows[0][1]
    print("\nGoals at the defaults:")
    print(f"  end to end, every core, against OpenCV's whole process on one thread: "
          f"{defaults[cores][0] / peer[1][0]:.2f} (at most 1.0)")
    paired_share, paired_native, paired_ratio, worst_ratio = paired_defaults(
        args.krfhost, args.photo, work, args.baseline_engine_bench, max(args.runs, 5))
    print(f"  engine share on one thread against the baseline's native engine on one thread, "
          f"in pairs on one core: {paired_share:.3f} s against {paired_native:.3f} s, ratio "
          f"{paired_ratio:.2f} (at most 1.0; the worst pair {worst_ratio:.2f})")
    for name, figures, _, baseline_share, _, _ in rows[1:]:
        print(f"  {name}: engine share, every core, {baseline_share / figures[cores][1]:.2f} "
              f"times faster than the baseline module (at least 3)")
    goals = []
    for name, figures, _, _, _, same_across in rows:
        if name not in BAND_CASES:
            continue
        same = True if same_across else "one thread and every core differ"
        goals.append(benchgoals.goal(
            f"Bands side by side, {name}, engine share under Wine: {cores} threads against one",
            benchgoals.FASTER_BY, BAND_SPEED_UP, figures[cores][1], figures[1][1],
            commit=args.commit, peer_name="one thread", same=same))
        goals.append(benchgoals.goal(
            f"Bands side by side, {name}, native engine: {cores} threads against one",
            benchgoals.FASTER_BY, BAND_SPEED_UP, native.get((name, cores), nan),
            native.get((name, 1), nan), commit=args.commit, peer_name="one thread"))
    if args.goals:
        benchgoals.record(args.goals, goals)


if __name__ == "__main__":
    main()
