#!/usr/bin/python3
"""Measures the browser build in headless chromium, beside the desktop in the same run.

- the download: each file of the built page as the server sends it (its
  precompressed NAME.gz where the build wrote one), and their sum
  (goal: at most 300 kB in all, fonts included);
- start-up: navigation to the first drawn frame (the moment the page's
  `window.quibbix.ready` settles, right after its first draw), against the
  desktop's start to its first drawn frame (goal: within 1.5 times);
- core time per frame: the page's manual steps, against the same frames run
  by the desktop's core headless;
- idle: the CPU of chromium's renderer process, read from /proc, over some
  seconds on the home screen after the splash, beside all of chromium's
  processes, and the same on an empty page (goal: the page's renderer below
  1 % of a core); then after a first tap, with the music on and off;
- a timed question played by clicks, its bar draining, silent (the page's
  music switched off, as the desktop's replay plays no sound), all of
  chromium against the window's CPU over the same question (goal: at most
  3 times), and the page's again with the music on.

    /usr/bin/python3 bench/web_bench.py [--web build-web/page] [--build build] [--repeat 5] [--idle 10]
    /usr/bin/python3 bench/web_bench.py --size [--web build-web/page]   (the download alone, no browser)

Runs the desktop under $DISPLAY when there is one, else under an Xvfb of its
own (Debian's xvfb), else SDL's offscreen driver; the last line says which.
Needs Debian's chromium, chromium-driver and python3-selenium.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))

import browser  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "bench"))
import run as bench_run  # noqa: E402

from selenium.webdriver.common.actions.action_builder import ActionBuilder  # noqa: E402
from selenium.webdriver.common.actions.mouse_button import MouseButton  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

SPLASH_SECONDS = 2.5
SPLASH_FRAMES = 180
# Where core time per frame is measured: the home screen at rest, and a game's
# first frames after a tap on PLAY (its question sliding in).
CORE_CASES = (("home screen", []), ("a game", ["tap 540 1160"]))
# Run before the page's own scripts: notes the time the page's start settles.
FIRST_FRAME_HOOK = """
Object.defineProperty(window, "quibbix", {
  configurable: true,
  get() { return this.__quibbix; },
  set(value) {
    this.__quibbix = value;
    value.ready.then(() => { window.__quibbixFirstFrame = performance.now(); });
  },
});"""


def on_demand(name):
    """A face the browser fetches only when a letter of its unicode-range is shown
    (web/subset-fonts.py's Latin Extended-A): not part of the page's usual download."""
    return "-ext." in os.path.basename(name)


def download_rows(sizes):
    """The table's rows for the download: each file, then the sum against the goal."""
    loaded = [size for size in sizes if not on_demand(size[0])]
    total_gzip = sum(gz for _, _, gz in loaded)
    rows = [(f"download: {name}" + (" (on demand)" if on_demand(name) else ""), f"{raw / 1000:.1f} kB",
             f"{gz / 1000:.1f} kB gzipped", "") for name, raw, gz in sizes]
    rows.append(("download in all", f"{sum(raw for _, raw, _ in loaded) / 1000:.1f} kB",
                 f"{total_gzip / 1000:.1f} kB gzipped", "at most 300 kB: " + ("met" if total_gzip <= 300000 else "MISSED")))
    return rows


def print_table(rows):
    widths = [max(len(row[i]) for row in rows + [("figure", "", "", "")]) for i in range(4)]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(("figure", "", "", "goal"), widths)) + " |")
    print("| " + " | ".join("-" * w for w in widths) + " |")
    for row in rows:
        print("| " + " | ".join(cell.ljust(w) for cell, w in zip(row, widths)) + " |")


def download_sizes(folder):
    """(name, bytes, bytes sent) of every file the page loads, fonts included:
    sent as the build precompressed it (NAME.gz), or as it is where it has none
    (a woff2 face is compressed already)."""
    sizes = []
    for where, folders, names in os.walk(folder):
        folders.sort()
        for name in sorted(names):
            if name.endswith((".png", ".map", ".gz")):
                continue
            path = os.path.join(where, name)
            packed = path + ".gz"
            sent = os.path.getsize(packed if os.path.exists(packed) else path)
            sizes.append((os.path.relpath(path, folder), os.path.getsize(path), sent))
    return sizes


