#!/usr/bin/env python3
"""Measures the windowed game against the floor (bench/floor/FloorWindow.cpp).

For each program: start-up to the first drawn frame, CPU per drawn frame,
peak resident memory; and for the game, the CPU it takes on the home screen
when nothing moves. CPU per frame is the difference between a run of N frames
and one of 2N, over N, so that start-up does not count. It is taken on two
screens:

- home: `--measure-frames`, which draws every frame (what changed since the
  last one: after the splash, on a still screen, nothing);
- question: a window control session (`--control`, the protocol's fixed
  clock) that starts a game as a player would, answers the first question and
  then runs `step 6` at a time in the next one: six frames, in which the timer
  bar drains one step, then the frame drawn (the bar is filled again every
  100 steps, so that the question goes on). Each step counts as one drawn
  frame, with the five frames that drew nothing charged to it.

Runs under whatever display SDL finds ($DISPLAY, e.g. Xvfb), or under SDL's
offscreen driver with --offscreen. With --callgrind the same runs go under
valgrind and count instructions instead of CPU time (no idle figure then).

    bench/window_bench.py [--build build] [--frames 600] [--idle 10] [--repeat 5] [--offscreen] [--callgrind]
"""
import argparse
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")


def valgrind(command, out):
    return ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + command


def instructions(stderr_text, pid):
    """The instructions valgrind counted in the process itself."""
    found = re.findall(rf"=={pid}== Collected : (\d+)", stderr_text)
    if not found:
        sys.exit(f"no instruction count from valgrind:\n{stderr_text[-2000:]}")
    return int(found[-1])


def run_drawing(command, env, frames, callgrind):
    """Runs a program that draws `frames` frames and exits; returns its figures."""
    scratch = tempfile.mkdtemp()
    if callgrind:
        command = valgrind(command, os.path.join(scratch, "callgrind.out"))
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    first = None
    lines = []
    for line in process.stderr:
        lines.append(line)
        if "first frame drawn" in line and first is None:
            first = time.monotonic() - start
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0 or first is None:
        sys.exit(f"{command[0]} failed (status {status}): {''.join(lines[-5:])}")
    figures = {"startup_ms": first * 1000.0, "peak_rss_mib": usage.ru_maxrss / 1024.0}
    figures["cost"] = instructions("".join(lines), process.pid) if callgrind else usage.ru_utime + usage.ru_stime
    return figures


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def run_idle(command, env, seconds):
    """Share of one core the program takes while it sits on its first screen."""
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    time.sleep(4.0)  # start-up, the splash, the home screen coming in
    before = cpu_seconds(process.pid)
    time.sleep(seconds)
    after = cpu_seconds(process.pid)
    process.send_signal(signal.SIGTERM)
    _, status, usage = os.wait4(process.pid, 0)
    return {"idle_cpu_percent": (after - before) * 100.0 / seconds, "peak_rss_mib": usage.ru_maxrss / 1024.0,
            "exit_status": status}


def run_question(command, env, steps, callgrind):
    """A window control session in a timed question, `steps` drawn frames of it."""
    scratch = tempfile.mkdtemp()
    command = command + ["--control", "--scene", "MainScene"]
    if callgrind:
        command = valgrind(command, os.path.join(scratch, "callgrind.out"))
    process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)

    def send(line):
        process.stdin.write(line + "\n")
        process.stdin.flush()
        reply = json.loads(process.stdout.readline())
        if not reply.get("ok"):
            sys.exit(f"{line} -> {reply}")
        return reply

    send("step")
    send("press HomeScreen.OnGamePlayClick")
    send("wait 0.5")
    # The first question waits; a right answer brings the timed one.
    send(f"keystroke {send('get GamePlayScript.ansValue')['value']}")
    send("wait 1.2")
    for step in range(steps):
        # The bar filled again before it runs out: the question goes on.
        if step % 100 == 99:
            send("set GamePlayScript.fillAmount.fillAmount 1")
        send("step 6")
    if send("get GamePlayScript.activeInHierarchy")["value"] is not True:
        sys.exit("the question session left the game before its end")
    send("quit")
    stderr_text = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit(f"the question session failed (status {status}): {stderr_text[-2000:]}")
    cost = instructions(stderr_text, process.pid) if callgrind else usage.ru_utime + usage.ru_stime
    return {"cost": cost, "peak_rss_mib": usage.ru_maxrss / 1024.0}


def per_frame(short, long, frames, callgrind):
    """The cost of one frame, as the difference of a short and a long run."""
    difference = (long["cost"] - short["cost"]) / frames
    return {"instructions_per_frame": round(difference)} if callgrind else {"cpu_ms_per_frame": difference * 1000.0}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--frames", type=int, default=600)
    parser.add_argument("--idle", type=float, default=10.0)
    parser.add_argument("--size", default="540x960")
    parser.add_argument("--offscreen", action="store_true")
    parser.add_argument("--callgrind", action="store_true")
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    if args.offscreen:
        env["SDL_VIDEODRIVER"] = "offscreen"
    prefs = os.path.join(tempfile.mkdtemp(), "prefs.json")
    game = [os.path.join(args.build, "quibbix"), "--prefs", prefs, "--seed", "1", "--window-size", args.size]
    floor = [os.path.join(args.build, "quibbix_floor"), "--window-size", args.size]
    frames = args.frames
    # Enough steps that start-up's jitter is small beside their difference.
    steps = max(frames // 3, 50)
    repeat = 1 if args.callgrind else args.repeat

    # Turn about, and the median of each figure: CPU on a shared machine
    # varies from run to run.
    rounds = {"floor": [], "game": [], "game_question": []}
    for _ in range(repeat):
        for name, command in (("floor", floor), ("game", game)):
            flag = "--frames" if name == "floor" else "--measure-frames"
            short = run_drawing(command + [flag, str(frames)], env, frames, args.callgrind)
            long = run_drawing(command + [flag, str(2 * frames)], env, 2 * frames, args.callgrind)
            figures = {"startup_ms": short["startup_ms"], "peak_rss_mib": long["peak_rss_mib"]}
            figures.update(per_frame(short, long, frames, args.callgrind))
            rounds[name].append(figures)
        short = run_question(game, env, steps, args.callgrind)
        long = run_question(game, env, 4 * steps, args.callgrind)
        figures = {"peak_rss_mib": long["peak_rss_mib"]}
        figures.update(per_frame(short, long, 3 * steps, args.callgrind))
        rounds["game_question"].append(figures)
    results = {name: {key: statistics.median(run[key] for run in figures) for key in figures[0]}
               for name, figures in rounds.items() if figures}
    floor_figures, game_figures = results["floor"], results["game"]
    results["ratios"] = {key: game_figures[key] / floor_figures[key] for key in floor_figures}
    cost_key = "instructions_per_frame" if args.callgrind else "cpu_ms_per_frame"
    results["ratios"]["question_" + cost_key] = results["game_question"][cost_key] / floor_figures[cost_key]
    if not args.callgrind:
        results["game_idle"] = run_idle(game, env, args.idle)
    print(json.dumps(results, indent=2))
    within = all(ratio <= 1.2 for ratio in results["ratios"].values()) and \
        results.get("game_idle", {}).get("idle_cpu_percent", 0.0) <= 0.3
    print("within the targets" if within else "OUTSIDE the targets")
    return 0 if within else 1


if __name__ == "__main__":
    sys.exit(main())
