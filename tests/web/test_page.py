"""The built page in headless chromium, driven as a player would.

One browser session serves every test: the page is loaded in its manual mode
(`?manual&seed=N`), where nothing moves until the test steps fixed 1/60 s
frames, and is clicked with real pointer events at the canvas points of the
draw list's buttons.

    QUIBBIX_WEB_DIR=build-web/page QUIBBIX_DESKTOP=build/quibbix /usr/bin/python3 -m unittest tests/web/test_page.py
"""
import base64
import collections
import json
import os
import pwd
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import browser  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "bench"))
import run as bench_run  # noqa: E402

from selenium.webdriver.common.actions.action_builder import ActionBuilder  # noqa: E402
from selenium.webdriver.common.actions.mouse_button import MouseButton  # noqa: E402
from selenium.webdriver.common.actions.pointer_input import PointerInput  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WEB_DIR = os.environ.get("QUIBBIX_WEB_DIR", os.path.join(ROOT, "build-web", "page"))
DESKTOP = os.environ.get("QUIBBIX_DESKTOP", os.path.join(ROOT, "build", "quibbix"))
SCREENSHOT = os.environ.get("QUIBBIX_WEB_SCREENSHOT", os.path.join(os.path.dirname(WEB_DIR), "page.png"))

SPLASH_FRAMES = 180  # the splash loads the main scene after about 2 s

server = None
chromium = None


def setUpModule():
    global server, chromium
    if not os.path.isfile(os.path.join(WEB_DIR, "index.html")):
        raise unittest.SkipTest(f"no built page in {WEB_DIR} (scripts/web.sh builds it)")
    server = browser.StaticServer(WEB_DIR)
    chromium = browser.Browser()


def tearDownModule():
    if chromium is not None:
        chromium.close()
        if chromium.stray:
            raise RuntimeError(f"chromium processes outlived the run: {chromium.stray}")
    if server is not None:
        server.close()


class Page:
    """The page's test interface, `window.quibbix`, and real pointer clicks."""

    def __init__(self, driver):
        self.driver = driver

    def open(self, query):
        self.driver.get(server.url("index.html?" + query))
        started = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const wait = () => window.quibbix
                ? window.quibbix.ready.then(() => done(true), (e) => done(String(e)))
                : setTimeout(wait, 10);
            wait();""")
        if started is not True:
            raise AssertionError(f"the page did not start: {started}")

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def step(self, frames=1):
        return self.js("return window.quibbix.step(arguments[0])", frames)

    def draw_list(self):
        return self.js("return window.quibbix.drawList()")

    def command(self, path, kind=None):
        """The first drawn command of the object at `path`."""
        for command in self.draw_list():
            if command["object"] == path and (kind is None or command["kind"] == kind):
                return command
        raise AssertionError(f"{path} is not drawn")

    def texts(self):
        return [c["text"] for c in self.draw_list() if c["kind"] == "Text"]

    def client_point(self, x, y):
        """The viewport point (CSS pixels) of canvas point (x, y) of the 1080 x 1920 canvas."""
        point = self.js("return window.quibbix.toPage(arguments[0], arguments[1])", x, y)
        return point["x"], point["y"]

    def click(self, x, y, pointer="mouse"):
        """A real pointer press and release at canvas point (x, y): a mouse click or a finger's tap."""
        cx, cy = self.client_point(x, y)
        actions = ActionBuilder(self.driver, mouse=PointerInput(pointer, pointer))
        actions.pointer_action.move_to_location(int(round(cx)), int(round(cy)))
        actions.pointer_action.pointer_down(MouseButton.LEFT)
        actions.pointer_action.pointer_up(MouseButton.LEFT)
        actions.perform()

    def click_button(self, path, pointer="mouse"):
        rect = self.command(path)["rect"]
        self.click(rect[0] + rect[2] / 2.0, rect[1] + rect[3] / 2.0, pointer)

    def pointer(self, steps, pointer="mouse"):
        """Real pointer actions: ("down", x, y), ("move", x, y) and ("up",), at canvas points."""
        actions = ActionBuilder(self.driver, mouse=PointerInput(pointer, pointer))
        for step in steps:
            if step[0] in ("down", "move"):
                cx, cy = self.client_point(step[1], step[2])
                actions.pointer_action.move_to_location(int(round(cx)), int(round(cy)))
            if step[0] == "down":
                actions.pointer_action.pointer_down(MouseButton.LEFT)
            elif step[0] == "up":
                actions.pointer_action.pointer_up(MouseButton.LEFT)
        actions.perform()

    def canvas_pixels(self, points):
        """The drawn RGB at each canvas point, read back from the page's canvas."""
        return self.js("""
            const c = document.querySelector('canvas');
            const box = c.getBoundingClientRect();
            const g = c.getContext('2d');
            return arguments[0].map(([x, y]) => {
                const p = window.quibbix.toPage(x, y);
                const px = Math.floor((p.x - box.left) * c.width / box.width);
                const py = Math.floor((p.y - box.top) * c.height / box.height);
                return Array.from(g.getImageData(px, py, 1, 1).data.slice(0, 3));
            });""", [list(point) for point, _ in points])

    def canvas_digest(self):
        """A digest of every pixel of the canvas as it stands."""
        return self.js("""
            const c = document.querySelector('canvas');
            const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let h = 2166136261;
            for (let i = 0; i < data.length; ++i) {
                h = Math.imul(h ^ data[i], 16777619);
            }
            return h >>> 0;""")

    def storage(self):
        return self.js("return Object.fromEntries(Object.entries(localStorage))")

    def errors(self):
        """Console errors since the last call, the missing favicon aside."""
        return [entry for entry in self.driver.get_log("browser")
                if entry["level"] == "SEVERE" and "favicon.ico" not in entry["message"]]