def desktop_first_frame(build, env):
    """Seconds from the desktop's start to its first drawn frame."""
    prefs = os.path.join(tempfile.mkdtemp(), "prefs.json")
    command = [os.path.join(build, "quibbix"), "--prefs", prefs, "--seed", "1", "--window-size", "540x960",
               "--measure-frames", "30"]
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    first = None
    for line in process.stderr:
        if first is None and "first frame drawn" in line:
            first = time.monotonic() - start
    if process.wait() != 0 or first is None:
        sys.exit(f"{command[0]} failed (status {process.returncode}) or drew no first frame")
    return first


def desktop_core_frame(build, setup, frames):
    """Seconds of the desktop core's work per frame, run headless after the splash and `setup`."""
    prefs = os.path.join(tempfile.mkdtemp(), "prefs.json")
    process = subprocess.Popen([os.path.join(build, "quibbix"), "--headless", "--control", "--seed", "1",
                                "--prefs", prefs], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, bufsize=1)
    for line in [f"step {SPLASH_FRAMES}"] + setup:
        process.stdin.write(line + "\n")
        process.stdout.readline()
    start = time.perf_counter()
    process.stdin.write(f"step {frames}\n")
    process.stdout.readline()
    seconds = time.perf_counter() - start
    process.stdin.write("quit\n")
    process.stdin.close()
    process.wait()
    return seconds / frames


def page_first_frame(driver, url):
    """Seconds from navigation to the page's first drawn frame."""
    driver.get("about:blank")
    driver.get(url)
    return WebDriverWait(driver, 20).until(
        lambda d: d.execute_script("return window.__quibbixFirstFrame || null")) / 1000.0


def page_core_frame(driver, url, setup, frames):
    """Seconds per manual step in the page, after the splash and `setup`."""
    driver.get(url)
    WebDriverWait(driver, 20).until(lambda d: d.execute_script("return window.__quibbixFirstFrame || null"))
    for line in [f"step {SPLASH_FRAMES}"] + setup:
        driver.execute_script("window.quibbix.command(arguments[0])", line)
    milliseconds = driver.execute_script(
        "const t = performance.now(); window.quibbix.step(arguments[0]); return performance.now() - t;", frames)
    return milliseconds / 1000.0 / frames


def idle_cpu(chromium, seconds):
    """Shares of one core (%) that chromium's renderers, and all its processes, took over `seconds`."""
    pids = chromium.browser_pids()
    renderers = [pid for pid in pids if "--type=renderer" in browser.command_line(pid)]
    before = {pid: browser.cpu_seconds(pid) for pid in pids}
    time.sleep(seconds)
    # A process that ended meanwhile counts as what it had used at the start.
    used = {pid: max(browser.cpu_seconds(pid), before[pid]) - before[pid] for pid in pids}
    return (sum(used[pid] for pid in renderers) * 100.0 / seconds, sum(used.values()) * 100.0 / seconds)


def click(driver, x, y):
    """A mouse click at canvas point (x, y)."""
    point = driver.execute_script("return window.quibbix.toPage(arguments[0], arguments[1])", x, y)
    actions = ActionBuilder(driver)
    actions.pointer_action.move_to_location(int(point["x"]), int(point["y"]))
    actions.pointer_action.pointer_down(MouseButton.LEFT)
    actions.pointer_action.pointer_up(MouseButton.LEFT)
    actions.perform()


def drawn(driver, path):
    """The first drawn command of the object at `path`, or None."""
    for command in driver.execute_script("return window.quibbix.drawList()"):
        if command.get("object") == path:
            return command
    return None


