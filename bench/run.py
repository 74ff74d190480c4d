#!/usr/bin/python3
"""Measures every figure of the game's performance table against its floor, in one run.

    bench/run.py [BUILD] [--quick] [--rounds K] [--pause S] [--json FILE]

BUILD is the build folder (default: build), configured with -DQUIBBIX_BENCH=ON;
the programs are found anywhere under it. The window runs under $DISPLAY, or
under an Xvfb of its own when there is none. Prints a markdown table:
figure | floor | game | ratio | goal | meets. bench/README.md says what each
figure is and how it is taken. Standard library only.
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
import threading
import time

WINDOW = "540x960"
MIB = 1024.0  # ru_maxrss is in KiB


# ---- finding the programs ---------------------------------------------------------------


def find_program(build, name):
    """The executable called `name` under the build folder, the shallowest one."""
    found = []
    for folder, subfolders, files in os.walk(build):
        subfolders[:] = [s for s in subfolders if s != "CMakeFiles" and not s.startswith(".")]
        if name in files:
            path = os.path.join(folder, name)
            if os.access(path, os.X_OK):
                found.append(path)
    if not found:
        sys.exit(f"run.py: no {name} under {build}: configure with -DQUIBBIX_BENCH=ON and build")
    return min(found, key=lambda p: (p.count(os.sep), p))


# ---- the display --------------------------------------------------------------------------


def start_xvfb():
    """An Xvfb of our own, on a display it picks; returns (process, display)."""
    read_end, write_end = os.pipe()
    try:
        process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1080x1920x24",
                                    "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
    except FileNotFoundError:
        sys.exit("run.py: no DISPLAY and no Xvfb (Debian's xvfb package)")
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                sys.exit("run.py: Xvfb did not start")
            number += chunk
    return process, ":" + number.decode().strip()


# ---- processes ----------------------------------------------------------------------------


def peak_mib(pid):
    """VmHWM: the peak resident memory of the program now running as `pid`, or 0
    once it has gone. Not ru_maxrss, which also keeps the peak of the forked
    copy of this script that the program replaced."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / MIB
    except OSError:
        pass
    return 0.0


