#!/usr/bin/env python3
"""The host's image files against OpenCV's: PNG and JPEG read and written, in the same run.

The 12 MP photograph goes in as OpenCV writes it (PNG, and JPEG at quality 95) and through
`krfhost smooth` at the defaults; the host's --times report gives its reading and writing
seconds. Right after each host run, in this process, OpenCV reads the same input file and writes
the same pixels (the host's result, read back once) to the same format, so each pair meets the
same machine. A JPEG that the host wrote (in restart-interval strips) is read by both as well.
Prints the medians, the median and worst per-pair ratios (host / OpenCV) and the file sizes.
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

# The goals: reading at most this many times OpenCV's time, writing no slower, the written file
# at most this many times the size of OpenCV's.
READ_LIMIT = 1.2
WRITE_LIMIT = 1.0
SIZE_LIMIT = 1.10


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], check=True, capture_output=True,
                          text=True).stdout.strip()


def host_times(krfhost, source, output, times):
    subprocess.run(["wine", krfhost, "smooth", windows_path(source), windows_path(output),
                    "--times", windows_path(times)], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(times) as report:
        figures = json.load(report)
    return figures["read"], figures["write"]


def opencv_read(path):
    start = time.perf_counter()
    image = cv2.imread(path, cv2.IMREAD_UNCHANGED)
    seconds = time.perf_counter() - start
    if image is None:
        raise SystemExit(f"codec_bench: OpenCV cannot read {path}")
    return seconds


def opencv_write(path, pixels):
    start = time.perf_counter()
    if not cv2.imwrite(path, pixels):
        raise SystemExit(f"codec_bench: OpenCV cannot write {path}")
    return time.perf_counter() - start


def summary(label, pairs, limit, commit):
    """Prints the pairs and returns the goal of their medians."""
    host = statistics.median(h for h, _ in pairs)
    peer = statistics.median(p for _, p in pairs)
    ratios = [h / p for h, p in pairs]
    pairs_text = ", ".join(f"{h:.3f}/{p:.3f}" for h, p in pairs)
    print(f"  {label:<34} host {host:.3f} s, OpenCV {peer:.3f} s, ratio median "
          f"{statistics.median(ratios):.2f} worst {max(ratios):.2f}   pairs: {pairs_text}")
    return benchgoals.goal(label[0].upper() + label[1:], benchgoals.AT_MOST, limit, host, peer,
                           commit=commit, peer_name=f"OpenCV {cv2.__version__}", pairs=pairs)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--photo", required=True, help="the photograph, any format OpenCV reads")
    parser.add_argument("--krfhost", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--goals", help="the run's goal file, added to")
    parser.add_argument("--commit", default="", help="the commit the host is of")
    args = parser.parse_args()
    goals = []
    work = tempfile.mkdtemp(prefix="veltane-codecs-")
    photo = cv2.imread(args.photo, cv2.IMREAD_COLOR)
    if photo is None:
        raise SystemExit(f"codec_bench: cannot read {args.photo}")
    height, width = photo.shape[:2]
    print(f"\nImage files, {width} x {height}, host under Wine against OpenCV "
          f"{cv2.__version__} in-process, {args.runs} interleaved pairs (host/OpenCV seconds):")
    for extension in ("png", "jpg"):
        source = os.path.join(work, f"in.{extension}")
        cv2.imwrite(source, photo)
        host_out = os.path.join(work, f"out.{extension}")
        peer_out = os.path.join(work, f"opencv-out.{extension}")
        host_time_file = os.path.join(work, "times.json")
        result = None
        host_size = None
        reads, writes, own_reads = [], [], []
        for run in range(args.runs):
            host_read, host_write = host_times(args.krfhost, source, host_out, host_time_file)
            if result is None:
                # The sizes compare files of the same pixels: the host's result of this input,
                # and OpenCV's file of that result (later runs smooth the host's own file).
                result = cv2.imread(host_out, cv2.IMREAD_UNCHANGED)
                host_size = os.path.getsize(host_out)
            reads.append((host_read, opencv_read(source)))
            writes.append((host_write, opencv_write(peer_out, result)))
            if extension == "jpg":
                # The host's own JPEG, with its restart intervals, read by both.
                own = os.path.join(work, "own.jpg")
                os.replace(host_out, own)
                own_read, _ = host_times(args.krfhost, own, host_out, host_time_file)
                own_reads.append((own_read, opencv_read(own)))
        name = extension.upper().replace("JPG", "JPEG")
        goals.append(summary(f"{name} read (OpenCV's file)", reads, READ_LIMIT, args.commit))
        if own_reads:
            goals.append(summary(f"{name} read (the host's file)", own_reads, READ_LIMIT,
                                 args.commit))
        goals.append(summary(f"{name} write (the same pixels)", writes, WRITE_LIMIT,
                             args.commit))
        peer_size = os.path.getsize(peer_out)
        print(f"  {name} file of the result: host {host_size} bytes, OpenCV {peer_size} bytes, "
              f"{host_size / peer_size:.3f} of OpenCV's")
        goals.append(benchgoals.goal(f"{name} file of the result", benchgoals.AT_MOST,
                                     SIZE_LIMIT, host_size / 1e6, peer_size / 1e6, unit="MB",
                                     commit=args.commit,
                                     peer_name=f"OpenCV {cv2.__version__}"))
    print("Goals: PNG write ratio at most 1.00 with the file at most 1.10 of OpenCV's; "
          "PNG read at most 1.20; JPEG likewise.")
    if args.goals:
        benchgoals.record(args.goals, goals)


if __name__ == "__main__":
    main()