def page_timed(chromium, url, seconds, music):
    """CPU (renderer, all of chromium; % of a core) over `seconds` of a timed
    question played by clicks, as a player plays it: PLAY, the first
    question answered right, then the second's bar draining; with the music
    on or switched off in the preferences, as a player switches it. Also the
    frames the page ran and drew meanwhile."""
    driver = chromium.driver
    # The preferences set from another document of the page's origin, which
    # no running game overwrites.
    driver.get(url.split("index.html")[0] + "fonts/fonts.css")
    driver.execute_script("localStorage.clear(); localStorage.setItem('quibbix.preferences', arguments[0])",
                          f'{{"MUSIC": {1 if music else 0}}}')
    driver.get(url)
    time.sleep(SPLASH_SECONDS + 1.0)
    x, y, w, h = drawn(driver, "Canvas/HomeScreen/Play")["rect"]
    click(driver, x + w / 2, y + h / 2)
    time.sleep(1.2)
    equation = drawn(driver, "Canvas/GamePlay/EquationTween/Equation")["text"]
    value = evaluate(equation.split("=")[0])
    for i in (1, 2, 3):
        button = f"Canvas/GamePlay/AnswerTypeGamePlay/Button{i}"
        if int(drawn(driver, button + "/Label")["text"]) == value:
            x, y, w, h = drawn(driver, button)["rect"]
            click(driver, x + w / 2, y + h / 2)
    time.sleep(1.3)
    if drawn(driver, "Canvas/GamePlay/TimerObject/Bar") is None:
        sys.exit("web_bench.py: the page's game did not reach a timed question")
    before = driver.execute_script("return window.quibbix.counts()")
    cpu = idle_cpu(chromium, seconds)
    after = driver.execute_script("return window.quibbix.counts()")
    bar = drawn(driver, "Canvas/GamePlay/TimerObject/Bar")
    if bar is None:
        sys.exit(f"web_bench.py: the page's timed question ended before the measured seconds did: {[c.get('object') for c in driver.execute_script('return window.quibbix.drawList()')][-12:]}")
    return cpu, after["frames"] - before["frames"], after["drawn"] - before["drawn"]


def evaluate(expression):
    """The value of a shown expression ("2+1-1", "3x2÷3")."""
    return eval(expression.replace("x", "*").replace("\u00f7", "/"), {"__builtins__": {}})  # noqa: S307


def desktop_timed(build, env, replays, seconds_of_play):
    """The window's CPU, % of a core, over the timed question's frames: the
    difference of its two replays (bench/run.py) over their seconds of play."""
    used = []
    for path in replays:
        process = subprocess.Popen([os.path.join(build, "quibbix"), "--replay", path, "--window-size", "540x960"],
                                   env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"web_bench.py: the replay {path} failed")
        used.append(usage.ru_utime + usage.ru_stime)
    return (used[1] - used[0]) * 100.0 / seconds_of_play


