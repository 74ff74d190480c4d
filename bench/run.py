#!/usr/bin/python3
"""Measures every figure of the game's performance table against its floor, in one run.

    bench/run.py [BUILD] [--quick] [--rounds K] [--pause S] [--json FILE]

BUILD is the build folder (default: build), configured with -DQUIBBIX_BENCH=ON;
the programs are found anywhere under it. The window runs under $DISPLAY, or
under an Xvfb of its own when there is none. Prints a markdown table:
figure | floor | floor + HTTPS GET | floor + music | game | ratio | goal |
meets, the ratio against the figure's like-for-like floor (marked *), the
median of the rounds' own ratios. bench/README.md says what each figure is
and how it is taken. Standard library and Debian's openssl only.
"""
import argparse
import json
import os
import re
import http.server
import shutil
import signal
import ssl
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


# ---- the local HTTPS server ---------------------------------------------------------------


class LocalHttps:
    """A server of the bench's own on 127.0.0.1 that answers every GET with a
    short 200, over TLS with a certificate made for this run (openssl). The
    HTTPS floor trusts it (--ca); the game, which trusts only the system's
    authorities, fails its probe at the certificate after a full handshake
    and shows its no-internet popup, as a player with no connection sees."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"ok")

        def log_message(self, format, *args):
            pass

    def __init__(self, folder):
        if shutil.which("openssl") is None:
            sys.exit("run.py: no openssl for the local HTTPS server's certificate (Debian's openssl)")
        self.cert = os.path.join(folder, "bench-cert.pem")
        key = os.path.join(folder, "bench-key.pem")
        made = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                               self.cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                               "subjectAltName=IP:127.0.0.1"], capture_output=True, text=True)
        if made.returncode != 0:
            sys.exit(f"run.py: openssl could not make the certificate: {made.stderr[-500:]}")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.cert, key)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), LocalHttps.Handler)
        self.httpd.daemon_threads = True
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.url = f"https://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def settings_probing(folder, url):
    """The game's own settings with `probeUrl` set to `url`."""
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(here, "config", "app.json")) as source:
        settings = json.load(source)
    settings["probeUrl"] = url
    path = os.path.join(folder, "bench-app.json")
    with open(path, "w") as out:
        json.dump(settings, out)
    return path


# ---- the window ---------------------------------------------------------------------------

# "quibbix: frames drawn: N, with pixels: M": the frames the renderer drew,
# and of those the ones that changed a pixel (the frames a player sees).
DRAWN = r"quibbix: frames drawn: (\d+), with pixels: (\d+)"


