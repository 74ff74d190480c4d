"""A static server and one headless chromium driven through chromedriver.

Everything started here is stopped by pid: chromedriver runs in a session of
its own, and at the end every process of that session (the browser, its
zygotes and renderers, also those whose parent has gone) and the driver are
killed by their pids, also when a test fails, when python exits with a
browser still open, and on SIGTERM or SIGHUP (a test runner's time-out).
"""
import atexit
import contextlib
import functools
import http.server
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "web"))

import serve  # noqa: E402
from selenium import webdriver
from selenium.webdriver.chromium.remote_connection import ChromiumRemoteConnection

CHROMIUM = os.environ.get("QUIBBIX_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("QUIBBIX_CHROMEDRIVER", "/usr/bin/chromedriver")


class QuietHandler(serve.PageHandler):
    """The page as web/serve.py sends it: compressed where it was precompressed."""

    def end_headers(self):
        # Every load fetches the files anew: a test never sees a stale build.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):
        pass


class StaticServer:
    """Serves `root` on 127.0.0.1 at a free port, in a thread of this process."""

    def __init__(self, root):
        handler = functools.partial(QuietHandler, directory=root)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path=""):
        return f"http://127.0.0.1:{self.port}/{path}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _stat(pid):
    """The fields of /proc/PID/stat after the command name, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return None


def session_members(sid):
    """Live pids whose session is `sid`."""
    members = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = _stat(entry)
            if fields and int(fields[3]) == sid and fields[0] != "Z":
                members.append(int(entry))
    return members


def command_line(pid):
    """The process's arguments joined by spaces, or "" when it is gone."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


def cpu_seconds(pid):
    fields = _stat(pid)
    if not fields:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


_open = set()


def _kill_open_browsers():
    for opened in list(_open):
        opened.kill()
        shutil.rmtree(opened.profile, ignore_errors=True)


def _on_signal(number, frame):
    _kill_open_browsers()
    os._exit(128 + number)


atexit.register(_kill_open_browsers)


class Browser:
    """chromedriver on a free port with one headless chromium session."""

    def __init__(self, width=540, height=960, arguments=()):
        if not _open:
            for number in (signal.SIGTERM, signal.SIGHUP):
                if signal.getsignal(number) in (signal.SIG_DFL, None):
                    signal.signal(number, _on_signal)
        self.profile = tempfile.mkdtemp(prefix="quibbix-chromium-")
        self.port = free_port()
        self.log = open(os.path.join(self.profile, "chromedriver.log"), "w")
        self.driver_process = subprocess.Popen([CHROMEDRIVER, f"--port={self.port}"], stdin=subprocess.DEVNULL,
                                               stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        _open.add(self)
        self.driver = None
        self.stray = []
        try:
            self._wait_for_driver()
            options = webdriver.ChromeOptions()
            options.binary_location = CHROMIUM
            for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                             "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                             "--disable-background-networking", "--disable-sync", "--mute-audio",
                             "--disable-component-update",
                             # No name resolves but the local server's: the
                             # page's probe fails here and nothing leaves the machine.
                             "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                             f"--user-data-dir={os.path.join(self.profile, 'profile')}",
                             f"--window-size={width},{height}", *arguments):
                options.add_argument(argument)
            options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
            # Chromium's own connection: it also carries DevTools commands.
            connection = ChromiumRemoteConnection(f"http://127.0.0.1:{self.port}", vendor_prefix="goog",
                                                  browser_name="chrome")
            self.driver = webdriver.Remote(command_executor=connection, options=options)
        except BaseException:
            self.close()
            raise

    def _wait_for_driver(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.driver_process.poll() is not None:
                raise RuntimeError(f"chromedriver exited with status {self.driver_process.returncode}")
            with contextlib.suppress(OSError):
                with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/status", timeout=1):
                    return
            time.sleep(0.05)
        raise RuntimeError("chromedriver did not answer within 20 s")

    def devtools(self, command, parameters):
        """One DevTools protocol command, through chromedriver."""
        return self.driver.execute("executeCdpCommand", {"cmd": command, "params": parameters})["value"]

    def browser_pids(self):
        """The browser's live processes: everything in chromedriver's session but itself."""
        pid = self.driver_process.pid
        return sorted(set(session_members(pid)) - {pid})

    def kill(self):
        """Every process of the driver's session, and the driver, killed now."""
        # Looked up now, so that no pid that has since been given to another
        # process is hit; the driver is not yet reaped, so its pid is its own.
        for pid in self.browser_pids() + [self.driver_process.pid]:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        _open.discard(self)

    def close(self):
        if self.driver is not None:
            with contextlib.suppress(Exception):
                self.driver.quit()
            self.driver = None
        self.kill()
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.driver_process.wait(timeout=5)
        deadline = time.monotonic() + 5
        while self.browser_pids() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.stray = self.browser_pids()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


def png_pixels(data):
    """(width, height, rows of RGB tuples) of an 8-bit, non-interlaced RGB or RGBA PNG, as chromium writes."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    position, header, compressed = 8, None, bytearray()
    while position < len(data):
        length = int.from_bytes(data[position:position + 4], "big")
        kind = data[position + 4:position + 8]
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    depth, colour_type, interlace = header[8], header[9], header[12]
    if depth != 8 or colour_type not in (2, 6) or interlace != 0:
        raise ValueError(f"unsupported PNG: depth {depth}, colour type {colour_type}, interlace {interlace}")
    channels = 3 if colour_type == 2 else 4
    stride = width * channels
    raw = zlib.decompress(bytes(compressed))
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 0xFF
        elif kind == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, previous))
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = previous[i]
                c = previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return width, height, rows
