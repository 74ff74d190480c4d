#!/usr/bin/env python3
"""Measures a headless start: from the process's start to the first reply of
`quibbix --headless --control`, and the process's peak resident memory. Each
run sends `state`, waits for its reply, then sends `quit`.

    bench/headless_start.py [--build build] [--runs 200] [--scene SplashScene]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def one_run(command):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    process.stdin.write(b"state\n")
    process.stdin.flush()
    reply = process.stdout.readline()
    first = time.perf_counter() - start
    process.stdin.write(b"quit\n")
    process.stdin.flush()
    process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0 or not reply.startswith(b"{"):
        sys.exit(f"{command[0]} failed (status {status}): {reply[:200]!r}")
    return first * 1000.0, usage.ru_maxrss / 1024.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--scene", default="SplashScene")
    arguments = parser.parse_args()
    binary = os.path.join(arguments.build, "quibbix")
    with tempfile.TemporaryDirectory() as folder:
        command = [binary, "--headless", "--control", "--seed", "1", "--scene", arguments.scene,
                   "--prefs", os.path.join(folder, "preferences.json")]
        for _ in range(5):
            one_run(command)  # warm the page cache
        times, peaks = zip(*(one_run(command) for _ in range(arguments.runs)))
    times = sorted(times)
    print(f"headless start to the first reply over {arguments.runs} runs: "
          f"median {statistics.median(times):.2f} ms, p10 {times[len(times) // 10]:.2f} ms, "
          f"p90 {times[len(times) * 9 // 10]:.2f} ms; peak RSS {max(peaks):.1f} MiB")


if __name__ == "__main__":
    main()