class Run:
    """A child process whose stderr lines are read, with their times, as they
    come, and whose peak memory is watched until it ends."""

    def __init__(self, command, env, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL):
        self.command = command
        self.lines = []
        self.peak = 0.0
        self.ended = False
        self.seen = threading.Condition()
        self.start = time.monotonic()
        self.process = subprocess.Popen(command, env=env, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.watcher = threading.Thread(target=self._watch, daemon=True)
        self.watcher.start()

    def _watch(self):
        while not self.ended:
            self.peak = max(self.peak, peak_mib(self.process.pid))
            time.sleep(0.05)

    def _read(self):
        for raw in self.process.stderr:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            if "frames drawn: " in line and "scene" not in line:
                # Said as it shuts down: the peak is reached, the end is near.
                self.peak = max(self.peak, peak_mib(self.process.pid))
            with self.seen:
                self.lines.append((time.monotonic(), line))
                self.seen.notify_all()
        with self.seen:
            self.lines.append((time.monotonic(), None))
            self.seen.notify_all()

    def wait_for(self, pattern, timeout=60.0):
        """Seconds from the start to the first stderr line matching `pattern`, and its match."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self.seen:
            index = 0
            while True:
                while index < len(self.lines):
                    when, line = self.lines[index]
                    index += 1
                    if line is None:
                        self.fail(f"ended before a line like {pattern!r}")
                    if (match := regex.search(line)) is not None:
                        return when - self.start, match
                left = deadline - time.monotonic()
                if left <= 0:
                    self.fail(f"no line like {pattern!r} in {timeout:.0f} s")
                self.seen.wait(left)

    def finish(self, terminate=False):
        """Waits for the end; returns (CPU seconds of every thread, peak memory in MiB)."""
        if terminate:
            self.peak = max(self.peak, peak_mib(self.process.pid))
            self.process.send_signal(signal.SIGTERM)
        # Ended but not yet reaped, so that its id is not another's while watched.
        os.waitid(os.P_PID, self.process.pid, os.WEXITED | os.WNOWAIT)
        self.ended = True
        self.watcher.join()
        _, status, usage = os.wait4(self.process.pid, 0)
        self.process.returncode = os.waitstatus_to_exitcode(status)
        self.reader.join()
        if self.process.returncode != 0:
            self.fail(f"exit status {self.process.returncode}")
        return usage.ru_utime + usage.ru_stime, self.peak

    def last(self, pattern):
        regex = re.compile(pattern)
        for _, line in reversed(self.lines):
            if line is not None and (match := regex.search(line)) is not None:
                return match
        self.fail(f"no line like {pattern!r}")

    def fail(self, why):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        tail = "\n".join(line for _, line in self.lines[-10:] if line is not None)
        sys.exit(f"run.py: {' '.join(self.command)}: {why}\n{tail}")


def thread_cpu(pid):
    """CPU nanoseconds of each live thread, by thread id: (name, ns)."""
    threads = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as stat:
                ns = int(stat.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/comm") as comm:
                name = comm.read().strip()
        except OSError:
            continue  # ended meanwhile
        threads[tid] = (name, ns)
    return threads


def fresh_prefs(folder, name):
    """A preference file no run has used: every run starts as a first start."""
    return tempfile.mkdtemp(prefix=name + "-", dir=folder) + "/prefs.json"


# ---- the window ---------------------------------------------------------------------------


class Window:
    def __init__(self, programs, env, opts, folder):
        self.game = programs["quibbix"]
        self.floor = programs["quibbix_floor"]
        self.env = env
        self.opts = opts
        self.folder = folder

    def prefs(self):
        return fresh_prefs(self.folder, "window")

    def floor_frames(self, frames):
        run = Run([self.floor, "--frames", str(frames), "--window-size", WINDOW], self.env)
        first, _ = run.wait_for(r"first frame drawn")
        cpu, peak = run.finish()
        drawn = int(run.last(r"frames drawn: (\d+)").group(1))
        return {"cpu": cpu, "drawn": drawn, "first": first, "peak": peak}

    def game_frames(self, frames):
        """Play from the splash to the home screen, every frame drawn, `frames` of them."""
        run = Run([self.game, "--prefs", self.prefs(), "--seed", "1", "--window-size", WINDOW,
                   "--measure-frames", str(frames)], self.env)
        first, _ = run.wait_for(r"first frame drawn")
        cpu, peak = run.finish()
        drawn = int(run.last(r"quibbix: frames drawn: (\d+)").group(1))
        return {"cpu": cpu, "drawn": drawn, "first": first, "peak": peak}

    def game_replay(self, replay):
        """A replay played in the window at its pace, each frame drawn only when it changed."""
        run = Run([self.game, "--replay", replay, "--window-size", WINDOW, "--verbose"], self.env)
        cpu, peak = run.finish()
        drawn = int(run.last(r"quibbix: frames drawn: (\d+)").group(1))
        return {"cpu": cpu, "drawn": drawn, "peak": peak}

    def idle(self, command, ready, settle):
        """Share of a core over the idle window, which starts `settle` s after the `ready` line."""
        run = Run(command, self.env)
        run.wait_for(ready)
        time.sleep(settle)
        before = thread_cpu(run.process.pid)
        start = time.monotonic()
        time.sleep(self.opts.idle)
        after = thread_cpu(run.process.pid)
        seconds = time.monotonic() - start
        run.finish(terminate=True)
        threads = {}
        for tid, (name, ns) in after.items():
            used = ns - before.get(tid, (name, 0))[1]
            key = "main" if tid == str(run.process.pid) else name
            threads[key] = threads.get(key, 0.0) + used / 1e9 * 100.0 / seconds
        total = sum(threads.values())
        return {"percent": total, "threads": threads, "run": run}

    def floor_idle(self):
        result = self.idle([self.floor, "--frames", "1", "--wait", "--window-size", WINDOW], r"first frame drawn",
                           1.0)
        return {"percent": result["percent"], "threads": result["threads"]}

    def game_idle(self):
        result = self.idle([self.game, "--prefs", self.prefs(), "--seed", "1", "--window-size", WINDOW, "--verbose"],
                           r"quibbix: scene MainScene", self.opts.settle)
        run = result["run"]
        at_home = int(run.last(r"quibbix: scene MainScene, frames drawn: (\d+)").group(1))
        total = int(run.last(r"quibbix: frames drawn: (\d+)").group(1))
        return {"percent": result["percent"], "threads": result["threads"], "drawn_after_splash": total - at_home}


# ---- the control protocol -------------------------------------------------------------------


class Session:
    """A headless control session, driven in batches: one write, then one reply a line."""

    def __init__(self, quibbix, prefs, extra=("--seed", "1")):
        self.command = [quibbix, "--headless", "--control", "--prefs", prefs, *extra]
        self.process = subprocess.Popen(self.command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)

    def batch(self, lines):
        self.process.stdin.write("".join(line + "\n" for line in lines).encode())
        self.process.stdin.flush()
        replies = [self.process.stdout.readline() for _ in lines]
        if not replies[-1]:
            sys.exit(f"run.py: {' '.join(self.command)} ended during {lines}")
        return replies

    def one(self, line):
        return json.loads(self.batch([line])[0])

    def close(self):
        """Ends the session; returns its peak memory in MiB, read while it waited for input."""
        peak = peak_mib(self.process.pid)
        self.process.stdin.close()
        _, status, _ = os.wait4(self.process.pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"run.py: {' '.join(self.command)}: exit status {os.waitstatus_to_exitcode(status)}")
        return peak


ANSWER_BUTTONS = {1: "One", 2: "Two", 3: "Three"}
PLAY = "press HomeScreen.OnGamePlayClick"
# Frames from the tap on Play until the answers take a tap, and from a wrong
# answer until Play takes one again: tried first, then frame by frame.
TO_QUESTION = 18
TO_HOME = 36
# Frames measured in the timed question: its bar, at a score of 1, runs out
# 12 s (720 frames) after it starts, and what follows (the time-out, the
# home screen's opening) is not the question.
QUESTION_FRAMES = 600


def start_question(session, first_batch):
    """Sends `first_batch` (which ends with a tap on Play and the frames to the
    question), then steps until the question can be answered; returns its answer."""
    replies = session.batch(first_batch + ["get GamePlayScript.ansValue"])
    played = json.loads(replies[-3])["ok"]
    answer = json.loads(replies[-1])["value"]
    for _ in range(600):
        if played and answer in ANSWER_BUTTONS:
            return answer
        if not played:
            played = session.one(PLAY)["ok"]
        session.one("step")
        answer = session.one("get GamePlayScript.ansValue")["value"]
    sys.exit("run.py: the protocol's game never reached a question")


def answer_press(answer, right):
    pick = answer if right else answer % 3 + 1
    return f"press GamePlayScript.onAnsButton{ANSWER_BUTTONS[pick]}Click"


def protocol_games(quibbix, folder, games, read_events):
    """Quickest whole games (a wrong first answer) over the protocol, sending
    each game's commands in one write; returns (games/s, peak RSS MiB)."""
    session = Session(quibbix, fresh_prefs(folder, "protocol"))
    session.one("wait 2.5")  # the splash
    start = time.monotonic()
    answer = start_question(session, [PLAY, f"step {TO_QUESTION}"])
    for game in range(games):
        wrong = session.one(answer_press(answer, right=False))
        if not wrong["ok"]:
            sys.exit(f"run.py: game {game + 1}: {wrong}")
        if game == games - 1:
            break
        after = [f"step {TO_HOME}"] + (["events"] if read_events else [])
        answer = start_question(session, after + [PLAY, f"step {TO_QUESTION}"])
    session.one(f"step {TO_HOME}")
    seconds = time.monotonic() - start
    if read_events:
        session.one("events")
    played = session.one("pref GamesPlayed_1")["value"]
    if played != games:
        sys.exit(f"run.py: {games} games over the protocol, but the game counted {played}")
    peak = session.close()
    return games / seconds, peak


def record_timed_replays(quibbix, folder, frames):
    """Two window replays from the splash into a timed question: the second
    stays `frames` frames longer in it. Returns their paths."""
    prefs = fresh_prefs(folder, "replay")
    header_file = os.path.join(folder, "header.jsonl")
    session = Session(quibbix, prefs, ["--seed", "1", "--record", header_file])
    lines = []
    frame = 0

    def run(command):
        nonlocal frame
        reply = session.one(command)
        if not reply.get("ok"):
            sys.exit(f"run.py: recording the timed question: {command}: {reply}")
        if command.startswith(("step", "wait")):
            lines.extend({"frame": f, "seconds": 1.0 / 60.0} for f in range(frame, reply["frame"]))
            frame = reply["frame"]
        elif not command.startswith("get"):
            lines.append({"frame": frame, "command": command})
        return reply

    run("wait 2.5")
    run(PLAY)
    run("wait 1")
    answer = run("get GamePlayScript.ansValue")["value"]
    run(answer_press(answer, right=True))
    run("wait 1.2")  # the next question slides in and its bar starts
    if run("get GamePlayScript.currentScore")["value"] != 1 or \
            run("get GamePlayScript.timerObject.activeInHierarchy")["value"] is not True:
        sys.exit("run.py: the recorded game did not reach a timed question")
    short = list(lines)
    run(f"step {frames}")
    # The score outlives the question: only the bar and the absent time-out
    # show that every measured frame was still a frame of the question.
    if run("get GamePlayScript.currentScore")["value"] != 1 or \
            run("get GamePlayScript.timerObject.activeInHierarchy")["value"] is not True or \
            run("get GamePlayScript.timeUpImage.activeInHierarchy")["value"] is not False:
        sys.exit("run.py: the timed question ended before the measured frames did")
    session.close()
    with open(header_file) as recorded:
        header = json.loads(recorded.readline())
    header["by"] = "window"
    paths = []
    for name, body in (("timed-short.jsonl", short), ("timed-long.jsonl", lines)):
        path = os.path.join(folder, name)
        with open(path, "w") as out:
            for line in [header] + body:
                out.write(json.dumps(line) + "\n")
        paths.append(path)
    return paths


def check(programs, folder):
    """Without measuring: the scripted paths still reach what they measure."""
    quibbix = programs["quibbix"]
    for replay in record_timed_replays(quibbix, folder, QUESTION_FRAMES):
        session = Session(quibbix, fresh_prefs(folder, "check"), ["--replay", replay])
        for query, wanted in (("get GamePlayScript.currentScore", 1),
                              ("get GamePlayScript.timerObject.activeInHierarchy", True),
                              ("get GamePlayScript.timeUpImage.activeInHierarchy", False),
                              ("get GamePlayScript.path", "Canvas/GamePlay"),
                              ("get GamePlayScript.activeInHierarchy", True)):
            if (got := session.one(query).get("value")) != wanted:
                sys.exit(f"run.py: {os.path.basename(replay)} played headless: {query} is {got}, not {wanted}")
        session.close()
    for read_events in (False, True):
        protocol_games(quibbix, folder, 20, read_events)
    print("run.py: the timed question's replays and the protocol's games play as scripted")


def headless_first_reply(command, env):
    """Milliseconds from the start to the first reply, and the peak RSS in MiB."""
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    process.stdin.write(b"step\n")
    process.stdin.flush()
    reply = process.stdout.readline()
    ms = (time.monotonic() - start) * 1000.0
    peak = peak_mib(process.pid)  # it waits for the next line
    process.stdin.close()
    process.stdout.read()
    _, status, _ = os.wait4(process.pid, 0)
    if not reply or os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"run.py: {' '.join(command)} gave no reply")
    return ms, peak