def evaluate(expression):
    """The value of a shown expression: whole numbers, + - x ÷ and brackets."""
    if not re.fullmatch(r"[0-9+\-x÷() ]+", expression):
        raise AssertionError(f"not an expression: {expression!r}")
    return eval(expression.replace("x", "*").replace("÷", "/"), {"__builtins__": {}})


def normalised(commands):
    """What a frame's shapes are: kind, rectangle, colour as bytes, text, and what each kind draws."""
    shapes = []
    for c in commands:
        shape = {"kind": c["kind"], "object": c.get("object"),
                 "rect": [round(v, 2) for v in c["rect"]],
                 "color": [round(v * 255) for v in c["color"]]}
        for key in ("text", "fontSize", "alignment", "bold", "cornerRadius", "fillAmount", "direction", "value", "shrinkToFit", "focused"):
            if key in c:
                shape[key] = round(c[key], 3) if isinstance(c[key], float) else c[key]
        if "trackColor" in c:
            shape["trackColor"] = [round(v * 255) for v in c["trackColor"]]
        for flag in ("disabled", "pressed"):
            if c.get(flag):
                shape[flag] = True
        shapes.append(shape)
    return shapes


# Canvas points inside a shape's edge where its colour must show: two device
# pixels at the tests' half scale, past the renderer's rounding to whole pixels.
EDGE = 4