class Window:
    def __init__(self, programs, env, opts, folder, https, settings):
        self.game = programs["quibbix"]
        self.floors = {"bare": programs["quibbix_floor"], "https": programs["quibbix_floor_https"],
                       "music": programs["quibbix_floor_music"]}
        self.env = env
        self.opts = opts
        self.folder = folder
        self.https = https
        self.settings = settings

    def prefs(self):
        return fresh_prefs(self.folder, "window")

    def floor_command(self, kind, frames):
        command = [self.floors[kind], "--frames", str(frames), "--window-size", WINDOW]
        if kind == "https":
            command += ["--get", self.https.url, "--ca", self.https.cert]
        return command

    def floor_frames(self, kind, frames):
        """A floor drawing and presenting every one of `frames` frames."""
        run = Run(self.floor_command(kind, frames), self.env)
        first, _ = run.wait_for(r"first frame drawn")
        cpu, peak = run.finish()
        drawn = int(run.last(r"frames drawn: (\d+)").group(1))
        if kind == "https" and run.last(r"floor: GET (.*), status").group(1) != "done":
            run.fail("the floor's HTTPS GET did not complete")
        return {"cpu": cpu, "pixels": drawn, "first": first, "peak": peak}

    def game_frames(self, frames):
        """Play from the splash to the home screen, every frame drawn, `frames` of
        them: the probe goes to the local server and the music plays."""
        run = Run([self.game, "--prefs", self.prefs(), "--seed", "1", "--window-size", WINDOW, "--config",
                   self.settings, "--measure-frames", str(frames)], self.env)
        first, _ = run.wait_for(r"first frame drawn")
        cpu, peak = run.finish()
        match = run.last(DRAWN)
        return {"cpu": cpu, "drawn": int(match.group(1)), "pixels": int(match.group(2)), "first": first,
                "peak": peak}

    def game_replay(self, replay):
        """A replay played in the window at its pace, each frame drawn only when it changed."""
        run = Run([self.game, "--replay", replay, "--window-size", WINDOW, "--verbose"], self.env)
        cpu, peak = run.finish()
        match = run.last(DRAWN)
        return {"cpu": cpu, "drawn": int(match.group(1)), "pixels": int(match.group(2)), "peak": peak}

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

    def floor_idle(self, kind):
        result = self.idle(self.floor_command(kind, 1) + ["--wait"], r"first frame drawn", 1.0)
        return {"percent": result["percent"], "threads": result["threads"]}

    def game_idle(self):
        result = self.idle([self.game, "--prefs", self.prefs(), "--seed", "1", "--window-size", WINDOW, "--config",
                            self.settings, "--verbose"], r"quibbix: scene MainScene", self.opts.settle)
        run = result["run"]
        at_home = int(run.last(r"quibbix: scene MainScene, frames drawn: \d+, with pixels: (\d+)").group(1))
        total = int(run.last(DRAWN).group(2))
        return {"percent": result["percent"], "threads": result["threads"], "pixels_after_splash": total - at_home}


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


MARK = "# the short replay ends here"


def record_replays(quibbix, folder, name, script):
    """Two window replays of one headless session with the seed 1, the first
    ending at `MARK` in `script`, the second at its end. A `get PATH == VALUE`
    line checks a value, so that a slower or quicker screen fails the run
    instead of skewing a figure. Returns their paths."""
    prefs = fresh_prefs(folder, "replay")
    header_file = os.path.join(folder, f"{name}-header.jsonl")
    session = Session(quibbix, prefs, ["--seed", "1", "--record", header_file])
    lines = []
    short = None
    frame = 0
    for line in script:
        if line == MARK:
            short = list(lines)
            continue
        command, _, wanted = line.partition(" == ")
        reply = session.one(command)
        if not reply.get("ok"):
            sys.exit(f"run.py: recording {name}: {command}: {reply}")
        if command.startswith(("step", "wait")):
            lines.extend({"frame": f, "seconds": 1.0 / 60.0} for f in range(frame, reply["frame"]))
            frame = reply["frame"]
        elif command.startswith("get"):
            if wanted and reply["value"] != json.loads(wanted):
                sys.exit(f"run.py: recording {name}: {command} is {reply['value']}, not {wanted}")
        else:
            lines.append({"frame": frame, "command": command})
    session.close()
    with open(header_file) as recorded:
        header = json.loads(recorded.readline())
    header["by"] = "window"
    paths = []
    for part, body in (("short", short), ("long", lines)):
        path = os.path.join(folder, f"{name}-{part}.jsonl")
        with open(path, "w") as out:
            for line in [header] + body:
                out.write(json.dumps(line) + "\n")
        paths.append(path)
    return paths