def own_display():
    """An Xvfb on a display it picks, as (process, ":N"), or (None, None) without Xvfb."""
    if not os.path.exists("/usr/bin/Xvfb"):
        return None, None
    read_end, write_end = os.pipe()
    process = subprocess.Popen(["/usr/bin/Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                "-nolisten", "tcp"], pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        number = announced.readline().strip()
    if not number.isdigit():
        process.kill()
        process.wait()
        return None, None
    return process, ":" + number


def page_errors(driver):
    return [e for e in driver.get_log("browser") if e["level"] == "SEVERE" and "favicon.ico" not in e["message"]]


def measure_idle(chromium, url, seconds):
    """Idle CPU (renderer, all) of an empty page, of the page after its splash, and after a first tap."""
    driver = chromium.driver
    driver.get("about:blank")
    time.sleep(1.0)
    blank = idle_cpu(chromium, seconds)
    driver.get(url)
    time.sleep(SPLASH_SECONDS + 1.5)
    before = driver.execute_script("return window.quibbix.counts().frames")
    page = idle_cpu(chromium, seconds)
    frames = driver.execute_script("return window.quibbix.counts().frames") - before
    # A tap where no button is: the audio context runs from then on, as
    # after any player's first tap, and the music plays.
    point = driver.execute_script("return window.quibbix.toPage(540, 1560)")
    actions = ActionBuilder(driver)
    actions.pointer_action.move_to_location(int(point["x"]), int(point["y"]))
    actions.pointer_action.pointer_down(MouseButton.LEFT)
    actions.pointer_action.pointer_up(MouseButton.LEFT)
    actions.perform()
    time.sleep(1.0)
    before = driver.execute_script("return window.quibbix.counts().frames")
    sounding = idle_cpu(chromium, seconds)
    sounding_frames = driver.execute_script("return window.quibbix.counts().frames") - before
    # The same with the music switched off: the audio context is suspended
    # again once the tap's sound has played.
    driver.get(url.split("index.html")[0] + "fonts/fonts.css")
    driver.execute_script("localStorage.setItem('quibbix.preferences', '{\"MUSIC\": 0}')")
    driver.get(url)
    time.sleep(SPLASH_SECONDS + 1.5)
    actions = ActionBuilder(driver)
    actions.pointer_action.move_to_location(int(point["x"]), int(point["y"]))
    actions.pointer_action.pointer_down(MouseButton.LEFT)
    actions.pointer_action.pointer_up(MouseButton.LEFT)
    actions.perform()
    time.sleep(1.0)
    silent = idle_cpu(chromium, seconds)
    return blank, page, frames, sounding, sounding_frames, silent


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--web", default=os.path.join(ROOT, "build-web", "page"))
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--frames", type=int, default=3000)
    parser.add_argument("--idle", type=float, default=10.0)
    parser.add_argument("--timed", type=float, default=5.0, help="seconds of a timed question measured")
    parser.add_argument("--rounds", type=int, default=3, help="timed questions, page and desktop in turn")
    parser.add_argument("--size", action="store_true", help="only the download's sizes, without a browser")
    args = parser.parse_args()
    if args.size:
        sizes = download_sizes(args.web)
        if not sizes:
            sys.exit(f"web_bench.py: no page in {args.web}: build it with scripts/web.sh --build")
        print_table(download_rows(sizes))
        return 0

    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    xvfb = None
    if env.get("DISPLAY"):
        where = f"the display {env['DISPLAY']}"
    else:
        xvfb, display = own_display()
        if xvfb:
            env["DISPLAY"], where = display, "an Xvfb of its own"
        else:
            env["SDL_VIDEODRIVER"], where = "offscreen", "SDL's offscreen driver"

    sizes = download_sizes(args.web)
    server = browser.StaticServer(args.web)
    scratch = tempfile.mkdtemp(prefix="quibbix-web-bench-")
    https = bench_run.LocalHttps(scratch)
    https.port = https.httpd.server_address[1]
    quibbix = os.path.join(args.build, "quibbix")
    script = bench_run.answered(quibbix, scratch, bench_run.replay_scripts(bench_run.QUESTION_FRAMES)["timed"])
    timed_replays = bench_run.record_replays(quibbix, scratch, "timed", script)
    chromium = browser.Browser()
    try:
        driver = chromium.driver
        chromium.devtools("Page.addScriptToEvaluateOnNewDocument", {"source": FIRST_FRAME_HOOK})
        play = server.url("index.html?seed=1")
        manual = server.url("index.html?manual&seed=1")
        # Turn about, and the median of each: start-up on a shared machine
        # varies by tens of milliseconds from run to run.
        page_starts, desktop_starts = [], []
        for _ in range(args.repeat):
            page_starts.append(page_first_frame(driver, play))
            desktop_starts.append(desktop_first_frame(args.build, env))
        steps = []
        for name, setup in CORE_CASES:
            steps.append((name, statistics.median(page_core_frame(driver, manual, setup, args.frames) for _ in range(3)),
                          statistics.median(desktop_core_frame(args.build, setup, args.frames) for _ in range(3))))
        errors = page_errors(driver)
        chromium.close()
        # A timed question, turn about with the desktop's: the page's probe
        # goes to a local HTTPS server (its certificate let through) so that
        # no popup stands in the way; the desktop plays bench/run.py's replays.
        chromium = browser.Browser(arguments=[
            f"--host-resolver-rules=MAP www.example.com:443 127.0.0.1:{https.port}, MAP * ~NOTFOUND, "
            "EXCLUDE 127.0.0.1", "--ignore-certificate-errors"])
        timed, with_music = [], []
        for _ in range(args.rounds):
            page, frames, draws = page_timed(chromium, play, args.timed, music=False)
            desktop = desktop_timed(args.build, env, timed_replays, bench_run.QUESTION_FRAMES / 60.0)
            timed.append((page, frames, draws, desktop))
            with_music.append(page_timed(chromium, play, args.timed, music=True)[0])
        errors += page_errors(chromium.driver)
        chromium.close()
        # Idle in a browser of its own: none of the work above (its pages'
        # collection of garbage, the spare renderers) is counted.
        chromium = browser.Browser()
        idle = measure_idle(chromium, play, args.idle)
        errors += page_errors(chromium.driver)
    finally:
        chromium.close()
        server.close()
        https.close()
        if xvfb:
            xvfb.kill()
            xvfb.wait()

    blank_idle, page_idle, idle_frames, sounding_idle, sounding_frames, silent_idle = idle
    page_start, desktop_start = statistics.median(page_starts), statistics.median(desktop_starts)
    rows = download_rows(sizes)
    ratio = page_start / desktop_start
    rows.append(("first frame: page / desktop", f"{page_start * 1000:.0f} ms", f"{desktop_start * 1000:.0f} ms",
                 f"x {ratio:.2f}, at most 1.5: " + ("met" if ratio <= 1.5 else "MISSED")))
    for name, page_step, desktop_step in steps:
        rows.append((f"core per frame, {name}: page / desktop", f"{page_step * 1e6:.1f} µs",
                     f"{desktop_step * 1e6:.2f} µs", f"x {page_step / desktop_step:.0f}"))
    page_all = statistics.median(t[0][1] for t in timed)
    page_renderer = statistics.median(t[0][0] for t in timed)
    desktop_cpu = statistics.median(t[3] for t in timed)
    timed_ratio = statistics.median(t[0][1] / t[3] for t in timed if t[3] > 0)
    rows.append((f"timed question, silent, CPU: page (all of chromium) / desktop ({args.timed:.0f} s)",
                 f"{page_all:.2f} %", f"{desktop_cpu:.2f} %",
                 f"x {timed_ratio:.1f}, at most 3: " + ("met" if timed_ratio <= 3.0 else "MISSED")))
    rows.append(("timed question, silent: the page's renderer; frames run, drawn", f"{page_renderer:.2f} %",
                 f"{statistics.median(t[1] for t in timed):.0f}, {statistics.median(t[2] for t in timed):.0f}", ""))
    rows.append(("timed question, the music on: page, all of chromium / renderer",
                 f"{statistics.median(m[1] for m in with_music):.2f} %",
                 f"{statistics.median(m[0] for m in with_music):.2f} %", ""))
    rows.append(("idle CPU, renderer: page / empty page", f"{page_idle[0]:.2f} %", f"{blank_idle[0]:.2f} %",
                 "page below 1 %: " + ("met" if page_idle[0] < 1.0 else "MISSED")))
    rows.append(("idle CPU, all of chromium: page / empty page", f"{page_idle[1]:.2f} %", f"{blank_idle[1]:.2f} %",
                 ""))
    rows.append(("idle: frames the page ran", f"{idle_frames}", f"in {args.idle:.0f} s", "none while nothing moves"))
    rows.append(("idle after a first tap, the music on: renderer / all", f"{sounding_idle[0]:.2f} %",
                 f"{sounding_idle[1]:.2f} %", f"{sounding_frames} frames in {args.idle:.0f} s"))
    rows.append(("idle after a first tap, the music off: renderer / all", f"{silent_idle[0]:.2f} %",
                 f"{silent_idle[1]:.2f} %", ""))
    print_table(rows)
    print(f"(median of {args.repeat} start-ups, {args.frames} frames stepped, {args.idle:.0f} s idle; "
          f"the desktop in {where}; {len(errors)} console errors)")
    for error in errors:
        print("console error:", error["message"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
