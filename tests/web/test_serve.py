"""scripts/serve-page.py, the server of scripts/web.sh: the address is printed
only once the port is bound, and a port that is taken gets one line.

    /usr/bin/python3 -m unittest tests/web/test_serve.py
"""
import os
import signal
import socket
import subprocess
import tempfile
import unittest
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER = os.path.join(ROOT, "scripts", "serve-page.py")


def start(port, folder):
    return subprocess.Popen(["/usr/bin/python3", SERVER, str(port), folder], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


class ServePage(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="quibbix-serve-")
        self.addCleanup(self.folder.cleanup)
        with open(os.path.join(self.folder.name, "index.html"), "w") as page:
            page.write("<p>the page</p>")

    def test_a_taken_port_gets_one_line_naming_port(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            server = start(port, self.folder.name)
            out, err = server.communicate(timeout=30)
        self.assertEqual(server.returncode, 1)
        self.assertEqual(out, "", "no address is printed for a port it could not have")
        lines = err.splitlines()
        self.assertEqual(len(lines), 1, err)
        self.assertIn(f"port {port} on 127.0.0.1 is taken", lines[0])
        self.assertIn("PORT=N", lines[0])

    def test_the_address_printed_serves_the_folder_until_interrupted(self):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        server = start(port, self.folder.name)
        try:
            line = server.stdout.readline()
            self.assertEqual(line, f"quibbix: serving the page at http://127.0.0.1:{port}/ (Ctrl-C stops)\n")
            # Printed after the bind: the address answers at once.
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/index.html", timeout=10) as reply:
                self.assertEqual(reply.read(), b"<p>the page</p>")
            server.send_signal(signal.SIGINT)
            _, err = server.communicate(timeout=30)
        finally:
            if server.poll() is None:
                server.kill()
                server.wait()
        self.assertEqual(server.returncode, 0)
        self.assertNotIn("Traceback", err)


if __name__ == "__main__":
    unittest.main()
