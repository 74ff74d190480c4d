#!/usr/bin/python3
"""The built page's request handler: each file as its precompressed NAME.gz
to a browser that takes gzip (web/precompress.py writes them). Used by
scripts/serve-page.py (scripts/web.sh's server) and the page's tests and bench."""
import http.server
import os


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript"})

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?", 1)[0].endswith("/"):
            path = os.path.join(path, "index.html")
        packed = path + ".gz"
        takes_gzip = "gzip" in self.headers.get("Accept-Encoding", "")
        if not takes_gzip or not os.path.isfile(path) or not os.path.isfile(packed):
            return super().send_head()
        try:
            source = open(packed, "rb")
        except OSError:
            return super().send_head()
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(os.fstat(source.fileno()).st_size))
        self.send_header("Vary", "Accept-Encoding")
        self.end_headers()
        return source