def replay_scripts(question_frames):
    """The animated screens measured, each as the script of its two replays."""
    at_home = ["wait 2.5", "get HomeScreen.activeInHierarchy == true"]
    # The question at a score of 1: the first answered right, so the bar runs;
    # it runs out 12 s (720 frames) after the question starts, so every
    # measured frame is one of the question's while the bar still shows and
    # the time-out does not.
    timed = at_home + [PLAY, "wait 1", "# answer", "wait 1.2", "get GamePlayScript.currentScore == 1",
                       "get GamePlayScript.timerObject.activeInHierarchy == true", MARK,
                       f"step {question_frames}", "get GamePlayScript.currentScore == 1",
                       "get GamePlayScript.timerObject.activeInHierarchy == true",
                       "get GamePlayScript.timeUpImage.activeInHierarchy == false"]
    return {
        # From the first frames of the splash to its last, before the main scene.
        "splash": ["step 10", MARK, "step 100", "get SplashSceneScript.activeInHierarchy == true"],
        # The home screen at rest, then the no-internet popup growing in over
        # it with its backdrop darkening, and closing at OK, four times over
        # (the next probe fails at once): a few dozen frames alone are lost
        # in the noise of two starts.
        "opening": at_home + [MARK] + ["http fail", "wait 1", "get InGamePopup.activeInHierarchy == true",
                                       "press InGamePopup.onOkayClick", "wait 1",
                                       "get InGamePopup.activeInHierarchy == false"] * 4,
        # PLAY: the home screen makes way and the first question slides in;
        # a wrong answer, and the result slides in on the home screen; four
        # times over.
        "slide": at_home + [MARK] + [PLAY, "wait 1", "get GamePlayScript.activeInHierarchy == true", "# wrong",
                                     "wait 3", "get HomeScreen.activeInHierarchy == true"] * 4,
        "timed": timed,
    }


def record_all(quibbix, folder, question_frames):
    replays = {}
    for name, script in replay_scripts(question_frames).items():
        while "# answer" in script or "# wrong" in script:
            script = answered(quibbix, folder, script)
        replays[name] = record_replays(quibbix, folder, name, script)
    return replays


def answered(quibbix, folder, script):
    """The script with its first `# answer` or `# wrong` replaced by the press
    of the right answer or of a wrong one, found by playing the same seed
    headless up to there."""
    position = min(script.index(mark) for mark in ("# answer", "# wrong") if mark in script)
    session = Session(quibbix, fresh_prefs(folder, "answer"))
    for line in script[:position]:
        if line != MARK:
            session.one(line.partition(" == ")[0])
    answer = session.one("get GamePlayScript.ansValue")["value"]
    session.close()
    press = answer_press(answer, right=script[position] == "# answer")
    return script[:position] + [press] + script[position + 1:]


def check(programs, folder):
    """Without measuring: the scripted paths still reach what they measure."""
    quibbix = programs["quibbix"]
    record_all(quibbix, folder, QUESTION_FRAMES)
    for read_events in (False, True):
        protocol_games(quibbix, folder, 20, read_events)
    print("run.py: the replays of the animated screens and the protocol's games play as scripted")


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


