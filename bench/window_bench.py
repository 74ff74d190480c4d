#!/usr/bin/env python3
"""Measures the windowed game against the floor (bench/floor/FloorWindow.cpp).

For each program: start-up to the first drawn frame, CPU per drawn frame over
a run that draws every frame, peak resident memory; and for the game, the CPU
it takes on the home screen when nothing moves. Runs under whatever display
SDL finds ($DISPLAY, e.g. Xvfb), or under SDL's offscreen driver with
--offscreen.

    bench/window_bench.py [--build build] [--frames 600] [--idle 10] [--repeat 5] [--offscreen]
"""
import argparse
import json
import os
import resource
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")


def run_drawing(command, env, frames):
    """Runs a program that draws `frames` frames and exits; returns its figures."""
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    first = None
    for line in process.stderr:
        if "first frame drawn" in line and first is None:
            first = time.monotonic() - start
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = status
    if status != 0 or first is None:
        sys.exit(f"{command[0]} failed (status {status})")
    cpu = usage.ru_utime + usage.ru_stime
    return {"startup_ms": first * 1000.0, "cpu_ms_per_frame": cpu * 1000.0 / frames,
            "peak_rss_mib": usage.ru_maxrss / 1024.0}


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def run_idle(command, env, seconds):
    """Share of one core the program takes while it sits on its first screen."""
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    time.sleep(2.0)  # start-up and the first frames
    before = cpu_seconds(process.pid)
    time.sleep(seconds)
    after = cpu_seconds(process.pid)
    process.send_signal(signal.SIGTERM)
    _, status, usage = os.wait4(process.pid, 0)
    return {"idle_cpu_percent": (after - before) * 100.0 / seconds, "peak_rss_mib": usage.ru_maxrss / 1024.0,
            "exit_status": status}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--frames", type=int, default=600)
    parser.add_argument("--idle", type=float, default=10.0)
    parser.add_argument("--size", default="540x960")
    parser.add_argument("--offscreen", action="store_true")
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    if args.offscreen:
        env["SDL_VIDEODRIVER"] = "offscreen"
    prefs = os.path.join(tempfile.mkdtemp(), "prefs.json")
    game = [os.path.join(args.build, "quibbix"), "--prefs", prefs, "--seed", "1", "--window-size", args.size]
    floor = [os.path.join(args.build, "quibbix_floor"), "--frames", str(args.frames), "--window-size", args.size]

    # Turn about, and the median of each figure: start-up on a shared
    # machine varies by tens of milliseconds from run to run.
    runs = {"floor": [], "game": []}
    for _ in range(args.repeat):
        runs["floor"].append(run_drawing(floor, env, args.frames))
        runs["game"].append(run_drawing(game + ["--measure-frames", str(args.frames)], env, args.frames))
    results = {name: {key: statistics.median(run[key] for run in figures) for key in figures[0]}
               for name, figures in runs.items()}
    results["game_idle"] = run_idle(game, env, args.idle)
    floor_figures, game_figures = results["floor"], results["game"]
    results["ratios"] = {key: game_figures[key] / floor_figures[key] for key in floor_figures}
    print(json.dumps(results, indent=2))
    within = all(ratio <= 1.5 for ratio in results["ratios"].values()) and \
        results["game_idle"]["idle_cpu_percent"] <= 2.0
    print("within the targets" if within else "OUTSIDE the targets")
    return 0 if within else 1


if __name__ == "__main__":
    sys.exit(main())
