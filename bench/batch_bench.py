#!/usr/bin/env python3
"""A folder of photos: `./veltane batch` against a shell loop of `./veltane smooth` over the same
files (goal: at least 4x the images per second) and against a process pool of OpenCV's
bilateralFilter(9, 25, 3), one process per core (goal: at least as many images per second), at
the defaults, in interleaved rounds (batch, loop, pool in each); every output of the batch is
compared byte for byte with the loop's output of the same image, which is smooth's own.

The photos are 2 MP JPEGs made once from the sample, enlarged, each with noise of its own.

usage: batch_bench.py ROOT [--photos N] [--rounds N]
"""
import argparse
import filecmp
import multiprocessing
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import cv2
import numpy

WIDTH, HEIGHT = 1728, 1152  # 2.0 MP, the sample's 3:2
NOISE = 8.0  # standard deviation of the added noise, in levels


def make_photos(root, count):
    """DIR of `count` noisy 2 MP JPEGs, made once and kept in the bench tree."""
    folder = os.path.join(root, "build", "bench", f"batch-photos-{count}-{WIDTH}x{HEIGHT}")
    done = os.path.join(folder, ".made")
    if os.path.isfile(done):
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    sample = cv2.imread(os.path.join(root, "samples", "coffee.png"), cv2.IMREAD_COLOR)
    if sample is None:
        sys.exit("batch_bench: cannot read samples/coffee.png")
    large = cv2.resize(sample, (WIDTH, HEIGHT), interpolation=cv2.INTER_CUBIC).astype(numpy.float32)
    for index in range(count):
        noise = numpy.random.default_rng(index).normal(0.0, NOISE, large.shape)
        photo = numpy.clip(numpy.rint(large + noise), 0, 255).astype(numpy.uint8)
        cv2.imwrite(os.path.join(folder, f"photo{index:03}.jpg"), photo,
                    [cv2.IMWRITE_JPEG_QUALITY, 95])
    open(done, "w").close()
    return folder


def opencv_one(paths):
    source, output = paths
    image = cv2.imread(source, cv2.IMREAD_COLOR)
    if image is None or not cv2.imwrite(output, cv2.bilateralFilter(image, 9, 25, 3)):
        raise RuntimeError(f"OpenCV failed on {source}")


def opencv_start():
    cv2.setNumThreads(1)


def timed(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root")
    parser.add_argument("--photos", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=2)
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    veltane = os.path.join(root, "veltane")
    photos = make_photos(root, args.photos)
    names = sorted(name for name in os.listdir(photos) if name.endswith(".jpg"))
    cores = len(os.sched_getaffinity(0))
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}

    with tempfile.TemporaryDirectory(prefix="batch-bench-") as work:
        def batch():
            out = fresh(os.path.join(work, "batch"))
            subprocess.run([veltane, "batch", "--no-progress", "--out", out, photos], check=True,
                           **quiet)

        def loop():
            out = fresh(os.path.join(work, "loop"))
            subprocess.run(["bash", "-c", 'for f in "$2"/*.jpg; do "$1" smooth "$f" '
                            '"$3/${f##*/}" || exit; done', "-", veltane, photos, out],
                           check=True, **quiet)

        def pool():
            out = fresh(os.path.join(work, "opencv"))
            with multiprocessing.Pool(cores, initializer=opencv_start) as workers:
                workers.map(opencv_one, [(os.path.join(photos, name), os.path.join(out, name))
                                         for name in names], chunksize=1)

        # Once each first: builds, the session and the option table come before the clock.
        subprocess.run([veltane, "smooth", os.path.join(photos, names[0]),
                        os.path.join(work, "warm.jpg")], check=True, **quiet)
        rounds = []
        for number in range(args.rounds):
            figures = {"batch": timed(batch), "loop": timed(loop), "opencv": timed(pool)}
            rounds.append(figures)
            print(f"round {number + 1}: " + ", ".join(
                f"{name} {seconds:.2f} s = {len(names) / seconds:.2f} images/s"
                for name, seconds in figures.items()), flush=True)
        differing = [name for name in names
                     if not filecmp.cmp(os.path.join(work, "batch", name),
                                        os.path.join(work, "loop", name), shallow=False)]

    def rate(name):
        return statistics.median(len(names) / figures[name] for figures in rounds)

    def ratio(name):
        # Each round's own pair: the same load on the machine for both.
        return statistics.median(figures[name] / figures["batch"] for figures in rounds)

    print(f"batch of {len(names)} photos of {WIDTH} x {HEIGHT} at the defaults, {cores} "
          f"processors, median of {len(rounds)} interleaved rounds:")
    for peer, goal, text in (("loop", 4.0, "a shell loop of ./veltane smooth"),
                             ("opencv", 1.0, f"OpenCV bilateralFilter(9, 25, 3), a pool of "
                                             f"{cores} processes")):
        met = ratio(peer) >= goal
        print(f"  ./veltane batch {rate('batch'):.2f} images/s vs {text} {rate(peer):.2f} "
              f"images/s: {ratio(peer):.2f}x (goal >= {goal:g}x): {'PASS' if met else 'MISS'}")
    print(f"  outputs equal to smooth's, byte for byte: {len(names) - len(differing)} of "
          f"{len(names)}: {'PASS' if not differing else 'MISS ' + ' '.join(differing[:5])}")


if __name__ == "__main__":
    main()