def bot_peak(quibbix, folder, games):
    """The peak memory of a bot run of `games` quickest games, each mode in
    turn, in MiB: GNU time's, whose own small copy is what the program
    replaced (a run of a thousand games ends before a watcher looks)."""
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("run.py: no /usr/bin/time (Debian's time) for the bot's peak memory")
    result = subprocess.run(["/usr/bin/time", "-f", "peak %M", quibbix, "--headless", "--bot", str(games),
                             "--accuracy", "0", "--seed", "1", "--prefs", fresh_prefs(folder, "bot")],
                            capture_output=True, text=True)
    match = re.search(r"peak (\d+)", result.stderr)
    if result.returncode != 0 or match is None:
        sys.exit(f"run.py: the bot: {result.stdout[-500:]}{result.stderr[-500:]}")
    return int(match.group(1)) / MIB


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
    parser.add_argument("--animated", action="store_true",
                        help="only the animated screens' CPU a frame, against the bare floor's")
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
    opts.bot_few = 1000
    opts.bot_many = 100000 if quick else 1000000
    opts.bot_timeout = 300 if quick else 5000
    opts.memory = 2000 if quick else 100000

    programs = {name: find_program(opts.build, name)
                for name in ("quibbix", "quibbix_floor", "quibbix_floor_https", "quibbix_floor_music",
                             "quibbix_floor_headless", "quibbix_bench")}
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

    if opts.animated:
        return measure_animated(programs, env, opts, folder, began, figures)
    say("instructions a frame, by callgrind")
    cases = {key: f"main scene, {screen}, {kind}" for key, screen, kind in (
        ("logic home", "home screen", "logic only"), ("logic timed", "timed question", "logic only"),
        ("drawn home", "home screen", "drawn"), ("drawn timed", "timed question", "drawn"))}
    counts = {key: instructions(programs["quibbix_bench"], case, opts.callgrind) for key, case in cases.items()}
    allocated = allocations(programs["quibbix_bench"])
    figures["instructions"] = counts
    figures["allocations a frame"] = {key: allocated.get(case) for key, case in cases.items()}

    say("recording the animated screens")
    replays = record_all(quibbix, folder, opts.question_frames)
    https = LocalHttps(folder)
    try:
        window = Window(programs, env, opts, folder, https, settings_probing(folder, https.url))
        rounds = []
        for number in range(opts.rounds):
            say(f"window, round {number + 1} of {opts.rounds}")
            runs = [("floor short", lambda: window.floor_frames("bare", opts.lead)),
                    ("floor long", lambda: window.floor_frames("bare", opts.lead + opts.frames)),
                    ("https long", lambda: window.floor_frames("https", opts.lead + opts.frames)),
                    ("music long", lambda: window.floor_frames("music", opts.lead + opts.frames)),
                    ("home short", lambda: window.game_frames(opts.lead)),
                    ("home long", lambda: window.game_frames(opts.lead + opts.frames))]
            for name, (short, long) in replays.items():
                runs += [(f"{name} short", lambda path=short: window.game_replay(path)),
                         (f"{name} long", lambda path=long: window.game_replay(path))]
            runs += [("floor idle", lambda: window.floor_idle("bare")),
                     ("music idle", lambda: window.floor_idle("music")),
                     ("game idle", window.game_idle)]
            r = {"question frames": opts.question_frames}
            for key, measure_run in runs:
                r[key] = measure_run()
                pause(opts)
            rounds.append(r)
    finally:
        https.close()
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
    protocol, protocol_memory, bot_one, bot_turn, bot_timeout = [], [], [], [], []
    for _ in range(opts.rounds):
        protocol.append(protocol_games(quibbix, folder, opts.protocol, read_events=False)[0])
        pause(opts)
        if memory_folder is not None:
            protocol_memory.append(protocol_games(quibbix, memory_folder, opts.protocol_memory, read_events=False)[0])
            pause(opts)
        bot_one.append(bot_games(quibbix, folder, opts.bot_quick, ["--accuracy", "0", "--mode", "answer"]))
        pause(opts)
        bot_turn.append(bot_games(quibbix, folder, opts.bot_quick, ["--accuracy", "0"]))
        pause(opts)
        bot_timeout.append(bot_games(quibbix, folder, opts.bot_timeout, ["--accuracy", "1", "--bot-answers", "3"]))
        pause(opts)
    figures["protocol games/s"] = protocol
    figures["protocol games/s, preferences in memory"] = protocol_memory
    figures["bot quickest games/s, one mode"] = bot_one
    figures["bot quickest games/s, every mode in turn"] = bot_turn
    figures["bot three right and a time-out games/s"] = bot_timeout

    say(f"the bot's memory, {opts.bot_few:,} and {opts.bot_many:,} games")
    bot_folder = memory_folder or folder
    figures["bot memory"] = {"few": bot_peak(quibbix, bot_folder, opts.bot_few),
                             "many": bot_peak(quibbix, bot_folder, opts.bot_many)}

    say(f"memory of {opts.memory} games over the protocol, events read and never read")
    games_folder = memory_folder or folder
    figures["memory, events read"] = protocol_games(quibbix, games_folder, opts.memory, read_events=True)[1]
    pause(opts)
    figures["memory, events never read"] = protocol_games(quibbix, games_folder, opts.memory, read_events=False)[1]
    figures["machine at end"] = machine()
    figures["seconds"] = time.monotonic() - began
    return figures