def solid_probes(commands, wanted=400):
    """Points inside opaque solid shapes that no later command overlaps, each with the colour drawn there.

    Image commands and whole fills are flat rounded rectangles: away from
    their corners, the pixel is the command's colour whatever the renderer.
    """
    probes = []
    for i, c in enumerate(commands):
        x, y, w, h = c["rect"]
        whole = c["kind"] == "Image" or (c["kind"] == "Fill" and c["fillAmount"] >= 1)
        if not whole or c["color"][3] < 1 or c.get("disabled") or c.get("pressed"):
            continue
        inset = c.get("cornerRadius", 0) + 3
        if w <= 2 * inset or h <= 2 * inset:
            continue
        later = [d["rect"] for d in commands[i + 1:] if d["color"][3] > 0 or d["kind"] == "Slider"]
        # A grid inside, and the middle of each edge just inside it: a shape
        # drawn a few pixels off its place misses one of those.
        grid = [(x + inset + (w - 2 * inset) * (k % 5 + 0.5) / 5, y + inset + (h - 2 * inset) * (k // 5 + 0.5) / 5)
                for k in range(25)]
        edges = [(x + EDGE, y + h / 2), (x + w - EDGE, y + h / 2), (x + w / 2, y + EDGE), (x + w / 2, y + h - EDGE)]
        for px, py in edges + grid:
            if not (0 <= px < 1080 and 0 <= py < 1920):
                continue
            if any(r[0] - 3 <= px <= r[0] + r[2] + 3 and r[1] - 3 <= py <= r[1] + r[3] + 3 for r in later):
                continue
            probes.append(((px, py), [round(v * 255) for v in c["color"][:3]]))
    return probes[:wanted]


def off_by(drawn, wanted):
    """The probes whose drawn colour is off by more than rounding, as (point, drawn, wanted)."""
    return [(point, got, colour) for (point, colour), got in zip(wanted, drawn)
            if max(abs(a - b) for a, b in zip(got, colour)) > 2]


def desktop_draw_list(seed, commands):
    """The draw list the desktop's core gives after `commands`, through the headless protocol."""
    with tempfile.TemporaryDirectory() as folder:
        run = subprocess.run([DESKTOP, "--headless", "--control", "--seed", str(seed),
                              "--prefs", os.path.join(folder, "prefs.json")],
                             input="\n".join(commands + ["draw", "quit"]) + "\n",
                             capture_output=True, text=True, timeout=60)
    replies = [json.loads(line) for line in run.stdout.splitlines()]
    for command, reply in zip(commands + ["draw"], replies):
        if not reply.get("ok"):
            raise AssertionError(f"{command}: {reply}")
    return replies[len(commands)]["draw"]


class PageTest(unittest.TestCase):
    """Each test starts from a fresh load of the page, in one browser."""

    @classmethod
    def setUpClass(cls):
        cls.page = Page(chromium.driver)

    def fresh(self, seed):
        """The page loaded anew with no stored preferences, past the splash on the home screen."""
        page = self.page
        page.open(f"manual&seed={seed}")
        page.js("localStorage.clear()")
        page.open(f"manual&seed={seed}")
        page.step(SPLASH_FRAMES)
        page.command("Canvas/HomeScreen/Play")
        return page

    def play(self, right, pointers=("mouse",)):
        """From the home screen, `right` right answers then a wrong one, by clicks with `pointers` in turn."""
        page = self.page
        page.click_button("Canvas/HomeScreen/Play", pointers[0])
        page.step(60)
        buttons = [f"Canvas/GamePlay/AnswerTypeGamePlay/Button{i}" for i in (1, 2, 3)]
        for question in range(right + 1):
            equation = page.command("Canvas/GamePlay/EquationTween/Equation")["text"]
            left, answer = equation.split("=")
            self.assertEqual(answer, "?")
            value = evaluate(left)
            labels = [page.command(b + "/Label")["text"] for b in buttons]
            wanted = [i for i, label in enumerate(labels) if (int(label) == value) == (question < right)][0]
            page.click_button(buttons[wanted], pointers[(question + 1) % len(pointers)])
            page.step(60)
        page.step(60)

    def test_1_the_page_loads_with_no_console_error_and_draws_its_canvas(self):
        page = self.page
        page.open("manual&seed=1")
        page.step(1)
        self.assertEqual(page.errors(), [])
        self.assertIn("Quibbix", page.texts())
        self.assertIsNone(page.js("return document.getElementById('failed').hidden ? null : 'failed shown'"))
        # The splash's solid shapes are on the canvas in their colours.
        probes = solid_probes(page.draw_list())
        self.assertGreater(len(probes), 8)
        self.assertEqual(off_by(page.canvas_pixels(probes), probes), [])

    def test_2_the_shapes_of_a_frame_match_the_desktops_draw_list(self):
        # Screens reached by clicks at the centres of buttons, from the same
        # seed: the page's frame and the desktop core's, shape for shape.
        cases = (
            ("the first question, its answers and timer bar", ["Canvas/HomeScreen/Play"], 40, "Canvas/GamePlay"),
            ("the mode list sliding in", ["Canvas/HomeScreen/Mode"], 12, "Canvas/GameSelection"),
            ("the settings", ["Canvas/HomeScreen/SettingsEntry"], 60, "Canvas/Settings"),
        )
        for name, buttons, frames, shown in cases:
            with self.subTest(name):
                page = self.fresh(7)
                commands = [f"step {SPLASH_FRAMES}"]
                for path in buttons:
                    x, y, w, h = page.command(path)["rect"]
                    page.click(x + w / 2.0, y + h / 2.0)
                    commands.append(f"tap {x + w / 2.0} {y + h / 2.0}")
                page.step(frames)
                commands.append(f"step {frames}")
                web = page.draw_list()
                desktop = desktop_draw_list(7, commands)
                self.assertTrue(any((c["object"] or "").startswith(shown) for c in desktop))
                self.assertEqual(normalised(web), normalised(desktop))
                # And the canvas shows them where and in the colour the list says.
                probes = solid_probes(desktop)
                self.assertGreater(len(probes), 8)
                self.assertEqual(off_by(page.canvas_pixels(probes), probes), [])
                self.assertEqual(page.errors(), [])

    def test_2c_a_frame_drawn_over_the_last_is_the_frame_drawn_whole(self):
        # The chooser opening and closing, a game's question coming in and its
        # bar draining: each frame, as drawn over the one before, and drawn whole.
        page = self.fresh(6)
        stretches = [("Canvas/HomeScreen/Mode", 40), ("Canvas/GameSelection/Body/Dialog/Close", 30),
                     ("Canvas/HomeScreen/Play", 70), (None, 90)]
        partial = page.js("return window.quibbix.counts().partial")
        for button, frames in stretches:
            if button is None:
                equation = page.command("Canvas/GamePlay/EquationTween/Equation")["text"]
                value = evaluate(equation.split("=")[0])
                buttons = [f"Canvas/GamePlay/AnswerTypeGamePlay/Button{i}" for i in (1, 2, 3)]
                button = [b for b in buttons if int(page.command(b + "/Label")["text"]) == value][0]
            page.click_button(button)
            for frame in range(frames):
                page.step(1)
                # A face drawn for the first time arrives later, and is drawn
                # whole then: compare once it has.
                page.driver.execute_async_script(
                    "const done = arguments[0]; document.fonts.ready.then(() => setTimeout(done, 0));")
                drawn = page.canvas_digest()
                page.js("window.quibbix.drawWhole()")
                self.assertEqual(drawn, page.canvas_digest(), f"{button}, frame {frame + 1}")
        self.assertGreater(page.js("return window.quibbix.counts().partial") - partial, 20)
        self.assertEqual(page.errors(), [])

    def test_3_a_game_is_played_by_clicks_to_its_result(self):
        # Mouse clicks and finger taps in turn: a tap is one press, never a
        # second one from the mouse events the browser makes of it.
        for pointers, right in ((("mouse",), 2), (("touch", "mouse"), 3)):
            with self.subTest(pointers=pointers):
                page = self.fresh(3)
                self.play(right, pointers)
                texts = page.texts()
                self.assertIn("Game over", texts)
                # The first answer scores 1, each quick one after it 3.
                score = 1 + 3 * (right - 1)
                self.assertEqual(page.command("Canvas/HomeScreen/Result/Score")["text"], str(score))
                self.assertIn(f"Best Score: {score}", texts)
                self.assertEqual(page.errors(), [])

    def test_3a_the_audio_context_runs_only_while_a_sound_plays(self):
        # Each audio context the page makes, and each source it starts.
        hook = chromium.devtools("Page.addScriptToEvaluateOnNewDocument", {"source": """
            window.__audio = { contexts: [], started: [] };
            const Original = window.AudioContext;
            window.AudioContext = class extends Original {
              constructor(...rest) { super(...rest); window.__audio.contexts.push(this); }
            };
            const start = AudioBufferSourceNode.prototype.start;
            AudioBufferSourceNode.prototype.start = function (...rest) {
              window.__audio.started.push({ seconds: this.buffer.duration, loop: this.loop });
              return start.apply(this, rest);
            };"""})["identifier"]
        page = self.page

        def running(wanted):
            """Whether the page's one context (made at its first sound) runs,
            waited for up to 5 s to be `wanted`."""
            deadline = time.monotonic() + 5
            while True:
                states = page.js("return window.__audio.contexts.map((c) => c.state)")
                self.assertLessEqual(len(states), 1, states)
                if (states == ["running"]) == wanted or time.monotonic() > deadline:
                    return states == ["running"]

        try:
            for music in (0, 1):
                with self.subTest(music=music):
                    page.open("manual&seed=6")
                    page.js("localStorage.clear(); localStorage.setItem('quibbix.preferences', arguments[0])",
                            json.dumps({"MUSIC": music}))
                    page.open("manual&seed=6")
                    page.step(SPLASH_FRAMES)
                    # Before any tap the browser keeps it suspended; after a
                    # tap on no button it runs while the music plays, and only then.
                    self.assertFalse(running(False))
                    page.click(540, 1560)
                    time.sleep(0.5)
                    self.assertEqual(running(music == 1), music == 1)
                    # A tap's sound (PLAY's, an answer's) resumes it, and
                    # plays whole before it is suspended again.
                    played = []
                    for tap in range(2):
                        before = len(page.js("return window.__audio.started"))
                        if tap == 0:
                            page.click_button("Canvas/HomeScreen/Play")
                        else:
                            equation = page.command("Canvas/GamePlay/EquationTween/Equation")["text"]
                            value = evaluate(equation.split("=")[0])
                            buttons = [f"Canvas/GamePlay/AnswerTypeGamePlay/Button{i}" for i in (1, 2, 3)]
                            page.click_button([b for b in buttons if int(page.command(b + "/Label")["text"]) == value][0])
                        page.step(1)
                        sounds = page.js("return window.__audio.started")[before:]
                        if sounds:
                            self.assertEqual([s["loop"] for s in sounds], [False] * len(sounds), sounds)
                            self.assertTrue(running(True))
                            time.sleep(max(s["seconds"] for s in sounds))
                            self.assertEqual(running(music == 1), music == 1)
                            played += sounds
                        page.step(60)
                    self.assertNotEqual(played, [])
                    self.assertEqual(page.errors(), [])
        finally:
            chromium.devtools("Page.removeScriptToEvaluateOnNewDocument", {"identifier": hook})

    def test_3b_in_play_the_timer_bar_drains_as_fast_as_when_every_frame_runs(self):
        # Played at the browser's own pace, which sleeps between the bar's
        # steps: each step still takes off what one frame's does. The probe
        # goes to a local HTTPS server, so that no popup stands in the way.
        scratch = tempfile.mkdtemp(prefix="quibbix-page-test-")
        https = bench_run.LocalHttps(scratch)
        port = https.httpd.server_address[1]
        play = browser.Browser(arguments=[
            f"--host-resolver-rules=MAP www.example.com:443 127.0.0.1:{port}, MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
            "--ignore-certificate-errors"])
        try:
            page = Page(play.driver)
            play.driver.get(server.url("index.html?seed=2"))
            drawn = lambda path: next((c for c in page.draw_list() if c.get("object") == path), None)
            time.sleep(3.5)
            page.click_button("Canvas/HomeScreen/Play")
            time.sleep(1.2)
            equation = drawn("Canvas/GamePlay/EquationTween/Equation")["text"]
            value = evaluate(equation.split("=")[0])
            buttons = [f"Canvas/GamePlay/AnswerTypeGamePlay/Button{i}" for i in (1, 2, 3)]
            page.click_button([b for b in buttons if int(drawn(b + "/Label")["text"]) == value][0])
            time.sleep(1.5)
            bar = "Canvas/GamePlay/TimerObject/Bar"
            start, first = time.monotonic(), drawn(bar)["fillAmount"]
            time.sleep(3.0)
            rate = (first - drawn(bar)["fillAmount"]) / (time.monotonic() - start)
            # At a score of 1 a full bar lasts 12 s: a twelfth a second.
            self.assertAlmostEqual(rate, 1.0 / 12.0, delta=0.03)
        finally:
            play.close()
            https.close()

    def test_4_preferences_survive_a_reload(self):
        page = self.fresh(4)
        self.play(1)
        page.step(2)
        # The desktop file's JSON, under a key of its own.
        stored = {key: json.loads(text) for key, text in page.storage().items()}
        keys = [key for key, value in stored.items() if isinstance(value, dict) and value.get("BESTSCORE") == 1]
        self.assertEqual(len(keys), 1, stored)
        key = keys[0]
        page.open("manual&seed=5")
        page.step(SPLASH_FRAMES + 10)
        self.assertIn("Best Score: 1", page.texts())
        # A corrupt value is kept aside, and the game starts afresh.
        page.js("localStorage.setItem(arguments[0], '{\"cut off')", key)
        page.open("manual&seed=5")
        page.step(SPLASH_FRAMES + 10)
        self.assertNotIn("Best Score: 1", page.texts())
        self.assertEqual(page.storage().get(key + ".corrupt-1"), '{"cut off')
        page.errors()

    def test_4b_the_leaderboard_is_stored_after_a_score_and_a_corrupt_one_kept_aside(self):
        page = self.fresh(4)
        self.play(2)
        page.step(2)
        key = "quibbix.leaderboard"
        stored = page.storage()
        self.assertIn(key, stored, stored)
        self.assertEqual([p["score"] for p in json.loads(stored[key])["players"]], [4])
        # Stored only on a write: a reload and some frames leave it as it was.
        page.open("manual&seed=5")
        page.step(SPLASH_FRAMES + 10)
        self.assertEqual(page.storage().get(key), stored[key])
        # A leaderboard that is not one is kept aside, and the board starts empty.
        page.js("localStorage.setItem(arguments[0], '{\"players\": 7')", key)
        page.open("manual&seed=5")
        page.step(SPLASH_FRAMES + 10)
        after = page.storage()
        self.assertEqual(after.get(key + ".corrupt-1"), '{"players": 7')
        self.assertNotIn(key, after)
        page.errors()

    def test_4c_a_lone_surrogate_in_a_stored_name_is_a_corrupt_value_kept_aside_whole(self):
        # A name the browser holds but UTF-8 cannot: it is neither read as
        # another name nor stored back changed.
        page = self.fresh(4)
        stored = {
            "quibbix.preferences": '{"PlayerName": "A@b", "BESTSCORE": 7}',
            "quibbix.leaderboard": '{"players": [{"name": "A@b", "score": 3}]}',
        }
        page.js("""for (const [key, value] of Object.entries(arguments[0])) {
                       localStorage.setItem(key, value.replace("@", String.fromCharCode(0xD800)));
                   }""", stored)
        page.open("manual&seed=5")
        page.step(SPLASH_FRAMES + 10)
        self.assertNotIn("Best Score: 7", page.texts())
        for key, value in stored.items():
            with self.subTest(key=key):
                # Compared in the page: WebDriver cannot carry a lone surrogate.
                found = page.js(r"""const [key, value] = arguments;
                    const original = value.replace("@", String.fromCharCode(0xD800));
                    const now = localStorage.getItem(key);
                    return {kept: localStorage.getItem(key + ".corrupt-1") === original,
                            now: now === null ? null : now.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, "?")};""",
                               key, value)
                self.assertTrue(found["kept"])
                self.assertNotIn("A?b", found["now"] or "")
                self.assertNotIn("\U00010062", found["now"] or "")
        page.errors()

    def test_4d_a_corrupt_value_that_cannot_be_kept_aside_is_never_written_over(self):
        # Storage full: the copy aside is refused, so the stored values stay
        # as they are and the game runs on with them in memory.
        page = self.fresh(4)
        stored = {
            "quibbix.preferences": '{"cut off' + "x" * 100000,
            "quibbix.leaderboard": '{"players": 7' + " " * 100000,
        }
        try:
            page.js("""for (const [key, value] of Object.entries(arguments[0])) {
                           localStorage.setItem(key, value);
                       }
                       let n = 0;
                       for (let size = 1 << 20; size >= 1; size >>= 2) {
                           const filler = "f".repeat(size);
                           try {
                               for (;;) {
                                   localStorage.setItem("filler-" + n++, filler);
                               }
                           } catch (e) {
                               // Full for this size: a smaller one next.
                           }
                       }""", stored)
            page.open("manual&seed=5")
            page.step(SPLASH_FRAMES + 10)
            self.play(1)
            page.step(2)
            self.assertIn("Best Score: 1", page.texts())
            after = page.storage()
            for key, value in stored.items():
                with self.subTest(key=key):
                    self.assertEqual(after.get(key), value)
                    self.assertNotIn(key + ".corrupt-1", after)
            said = [e["text"] for e in page.js("return window.quibbix.events()") if e["kind"] == "log"]
            self.assertEqual(len([t for t in said if "left as they are" in t]), 1, said)
            self.assertEqual(len([t for t in said if "lives in memory only" in t]), 1, said)
        finally:
            page.js("localStorage.clear()")
        page.errors()

    def test_5_a_screenshot_shows_the_home_screen(self):
        page = self.fresh(5)
        page.step(10)
        probes = solid_probes(page.draw_list())
        png = base64.b64decode(chromium.driver.get_screenshot_as_base64())
        os.makedirs(os.path.dirname(SCREENSHOT), exist_ok=True)
        with open(SCREENSHOT, "wb") as out:
            out.write(png)
        width, height, rows = browser.png_pixels(png)
        self.assertEqual((width, height), tuple(page.js("return [innerWidth * devicePixelRatio, innerHeight * devicePixelRatio]")))
        # Not blank: many colours, none of them nearly everywhere.
        counts = collections.Counter(pixel for row in rows for pixel in row[::3])
        self.assertGreater(len(counts), 50)
        self.assertLess(counts.most_common(1)[0][1], 0.9 * sum(counts.values()))
        # The screen shows the canvas's shapes, where the list puts them.
        ratio = page.js("return devicePixelRatio")
        shown = []
        for (x, y), _ in probes:
            px, py = page.client_point(x, y)
            shown.append(list(rows[int(py * ratio)][int(px * ratio)]))
        self.assertGreater(len(probes), 8)
        self.assertEqual(off_by(shown, probes), [])
        self.assertEqual(page.errors(), [])

    def test_6_a_held_button_looks_pressed_and_a_press_needs_down_and_up_on_it(self):
        page = self.fresh(6)
        x, y, w, h = page.command("Canvas/HomeScreen/Play")["rect"]
        centre = (x + w / 2.0, y + h / 2.0)
        # Held down: PLAY and its labels are drawn pressed, its face shaded.
        page.pointer([("down", *centre)])
        page.step(1)
        held = sorted({c["object"] for c in page.draw_list() if c.get("pressed")})
        self.assertEqual(held, ["Canvas/HomeScreen/Play", "Canvas/HomeScreen/Play/Label", "Canvas/HomeScreen/Play/Mode"])
        colour = page.command("Canvas/HomeScreen/Play")["color"]
        # A point of the button's face that its labels leave bare.
        shaded, = page.canvas_pixels([((x + 30, centre[1]), None)])
        for got, full in zip(shaded, colour[:3]):
            self.assertLess(abs(got - full * 255 * 0.8), 3, (shaded, colour))
        page.pointer([("move", 540, 1750), ("up",)])
        page.step(30)
        self.assertFalse(any(c.get("pressed") for c in page.draw_list()))
        # Up away from the button starts nothing; down and up on it starts a
        # game, from a mouse or a finger alike.
        for pointer in ("mouse", "touch"):
            with self.subTest(pointer=pointer):
                page = self.fresh(6)
                page.pointer([("down", *centre), ("move", 540, 1750), ("up",)], pointer)
                page.step(30)
                self.assertFalse(any((c["object"] or "").startswith("Canvas/GamePlay") for c in page.draw_list()))
                page.pointer([("down", *centre), ("up",)], pointer)
                page.step(30)
                self.assertTrue(any((c["object"] or "").startswith("Canvas/GamePlay") for c in page.draw_list()))
                self.assertEqual(page.errors(), [])

POSTGRES = "/usr/lib/postgresql/15/bin"
SERVER_BINARY = os.path.join(os.path.dirname(DESKTOP), "quibbix-server")


class LeaderboardServer:
    """The real quibbix-server on loopback serving the page beside its API,
    on a PostgreSQL cluster of its own in a temporary folder (as the user
    nobody when run as root: PostgreSQL refuses root)."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="quibbix-page-server-")
        self.process = None
        self.cluster = os.path.join(self.folder, "cluster")
        owner = []
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            # Passed through by the cluster's owner.
            os.chmod(self.folder, 0o711)
            os.makedirs(self.cluster)
            os.chown(self.cluster, nobody.pw_uid, nobody.pw_gid)
            owner = ["/usr/sbin/runuser", "-u", "nobody", "--"]
        self.owner = owner
        data = os.path.join(self.cluster, "data")
        quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
        subprocess.run(owner + [f"{POSTGRES}/initdb", "-D", data, "-U", "quibbix", "--auth=trust", "--no-sync",
                                "-E", "UTF8", "--locale=C"], **quiet)
        subprocess.run(owner + [f"{POSTGRES}/pg_ctl", "-D", data, "-l", os.path.join(self.cluster, "log"), "-w",
                                "-o", f"-c listen_addresses='' -c unix_socket_directories={self.cluster} -c fsync=off",
                                "start"], **quiet)
        subprocess.run(owner + [f"{POSTGRES}/createdb", "-h", self.cluster, "-U", "quibbix", "boards"], **quiet)
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        self.errors = open(os.path.join(self.folder, "server.stderr"), "w+")
        self.process = subprocess.Popen(
            [SERVER_BINARY, "--database", f"host={self.cluster} user=quibbix dbname=boards connect_timeout=5",
             "--data", os.path.join(self.folder, "server"), "--port", str(self.port), "--page", WEB_DIR],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.errors, text=True)
        line = self.process.stdout.readline()
        if "serving http://" not in line:
            raise AssertionError(f"the server did not start: {self.log()}")

    def url(self, path):
        return f"http://127.0.0.1:{self.port}/{path}"

    def get(self, path):
        with urllib.request.urlopen(self.url(path), timeout=10) as reply:
            return json.loads(reply.read())

    def log(self):
        self.errors.seek(0)
        return self.errors.read()

    def close(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)
        if self.process is not None:
            self.process.stdout.close()
        subprocess.run(self.owner + [f"{POSTGRES}/pg_ctl", "-D", os.path.join(self.cluster, "data"), "-m",
                                     "immediate", "-w", "stop"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        self.errors.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class ServedPageTest(unittest.TestCase):
    """The page that quibbix-server serves, with ?online, played in real time."""

    def test_7_a_game_played_by_clicks_on_the_servers_ticket_is_accepted(self):
        if not os.access(SERVER_BINARY, os.X_OK) or not os.access(f"{POSTGRES}/initdb", os.X_OK):
            self.skipTest("no quibbix-server built beside the desktop, or no PostgreSQL 15")
        boards = LeaderboardServer()
        scratch = tempfile.mkdtemp(prefix="quibbix-page-test-")
        https = bench_run.LocalHttps(scratch)
        port = https.httpd.server_address[1]
        # The probe goes to a local HTTPS server, so that no popup stands in the way.
        play = browser.Browser(arguments=[
            f"--host-resolver-rules=MAP www.example.com:443 127.0.0.1:{port}, MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
            "--ignore-certificate-errors"])
        try:
            page = Page(play.driver)
            play.driver.get(boards.url("index.html?seed=2&online"))
            drawn = lambda path: next((c for c in page.draw_list() if c.get("object") == path), None)
            # The splash, meanwhile the sign-in and the ticket.
            time.sleep(3.5)
            page.click_button("Canvas/HomeScreen/Play")
            time.sleep(1.2)
            buttons = [f"Canvas/GamePlay/AnswerTypeGamePlay/Button{i}" for i in (1, 2, 3)]
            for question in range(3):
                value = evaluate(drawn("Canvas/GamePlay/EquationTween/Equation")["text"].split("=")[0])
                labels = [int(drawn(b + "/Label")["text"]) for b in buttons]
                wanted = [i for i, label in enumerate(labels) if (label == value) == (question < 2)][0]
                page.click_button(buttons[wanted])
                time.sleep(1.0)
            deadline = time.monotonic() + 20
            while drawn("Canvas/HomeScreen/Result/Score") is None and time.monotonic() < deadline:
                time.sleep(0.2)
            score = int(drawn("Canvas/HomeScreen/Result/Score")["text"])
            self.assertGreater(score, 0)
            entries = []
            while not entries and time.monotonic() < deadline:
                time.sleep(0.2)
                entries = boards.get("v1/boards/answer/all?limit=10")["entries"]
            self.assertEqual([entry["score"] for entry in entries], [score],
                             boards.log() + "\n".join(str(e) for e in play.driver.get_log("browser")))
            self.assertEqual(page.errors(), [])
        finally:
            play.close()
            https.close()
            boards.close()
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
