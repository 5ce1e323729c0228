#!/usr/bin/env python3
"""What the front door costs: `./veltane smooth` of a 16 x 16 image against `wine krfhost.exe
smooth` of it in the same session, in interleaved pairs (medians; goal: at most 0.05 s more), and
the CPU the front door spends while a long run's host works (its watchdog and the filter of
Wine's notes; goal: under 1 % of the run).

usage: frontdoor_bench.py ROOT [PAIRS] [--goals FILE --commit COMMIT]
"""
import argparse
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib


def png(path, width, height, seed):
    rows = b"".join(b"\0" + bytes((x * 37 + y * 11 + seed * x * y) % 256 for x in range(width * 3))
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0,
                                                                    0, 0))
                  + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def timed(command, env):
    start = time.perf_counter()
    subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


# The goals: the front door at most this many seconds more than the host alone, and its CPU under
# this share of a long run.
EXTRA_LIMIT = 0.05
CPU_LIMIT = 0.01


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root")
    parser.add_argument("pairs", type=int, nargs="?", default=15)
    parser.add_argument("--goals", help="the run's goal file, added to")
    parser.add_argument("--commit", default="", help="the commit the front door is of")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    pairs = args.pairs
    sys.path.insert(0, os.path.join(root, "tools"))
    from frontdoor import benchgoals, hostpaths, hostrun, session

    session.start(root)
    env = dict(os.environ)
    krfhost = os.path.join(root, "build", "win32", "bin", "krfhost.exe")
    with tempfile.TemporaryDirectory() as work:
        small = os.path.join(work, "small.png")
        png(small, 16, 16, 1)
        front, direct = [], []
        # One of each first: the first run may build or ask the host for its option table.
        timed([os.path.join(root, "veltane"), "smooth", small, os.path.join(work, "f.png")], env)
        for _ in range(pairs):
            front.append(timed([os.path.join(root, "veltane"), "smooth", small,
                                os.path.join(work, "f.png")], env))
            direct.append(timed(["wine", krfhost, "smooth", small, os.path.join(work, "d.png")],
                                env))
        extra = statistics.median(f - d for f, d in zip(front, direct))
        print(f"front door, 16 x 16: ./veltane smooth {statistics.median(front):.3f} s, "
              f"wine krfhost.exe smooth {statistics.median(direct):.3f} s, median of {pairs} "
              f"pair differences {extra * 1000:+.1f} ms (goal at most +50 ms): "
              f"{'met' if extra <= EXTRA_LIMIT else 'NOT met'}")
        goals = [benchgoals.goal("Front door, 16 x 16: ./veltane smooth against wine krfhost.exe "
                                 "smooth", benchgoals.AT_MOST_MORE, EXTRA_LIMIT,
                                 statistics.median(front), statistics.median(direct),
                                 commit=args.commit, peer_name="wine krfhost.exe",
                                 pairs=list(zip(front, direct)))]

        # The front door's own loop around a run of some seconds, measured in this process: its
        # CPU time against the run's wall time (the host's CPU is its child's, not counted).
        large = os.path.join(work, "large.png")
        png(large, 1600, 1600, 7)
        paths = hostpaths.Drives(os.environ["WINEPREFIX"], work)
        before, start = time.process_time(), time.perf_counter()
        status = hostrun.run(krfhost, ["smooth", large, os.path.join(work, "l.png"), "--quality",
                                       "high", "--threads", "1"], hostrun.Signals(), paths.host_path)
        wall, spent = time.perf_counter() - start, time.process_time() - before
        print(f"front door while the host runs: {spent * 1000:.1f} ms of CPU in a {wall:.2f} s run "
              f"(status {status}) = {100 * spent / wall:.2f} % (goal under 1 %): "
              f"{'met' if spent / wall < CPU_LIMIT else 'NOT met'}")
        goals.append(benchgoals.goal("Front door's CPU while the host runs, against the run's "
                                     "time", benchgoals.AT_MOST, CPU_LIMIT, spent, wall,
                                     commit=args.commit, peer_name="the run"))
    if args.goals:
        benchgoals.record(args.goals, goals)


if __name__ == "__main__":
    main()