# ---- instructions -------------------------------------------------------------------------


def instructions(bench, case, frames):
    """Instructions of `frames` steady frames of a case, by callgrind, as the
    difference of two runs."""
    counts = []
    for n in frames:
        result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", bench,
                                 "--run-frames", case, str(n)], capture_output=True, text=True)
        match = re.search(r"Collected : (\d+)", result.stderr)
        if result.returncode != 0 or match is None:
            sys.exit(f"run.py: callgrind of {case!r}: {result.stderr[-2000:]}")
        counts.append(int(match.group(1)))
    return (counts[1] - counts[0]) / (frames[1] - frames[0])


def allocations(bench):
    result = subprocess.run([bench, "--check-allocations"], capture_output=True, text=True)
    counts = {}
    for line in result.stdout.splitlines():
        if (match := re.match(r"(.*): (\d+) allocations in (\d+) frames", line)) is not None:
            counts[match.group(1)] = int(match.group(2)) / int(match.group(3))
    return counts


def bot_games(quibbix, folder, games, extra):
    result = subprocess.run([quibbix, "--headless", "--bot", str(games), "--seed", "1", "--prefs",
                             fresh_prefs(folder, "bot"), *extra], capture_output=True, text=True)
    match = re.search(r"([\d.]+) games/s", result.stdout)
    if result.returncode != 0 or match is None:
        sys.exit(f"run.py: the bot: {result.stdout[-500:]}{result.stderr[-500:]}")
    return float(match.group(1))