def measure_animated(programs, env, opts, folder, began, figures):
    """The window's rounds of the bare floor and the animated screens' replays alone."""
    replays = record_all(programs["quibbix"], folder, opts.question_frames)
    window = Window(programs, env, opts, folder, None, None)
    rounds = []
    for number in range(opts.rounds):
        print(f"run.py: window, round {number + 1} of {opts.rounds}", file=sys.stderr, flush=True)
        runs = [("floor short", lambda: window.floor_frames("bare", opts.lead)),
                ("floor long", lambda: window.floor_frames("bare", opts.lead + opts.frames))]
        for name, (short, long) in replays.items():
            runs += [(f"{name} short", lambda path=short: window.game_replay(path)),
                     (f"{name} long", lambda path=long: window.game_replay(path))]
        r = {"question frames": opts.question_frames}
        for key, measure_run in runs:
            r[key] = measure_run()
            pause(opts)
        rounds.append(r)
    figures["window rounds"] = rounds
    figures["machine at end"] = machine()
    figures["seconds"] = time.monotonic() - began
    return figures


def per_frame(r, name, frames_key="pixels"):
    """CPU ms a frame of the difference of a short and a long run: over the
    frames that changed a pixel, or any other count; None when the
    difference is lost in the noise."""
    long, short = r[f"{name} long"], r[f"{name} short"]
    # None: every frame of the replays' difference, the frames of play.
    frames = long[frames_key] - short[frames_key] if frames_key else r["question frames"]
    cpu = long["cpu"] - short["cpu"]
    return cpu * 1000.0 / frames if frames > 0 and cpu > 0 else None


def audio_percent(threads):
    """The share of a core of the audio threads (SDL's are named SDLAudio...)."""
    return sum(p for name, p in threads.items() if name.startswith("SDLAudio"))


