#!/usr/bin/env python3
"""The engine on a machine that others keep busy: one CPU-bound process per core runs beside it.

For each case, runs of one thread and of the default thread count (every core) alternate in pairs,
so that both meet the same load. Under Wine the shipped module runs inside krfhost and its share
and processor seconds come from the host's --times report; natively the engine benchmark runs as a
process of its own and its processor seconds come from the kernel's accounting of that process.
The goals: the default thread count is never slower than one thread, and the processor time it
uses stays within 1.5 times the one thread's.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from frontdoor import benchgoals  # noqa: E402

CASES = [
    ("Defaults", ["--radius", "3", "--threshold", "25", "--quality", "low"]),
    ("High", ["--radius", "3", "--threshold", "25", "--quality", "high"]),
]


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], check=True, capture_output=True,
                          text=True).stdout.strip()


def start_load(count):
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(count)]


def stop_load(load):
    for process in load:
        process.kill()
    for process in load:
        process.wait()


def module_run(krfhost, photo, work, options, threads, module=None):
    """The module's share of a krfhost run and the processor seconds of its calls."""
    times = os.path.join(work, "times.json")
    command = ["wine", krfhost, "smooth", windows_path(photo),
               windows_path(os.path.join(work, "out.bmp")), "--times", windows_path(times)]
    command += options + (["--threads", str(threads)] if threads else [])
    if module:
        command += ["--module", windows_path(module)]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(times) as report:
        report = json.load(report)
    return report["module"], report["processor"]


def native_run(engine_bench, work, case, threads):
    """The engine's seconds per run from the benchmark, and the processor seconds of the whole
    benchmark process divided by its runs (reading the photograph once included)."""
    out = os.path.join(work, "native.json")
    pattern = f"^Engine/{case}/threads:{threads}/"
    process = subprocess.Popen([engine_bench, f"--benchmark_filter={pattern}",
                                f"--engine_threads={os.cpu_count() or 1}",
                                f"--benchmark_out={out}",
                                "--benchmark_out_format=json"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, cwd=os.path.dirname(engine_bench))
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        raise RuntimeError(f"{engine_bench} failed")
    with open(out) as report:
        entry = [b for b in json.load(report)["benchmarks"]
                 if b.get("run_type", "iteration") == "iteration"][0]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry["time_unit"]]
    runs = entry["iterations"]
    return entry["real_time"] * scale, (usage.ru_utime + usage.ru_stime) / runs


def pairs(measure, cores, runs):
    """Alternating runs of one thread and of the default count; the one-thread run goes first in
    even pairs and second in odd ones."""
    result = []
    for pair in range(runs):
        order = (1, cores) if pair % 2 == 0 else (cores, 1)
        figures = {threads: measure(threads) for threads in order}
        result.append((figures[1], figures[cores]))
    return result


def report(where, case, found, cores, commit):
    """Prints the pairs and returns the goals, each judged on its worst pair."""
    print(f"\n{where}, {case}, loaded: seconds (processor seconds), one thread | {cores} threads",
          flush=True)
    for k, ((one, one_cpu), (many, many_cpu)) in enumerate(found):
        print(f"  pair {k + 1}: {one:7.3f} ({one_cpu:7.3f}) | {many:7.3f} ({many_cpu:7.3f})   "
              f"speed {one / many:5.2f}x, processor {many_cpu / one_cpu:5.2f}x")
    speed = [one / many for (one, _), (many, _) in found]
    cpu = [many_cpu / one_cpu for (_, one_cpu), (_, many_cpu) in found]
    print(f"  goals: {cores} threads never slower than one: slowest pair {min(speed):.2f}x "
          f"(median {statistics.median(speed):.2f}x, at least 1.0); processor time at most 1.5x "
          f"of one thread's: worst pair {max(cpu):.2f}x (median {statistics.median(cpu):.2f}x)")
    (slow_one, _), (slow_many, _) = found[speed.index(min(speed))]
    (_, busy_one), (_, busy_many) = found[cpu.index(max(cpu))]
    name = f"Loaded machine, {case}, {where[0].lower() + where[1:]}"
    return [benchgoals.goal(f"{name}: every core against one thread, slowest pair",
                            benchgoals.AT_MOST, 1.0, slow_many, slow_one, commit=commit,
                            peer_name="one thread",
                            pairs=[(many, one) for (one, _), (many, _) in found]),
            benchgoals.goal(f"{name}: processor seconds of every core, worst pair",
                            benchgoals.AT_MOST, 1.5, busy_many, busy_one, commit=commit,
                            peer_name="one thread",
                            pairs=[(many, one) for (_, one), (_, many) in found])]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--photo", required=True)
    parser.add_argument("--krfhost", required=True)
    parser.add_argument("--engine-bench", required=True)
    parser.add_argument("--runs", type=int, default=5, help="pairs per case")
    parser.add_argument("--cases", default="Defaults,High")
    parser.add_argument("--where", default="module,native")
    parser.add_argument("--module", help="another build of the module, run by the same host")
    parser.add_argument("--goals", help="the run's goal file, added to")
    parser.add_argument("--commit", default="", help="the commit the module and engine are of")
    args = parser.parse_args()
    goals = []
    args.engine_bench = os.path.abspath(args.engine_bench)
    cores = os.cpu_count() or 1
    work = tempfile.mkdtemp(prefix="veltane-loaded-")
    cases = [c for c in CASES if c[0] in args.cases.split(",")]
    load = start_load(cores)
    try:
        for name, options in cases:
            if "module" in args.where:
                found = pairs(lambda t: module_run(args.krfhost, args.photo, work, options,
                                                   t if t == 1 else None, args.module),
                              cores, args.runs)
                goals += report("The module under Wine", name, found, cores, args.commit)
            if "native" in args.where:
                found = pairs(lambda t: native_run(args.engine_bench, work, name, t), cores,
                              args.runs)
                goals += report("The native engine", name, found, cores, args.commit)
    finally:
        stop_load(load)
    if args.goals:
        benchgoals.record(args.goals, goals)


if __name__ == "__main__":
    main()