# ---- the table ----------------------------------------------------------------------------


def median(values):
    return statistics.median(values)


def pause(opts):
    time.sleep(opts.pause)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default="build", help="the build folder (default: build)")
    parser.add_argument("--quick", action="store_true", help="one short round of everything: a smoke run")
    parser.add_argument("--rounds", type=int, help="rounds of the timed runs, floor and game in turn (default 3)")
    parser.add_argument("--pause", type=float, help="seconds between two runs (default 1)")
    parser.add_argument("--json", help="also write every figure, and each round's, to this file")
    parser.add_argument("--check", action="store_true",
                        help="measure nothing: check that the scripted games still reach what is measured (a test)")
    opts = parser.parse_args()
    if opts.check:
        with tempfile.TemporaryDirectory(prefix="quibbix-bench-") as folder:
            check({"quibbix": find_program(opts.build, "quibbix")}, folder)
        return 0
    quick = opts.quick
    opts.rounds = opts.rounds or (1 if quick else 3)
    opts.pause = opts.pause if opts.pause is not None else (0.3 if quick else 1.0)
    opts.lead = 200 if quick else 240  # frames past the splash and the home screen's opening
    opts.frames = 300 if quick else 600  # frames measured on the home screen
    # The question draws about one frame in six: it stays longer, so that the
    # difference of its two runs stands clear of their noise.
    opts.question_frames = 300 if quick else QUESTION_FRAMES
    opts.idle = 2.0 if quick else 5.0
    opts.settle = 2.0 if quick else 3.0
    opts.starts = 3 if quick else 5  # headless starts a round
    opts.callgrind = (50, 250) if quick else (100, 1100)
    opts.protocol = 300 if quick else 1000  # on disk: each game's end costs two fsyncs
    opts.protocol_memory = 1000 if quick else 5000
    opts.bot_quick = 2000 if quick else 50000
    opts.bot_timeout = 300 if quick else 5000
    opts.memory = 2000 if quick else 100000

    programs = {name: find_program(opts.build, name)
                for name in ("quibbix", "quibbix_floor", "quibbix_floor_headless", "quibbix_bench")}
    env = dict(os.environ, SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"))
    xvfb = None
    if not env.get("DISPLAY") and env.get("SDL_VIDEODRIVER") != "offscreen":
        xvfb, env["DISPLAY"] = start_xvfb()
    folder = tempfile.TemporaryDirectory(prefix="quibbix-bench-")
    # Preferences in memory: an fsync there costs nothing, so games over the
    # protocol show the protocol's own cost apart from the disk's.
    memory = tempfile.TemporaryDirectory(prefix="quibbix-bench-", dir="/dev/shm") \
        if os.path.isdir("/dev/shm") else None
    try:
        figures = measure(programs, env, opts, folder.name, memory.name if memory else None)
    finally:
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait()
        folder.cleanup()
        if memory is not None:
            memory.cleanup()
    if opts.json:
        with open(opts.json, "w") as out:
            json.dump(figures, out, indent=2)
    print_table(figures, opts)
    return 0


def machine():
    model = "?"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return f"{os.cpu_count()} cores ({model}), load average {os.getloadavg()[0]:.1f}"


def measure(programs, env, opts, folder, memory_folder):
    quibbix = programs["quibbix"]
    began = time.monotonic()
    figures = {"machine at start": machine(), "rounds": opts.rounds, "quick": opts.quick}
    say = lambda what: print(f"run.py: {what}", file=sys.stderr, flush=True)

    say("instructions a frame, by callgrind")
    cases = {key: f"main scene, {screen}, {kind}" for key, screen, kind in (
        ("logic home", "home screen", "logic only"), ("logic timed", "timed question", "logic only"),
        ("drawn home", "home screen", "drawn"), ("drawn timed", "timed question", "drawn"))}
    counts = {key: instructions(programs["quibbix_bench"], case, opts.callgrind) for key, case in cases.items()}
    allocated = allocations(programs["quibbix_bench"])
    figures["instructions"] = counts
    figures["allocations a frame"] = {key: allocated.get(case) for key, case in cases.items()}

    say("recording the timed question")
    short_replay, long_replay = record_timed_replays(quibbix, folder, opts.question_frames)

    window = Window(programs, env, opts, folder)
    rounds = []
    for number in range(opts.rounds):
        say(f"window, round {number + 1} of {opts.rounds}")
        r = {}
        for key, measure_run in (
                ("floor short", lambda: window.floor_frames(opts.lead)),
                ("home short", lambda: window.game_frames(opts.lead)),
                ("timed short", lambda: window.game_replay(short_replay)),
                ("floor long", lambda: window.floor_frames(opts.lead + opts.frames)),
                ("home long", lambda: window.game_frames(opts.lead + opts.frames)),
                ("timed long", lambda: window.game_replay(long_replay)),
                ("floor idle", window.floor_idle),
                ("game idle", window.game_idle)):
            r[key] = measure_run()
            pause(opts)
        for name in ("floor", "home", "timed"):
            long, short = r[f"{name} long"], r[f"{name} short"]
            r[f"{name} ms a drawn frame"] = (long["cpu"] - short["cpu"]) * 1000.0 / (long["drawn"] - short["drawn"])
            r[f"{name} frames drawn"] = long["drawn"] - short["drawn"]
        # Every frame of play, drawn or not: the replays differ by exactly
        # `question_frames` frames at 60 a second.
        r["timed ms a frame of play"] = (r["timed long"]["cpu"] - r["timed short"]["cpu"]) * 1000.0 / \
            opts.question_frames
        rounds.append(r)
    figures["window rounds"] = rounds

    say("headless starts")
    starts = {"floor": [], "game": []}
    for number in range(opts.rounds * opts.starts):
        starts["floor"].append(headless_first_reply([programs["quibbix_floor_headless"]], env))
        starts["game"].append(headless_first_reply(
            [quibbix, "--headless", "--control", "--seed", "1", "--prefs", fresh_prefs(folder, "start")],
            env))
        time.sleep(min(opts.pause, 0.2))
    figures["headless starts"] = starts

    say("games over the protocol and the bot's")
    protocol, protocol_memory, bot_quick, bot_timeout = [], [], [], []
    for _ in range(opts.rounds):
        protocol.append(protocol_games(quibbix, folder, opts.protocol, read_events=False)[0])
        pause(opts)
        if memory_folder is not None:
            protocol_memory.append(protocol_games(quibbix, memory_folder, opts.protocol_memory, read_events=False)[0])
            pause(opts)
        bot_quick.append(bot_games(quibbix, folder, opts.bot_quick, ["--accuracy", "0"]))
        pause(opts)
        bot_timeout.append(bot_games(quibbix, folder, opts.bot_timeout, ["--accuracy", "1", "--bot-answers", "3"]))
        pause(opts)
    figures["protocol games/s"] = protocol
    figures["protocol games/s, preferences in memory"] = protocol_memory
    figures["bot quickest games/s"] = bot_quick
    figures["bot three right and a time-out games/s"] = bot_timeout

    say(f"memory of {opts.memory} games over the protocol, events read and never read")
    games_folder = memory_folder or folder
    figures["memory, events read"] = protocol_games(quibbix, games_folder, opts.memory, read_events=True)[1]
    pause(opts)
    figures["memory, events never read"] = protocol_games(quibbix, games_folder, opts.memory, read_events=False)[1]
    figures["machine at end"] = machine()
    figures["seconds"] = time.monotonic() - began
    return figures


def print_table(f, opts):
    rounds = f["window rounds"]
    med = lambda key, field=None: median([r[key] if field is None else r[key][field] for r in rounds])
    rows = []

    def row(figure, floor, game, ratio, goal, meets):
        rows.append((figure, floor, game, ratio, goal, "—" if meets is None else ("yes" if meets else "**no**")))

    def against_floor(figure, floor, game, unit, digits, goal_ratio):
        if floor <= 0 or game <= 0:
            # A difference of two runs lost in their noise: too few frames drawn.
            row(figure, f"{floor:.{digits}f} {unit}", f"{game:.{digits}f} {unit}", "—",
                f"at most {goal_ratio} x", None)
            return
        ratio = game / floor
        row(figure, f"{floor:.{digits}f} {unit}", f"{game:.{digits}f} {unit}", f"{ratio:.2f} x",
            f"at most {goal_ratio} x", ratio <= goal_ratio)

    against_floor("CPU per drawn frame, home screen", med("floor ms a drawn frame"), med("home ms a drawn frame"), "ms",
                  3, 1.2)
    timed_drawn = med("timed frames drawn")
    # The floor draws every frame: its cost a drawn frame is its cost a frame.
    against_floor(f"CPU per frame of play at 60 fps, timed question (every frame, drawn or not; "
                  f"{opts.question_frames} frames)",
                  med("floor ms a drawn frame"), med("timed ms a frame of play"), "ms", 3, 1.2)
    against_floor(f"CPU per drawn frame, timed question ({timed_drawn:.0f} of {opts.question_frames} frames drawn; "
                  f"the frames that drew nothing charged to those that did)",
                  med("floor ms a drawn frame"), med("timed ms a drawn frame"), "ms", 3, 1.2)
    # The larger of the game's two long runs: the home screen's plays the music
    # on SDL's audio device, the timed question's replay plays a game without it.
    game_peak = max(med("home long", "peak"), med("timed long", "peak"))
    against_floor("peak memory, window (the larger of the long home and timed question runs)",
                  med("floor long", "peak"), game_peak, "MiB", 1, 1.2)
    floor_first = median([r[k]["first"] * 1000.0 for r in rounds for k in ("floor short", "floor long")])
    game_first = median([r[k]["first"] * 1000.0 for r in rounds for k in ("home short", "home long")])
    against_floor("start-up to the first drawn frame", floor_first, game_first, "ms", 0, 1.2)

    idle = med("game idle", "percent")
    threads = {}
    for r in rounds:
        for name, percent in r["game idle"]["threads"].items():
            threads.setdefault(name, []).append(percent)
    shares = ", ".join(f"{name} {median(p):.2f} %" for name, p in sorted(threads.items(), key=lambda kv: -median(kv[1]))
                       if median(p) >= 0.005)
    drawn = max(r["game idle"]["drawn_after_splash"] for r in rounds)
    row(f"idle CPU on the home screen ({opts.idle:.0f} s, {drawn} frames drawn after the splash)",
        f"{med('floor idle', 'percent'):.2f} %", f"{idle:.2f} % ({shares})" if shares else f"{idle:.2f} %", "—",
        "at most 0.3 %", idle <= 0.3)

    starts = f["headless starts"]
    floor_ms, game_ms = median([s[0] for s in starts["floor"]]), median([s[0] for s in starts["game"]])
    floor_mib, game_mib = median([s[1] for s in starts["floor"]]), median([s[1] for s in starts["game"]])
    row("headless start to the first reply", f"{floor_ms:.1f} ms", f"{game_ms:.1f} ms", f"{game_ms / floor_ms:.2f} x",
        "at most 4 ms", game_ms <= 4.0)
    row("headless start, peak memory", f"{floor_mib:.1f} MiB", f"{game_mib:.1f} MiB",
        f"{game_mib / floor_mib:.2f} x", "at most 6 MiB", game_mib <= 6.0)

    counts, allocs = f["instructions"], f["allocations a frame"]

    def alloc_text(key):
        value = allocs.get(key)
        return "" if value is None else f", {value:g} allocations"

    logic_ok = lambda key: counts[key] <= 1000 and allocs.get(key) == 0
    row("logic frame, timed question", "—", f"{counts['logic timed']:,.0f} instructions{alloc_text('logic timed')}",
        "—", "at most 1,000, 0 allocations", logic_ok("logic timed"))
    row("logic frame, home screen", "—", f"{counts['logic home']:,.0f} instructions{alloc_text('logic home')}", "—",
        "at most 1,000, 0 allocations", logic_ok("logic home"))
    layout_home = counts["drawn home"] - counts["logic home"]
    layout_timed = counts["drawn timed"] - counts["logic timed"]
    row("layout and draw list a frame, home screen (nothing moved)", "—", f"{layout_home:,.0f} instructions", "—",
        "at most 5,000", layout_home <= 5000)
    row("layout and draw list a frame, timed question (its bar drains)", "—", f"{layout_timed:,.0f} instructions",
        "—", "—", None)
    row(f"quickest whole games over the protocol ({opts.protocol:,} a run), preferences on disk", "—",
        f"{median(f['protocol games/s']):,.0f} games/s", "—", "— (the bot's below)", None)
    if f["protocol games/s, preferences in memory"]:
        row(f"the same, preferences in memory (/dev/shm, {opts.protocol_memory:,} a run)", "—",
            f"{median(f['protocol games/s, preferences in memory']):,.0f} games/s", "—", "—", None)
    bot_quick = median(f["bot quickest games/s"])
    row(f"bot, quickest games ({opts.bot_quick:,} a run)", "—", f"{bot_quick:,.0f} games/s", "—",
        "at least 10,000 games/s", bot_quick >= 10000)
    bot_timeout = median(f["bot three right and a time-out games/s"])
    row(f"bot, three right answers then a time-out ({opts.bot_timeout:,} a run)", "—",
        f"{bot_timeout:,.0f} games/s", "—", "at least 2,000 games/s", bot_timeout >= 2000)
    read, unread = f["memory, events read"], f["memory, events never read"]
    row(f"memory, {opts.memory:,} games with `events` never read (floor: read after each game)", f"{read:.1f} MiB",
        f"{unread:.1f} MiB", f"{unread / read:.2f} x (+{unread - read:.1f} MiB)", "within 2 MiB of the read case",
        unread - read <= 2.0)

    print(f"Machine: {f['machine at start']}; at the end, load average {f['machine at end'].rsplit(' ', 1)[1]}.")
    print(f"{opts.rounds} round(s), medians{'; --quick' if opts.quick else ''}; "
          f"the run took {f['seconds'] / 60.0:.1f} min.")
    print()
    print("| figure | floor | game | ratio | goal | meets |")
    print("| --- | --- | --- | --- | --- | --- |")
    for cells in rows:
        print("| " + " | ".join(cells) + " |")
    met = [cells[0] for cells in rows if cells[5] == "yes"]
    missed = [cells[0] for cells in rows if cells[5] == "**no**"]
    print()
    print(f"{len(met)} figure(s) meet their goal; {len(missed)} do not" +
          (": " + "; ".join(missed) if missed else "") + ".")


if __name__ == "__main__":
    sys.exit(main())