def print_table(f, opts):
    rounds = f["window rounds"]
    rows = []
    cols = ("floor", "https", "music")

    def median_of(values):
        values = [v for v in values if v is not None]
        return median(values) if values else None

    def cell(value, unit, digits, like=False):
        if value is None:
            return "—"
        text = f"{value:,.{digits}f} {unit}".strip()
        return text + " *" if like else text

    def row(figure, floors, game, ratio, goal, meets):
        rows.append((figure, *floors, game, ratio, goal, "—" if meets is None else ("yes" if meets else "**no**")))

    def against(figure, unit, digits, goal_ratio, floor_of, game_of, like="floor", shown=cols):
        """A figure taken each round from the floors and the game; the ratio the
        median of the rounds' ratios against the `like` floor."""
        floors = {kind: median_of([floor_of(r, kind) for r in rounds]) if kind in shown else None for kind in cols}
        game = median_of([game_of(r) for r in rounds])
        ratios = [game_of(r) / floor_of(r, like) for r in rounds
                  if game_of(r) is not None and floor_of(r, like) not in (None, 0)]
        ratio = median_of(ratios)
        row(figure, [cell(floors[k], unit, digits, k == like) for k in cols], cell(game, unit, digits),
            "—" if ratio is None else f"{ratio:.2f} x", f"at most {goal_ratio} x",
            None if ratio is None else ratio <= goal_ratio)
        return ratio

    floor_frame = lambda r, kind: (r["floor long"]["cpu"] - r["floor short"]["cpu"]) * 1000.0 / \
        (r["floor long"]["pixels"] - r["floor short"]["pixels"]) if kind == "floor" else None
    screens = (("splash", "the splash"),
               ("opening", "the home screen's opening: the no-internet popup growing in and closing, 4 times"),
               ("slide", "PLAY: the first question sliding in, a wrong answer and the result, 4 times"))
    for name, what in screens:
        frames = median_of([r[f"{name} long"]["pixels"] - r[f"{name} short"]["pixels"] for r in rounds])
        against(f"CPU per frame with pixels, {what} ({frames:.0f} frames)", "ms", 3, 1.5, floor_frame,
                lambda r, name=name: per_frame(r, name), shown=("floor",))
    timed = median_of([r["timed long"]["pixels"] - r["timed short"]["pixels"] for r in rounds])
    against(f"CPU per frame with pixels, timed question ({timed:.0f} of {opts.question_frames} frames change "
            f"pixels; the others charged to them)", "ms", 3, 1.2, floor_frame,
            lambda r: per_frame(r, "timed"), shown=("floor",))
    against(f"CPU per frame of play at 60 fps, timed question ({opts.question_frames} frames, with pixels or not)",
            "ms", 3, 1.2, floor_frame,
            lambda r: per_frame(r, "timed", None), shown=("floor",))
    if opts.animated:
        print_rows(rows, f, opts)
        return
    # The replay plays no music: its audio threads' share on the home screen,
    # a second's worth spread over 60 frames, is added to the game's frame,
    # and the music floor's to the floor's.
    against("the same with the music, against the floor with music (the audio threads' share added to each)",
            "ms", 3, 1.2,
            lambda r, kind: None if kind != "music" else floor_frame(r, "floor") +
            audio_percent(r["music idle"]["threads"]) * 10.0 / 60.0,
            lambda r: None if per_frame(r, "timed", None) is None else per_frame(r, "timed", None) +
            audio_percent(r["game idle"]["threads"]) * 10.0 / 60.0, like="music", shown=("music",))
    peaks = {"floor": "floor long", "https": "https long", "music": "music long"}
    against("peak memory, window (the home screen past its opening: the probe's TLS handshake, the music)", "MiB", 1,
            1.2, lambda r, kind: r[peaks[kind]]["peak"], lambda r: max(r["home long"]["peak"], r["home short"]["peak"]),
            like="https")
    first = lambda r, keys: median([r[k]["first"] * 1000.0 for k in keys])
    against("start-up to the first drawn frame", "ms", 0, 1.2,
            lambda r, kind: first(r, ("floor short", "floor long")) if kind == "floor" else
            r[peaks[kind]]["first"] * 1000.0,
            lambda r: first(r, ("home short", "home long")))
    idle = median([r["game idle"]["percent"] for r in rounds])
    threads = {}
    for r in rounds:
        for name, percent in r["game idle"]["threads"].items():
            threads.setdefault(name, []).append(percent)
    shares = ", ".join(f"{name} {median(p):.2f} %" for name, p in sorted(threads.items(), key=lambda kv: -median(kv[1]))
                       if median(p) >= 0.005)
    pixels = max(r["game idle"]["pixels_after_splash"] for r in rounds)
    row(f"idle CPU on the home screen, the music playing ({opts.idle:.0f} s; {pixels} frames with pixels after "
        f"the splash, none in the window)",
        [f"{median([r['floor idle']['percent'] for r in rounds]):.2f} %", "—",
         f"{median([r['music idle']['percent'] for r in rounds]):.2f} % *"],
        f"{idle:.2f} % ({shares})" if shares else f"{idle:.2f} %", "—", "at most 0.3 %", idle <= 0.3)

    starts = f["headless starts"]
    floor_ms, game_ms = median([s[0] for s in starts["floor"]]), median([s[0] for s in starts["game"]])
    floor_mib, game_mib = median([s[1] for s in starts["floor"]]), median([s[1] for s in starts["game"]])
    row("headless start to the first reply", [f"{floor_ms:.1f} ms", "—", "—"], f"{game_ms:.1f} ms",
        f"{game_ms / floor_ms:.2f} x", "at most 4 ms", game_ms <= 4.0)
    row("headless start, peak memory", [f"{floor_mib:.1f} MiB", "—", "—"], f"{game_mib:.1f} MiB",
        f"{game_mib / floor_mib:.2f} x", "at most 6 MiB", game_mib <= 6.0)

    counts, allocs = f["instructions"], f["allocations a frame"]
    none = ["—", "—", "—"]

    def alloc_text(key):
        value = allocs.get(key)
        return "" if value is None else f", {value:g} allocations"

    logic_ok = lambda key: counts[key] <= 1000 and allocs.get(key) == 0
    row("logic frame, timed question", none, f"{counts['logic timed']:,.0f} instructions{alloc_text('logic timed')}",
        "—", "at most 1,000, 0 allocations", logic_ok("logic timed"))
    row("logic frame, home screen", none, f"{counts['logic home']:,.0f} instructions{alloc_text('logic home')}", "—",
        "at most 1,000, 0 allocations", logic_ok("logic home"))
    layout_home = counts["drawn home"] - counts["logic home"]
    layout_timed = counts["drawn timed"] - counts["logic timed"]
    row("layout and draw list a frame, home screen (nothing moved)", none, f"{layout_home:,.0f} instructions", "—",
        "at most 5,000", layout_home <= 5000)
    row("layout and draw list a frame, timed question (its bar drains)", none, f"{layout_timed:,.0f} instructions",
        "—", "—", None)
    row(f"quickest whole games over the protocol ({opts.protocol:,} a run), preferences on disk", none,
        f"{median(f['protocol games/s']):,.0f} games/s", "—", "— (the bot's below)", None)
    if f["protocol games/s, preferences in memory"]:
        row(f"the same, preferences in memory (/dev/shm, {opts.protocol_memory:,} a run)", none,
            f"{median(f['protocol games/s, preferences in memory']):,.0f} games/s", "—", "—", None)
    one = median(f["bot quickest games/s, one mode"])
    turn = median(f["bot quickest games/s, every mode in turn"])
    row(f"bot, quickest games, one mode ({opts.bot_quick:,} a run)", none, f"{one:,.0f} games/s", "—",
        "at least 10,000 games/s", one >= 10000)
    slower = median([o / t for o, t in zip(f["bot quickest games/s, one mode"],
                                           f["bot quickest games/s, every mode in turn"])])
    row(f"bot, quickest games, every mode in turn ({opts.bot_quick:,} a run; ratio: one mode's rate over this)", none,
        f"{turn:,.0f} games/s", f"{slower:.2f} x", "within 1.2 x of one mode", slower <= 1.2)
    bot_timeout = median(f["bot three right and a time-out games/s"])
    row(f"bot, three right answers then a time-out ({opts.bot_timeout:,} a run)", none,
        f"{bot_timeout:,.0f} games/s", "—", "at least 2,000 games/s", bot_timeout >= 2000)
    few, many = f["bot memory"]["few"], f["bot memory"]["many"]
    row(f"bot's peak memory, {opts.bot_many:,} games against {opts.bot_few:,}", [f"{few:.1f} MiB", "—", "—"],
        f"{many:.1f} MiB", f"{many - few:+.1f} MiB", "within 1 MiB", many - few <= 1.0)
    read, unread = f["memory, events read"], f["memory, events never read"]
    row(f"memory, {opts.memory:,} games with `events` never read (floor: read after each game)",
        [f"{read:.1f} MiB", "—", "—"], f"{unread:.1f} MiB", f"{unread / read:.2f} x (+{unread - read:.1f} MiB)",
        "within 2 MiB of the read case", unread - read <= 2.0)
    print_rows(rows, f, opts)


def print_rows(rows, f, opts):
    print(f"Machine: {f['machine at start']}; at the end, load average {f['machine at end'].rsplit(' ', 1)[1]}.")
    print(f"{opts.rounds} round(s), each figure the median of the rounds' own{'; --quick' if opts.quick else ''}; "
          f"the run took {f['seconds'] / 60.0:.1f} min. * marks the floor a ratio is taken against.")
    print()
    print("| figure | floor | floor + HTTPS GET | floor + music | game | ratio | goal | meets |")
    print("| --- | --- | --- | --- | --- | --- | --- | --- |")
    for cells in rows:
        print("| " + " | ".join(cells) + " |")
    met = [cells[0] for cells in rows if cells[-1] == "yes"]
    missed = [cells[0] for cells in rows if cells[-1] == "**no**"]
    print()
    print(f"{len(met)} figure(s) meet their goal; {len(missed)} do not" +
          (": " + "; ".join(missed) if missed else "") + ".")


if __name__ == "__main__":
    sys.exit(main())
