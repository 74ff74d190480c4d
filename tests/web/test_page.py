"""The built page in headless chromium, driven as a player would.

One browser session serves every test: the page is loaded in its manual mode
(`?manual&seed=N`), where nothing moves until the test steps fixed 1/60 s
frames, and is clicked with real pointer events at the canvas points of the
draw list's buttons.

    QUIBBIX_WEB_DIR=build-web/page QUIBBIX_DESKTOP=build/quibbix /usr/bin/python3 -m unittest tests/web/test_page.py
"""
import base64
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import browser  # noqa: E402

from selenium.webdriver.common.actions.action_builder import ActionBuilder  # noqa: E402
from selenium.webdriver.common.actions.mouse_button import MouseButton  # noqa: E402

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

    def click(self, x, y):
        """A real mouse click, down and up, at canvas point (x, y)."""
        cx, cy = self.client_point(x, y)
        actions = ActionBuilder(self.driver)
        actions.pointer_action.move_to_location(int(round(cx)), int(round(cy)))
        actions.pointer_action.pointer_down(MouseButton.LEFT)
        actions.pointer_action.pointer_up(MouseButton.LEFT)
        actions.perform()

    def click_button(self, path):
        rect = self.command(path)["rect"]
        self.click(rect[0] + rect[2] / 2.0, rect[1] + rect[3] / 2.0)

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
    """In the order they run: each starts from a fresh load of the page."""

    @classmethod
    def setUpClass(cls):
        cls.page = Page(chromium.driver)

    def test_1_the_page_loads_with_no_console_error_and_draws_its_canvas(self):
        page = self.page
        page.open("manual&seed=1")
        page.step(1)
        self.assertEqual(page.errors(), [])
        self.assertIn("Quibbix", page.texts())
        # Pixels of more than one colour: the splash's background and its title.
        colours = page.js("""
            const c = document.querySelector('canvas');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            const seen = new Set();
            for (let i = 0; i < d.length; i += 4 * 97) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
            return seen.size;""")
        self.assertGreater(colours, 2)

    def test_2_the_shapes_of_a_frame_match_the_desktops_draw_list(self):
        # The home screen after the splash and a tap on PLAY: the first
        # question, its answers and the timer bar, from the same seed.
        page = self.page
        page.js("localStorage.clear()")
        page.open("manual&seed=7")
        page.step(SPLASH_FRAMES)
        play = page.command("Canvas/HomeScreen/Play")["rect"]
        x, y = play[0] + play[2] / 2.0, play[1] + play[3] / 2.0
        page.click(x, y)
        page.step(40)
        web = page.draw_list()
        desktop = desktop_draw_list(7, [f"step {SPLASH_FRAMES}", f"tap {x} {y}", "step 40"])
        self.assertTrue(any(c["object"].startswith("Canvas/GamePlay") for c in desktop))
        self.assertEqual(normalised(web), normalised(desktop))
        self.assertEqual(page.errors(), [])

    def test_3_a_game_is_played_by_clicks_to_its_result(self):
        page = self.page
        page.js("localStorage.clear()")
        page.open("manual&seed=3")
        page.step(SPLASH_FRAMES)
        page.click_button("Canvas/HomeScreen/Play")
        page.step(60)
        buttons = [f"Canvas/GamePlay/AnswerTypeGamePlay/Button{i}" for i in (1, 2, 3)]
        right = 0
        for question in range(3):
            equation = page.command("Canvas/GamePlay/EquationTween/Equation")["text"]
            left, answer = equation.split("=")
            self.assertEqual(answer, "?")
            value = evaluate(left)
            labels = [page.command(b + "/Label")["text"] for b in buttons]
            # Right twice, then wrong: the game ends at once.
            wanted = [i for i, label in enumerate(labels) if (int(label) == value) == (question < 2)][0]
            page.click_button(buttons[wanted])
            page.step(60)
            right += question < 2
        page.step(60)
        texts = page.texts()
        self.assertIn("Game over", texts)
        score = page.command("Canvas/HomeScreen/Result/Score")["text"]
        self.assertEqual(score, str(right))
        self.assertIn(f"Best Score: {right}", texts)
        self.assertEqual(page.errors(), [])

    def test_4_preferences_survive_a_reload(self):
        page = self.page
        stored = page.js("return Object.fromEntries(Object.entries(localStorage))")
        self.assertTrue(any('"' in value and "2" in value for value in stored.values()), stored)
        page.open("manual&seed=4")
        page.step(SPLASH_FRAMES + 10)
        self.assertIn("Best Score: 2", page.texts())
        self.assertEqual(page.errors(), [])

    def test_5_a_screenshot_is_taken(self):
        page = self.page
        page.open("manual&seed=5")
        page.step(SPLASH_FRAMES + 10)
        png = base64.b64decode(chromium.driver.get_screenshot_as_base64())
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        os.makedirs(os.path.dirname(SCREENSHOT), exist_ok=True)
        with open(SCREENSHOT, "wb") as out:
            out.write(png)


if __name__ == "__main__":
    unittest.main()
