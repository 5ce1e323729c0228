#!/usr/bin/env python3
"""The peer the module is measured against: OpenCV's bilateral filter over the same photograph.

Reads a PPM, runs cv2.bilateralFilter (d = 9, sigmaColor 25, sigmaSpace 3) on the given number of
threads, writes a BMP, and prints the seconds of the filter alone as JSON on standard output; the
caller times the whole process.
"""
import argparse
import json
import sys
import time

import cv2


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("--threads", type=int, default=1)
    args = parser.parse_args()
    cv2.setNumThreads(args.threads)
    image = cv2.imread(args.input, cv2.IMREAD_COLOR)
    if image is None:
        sys.exit(f"opencv_peer: cannot read {args.input}")
    start = time.perf_counter()
    smoothed = cv2.bilateralFilter(image, 9, 25, 3)
    seconds = time.perf_counter() - start
    if not cv2.imwrite(args.output, smoothed):
        sys.exit(f"opencv_peer: cannot write {args.output}")
    print(json.dumps({"filter": seconds, "threads": args.threads}))


if __name__ == "__main__":
    main()
