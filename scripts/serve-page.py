#!/usr/bin/python3
"""Serves a folder on 127.0.0.1 until Ctrl-C: scripts/web.sh's server.

The address is printed only once the port is bound, so a port that is taken
gets one line naming PORT, not the address and then a traceback.

    scripts/serve-page.py PORT FOLDER
"""
import errno
import functools
import http.server
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "web"))

import serve  # noqa: E402


def main():
    port, folder = int(sys.argv[1]), sys.argv[2]
    # Each file as its precompressed NAME.gz to a browser that takes gzip.
    handler = functools.partial(serve.PageHandler, directory=folder)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as error:
        why = "is taken" if error.errno == errno.EADDRINUSE else f"cannot be used ({error.strerror})"
        print(f"quibbix: port {port} on 127.0.0.1 {why}; choose another with PORT=N, "
              f"as in PORT={port + 1 if port < 65535 else 8080} scripts/web.sh", file=sys.stderr)
        return 1
    print(f"quibbix: serving the page at http://127.0.0.1:{port}/ (Ctrl-C stops)", flush=True)
    with server:
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
