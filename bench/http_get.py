"""2,000 sequential GETs of a small page from a local server: HTTP.Get
against the peer client with a session (which keeps its connection open),
measured in the same run.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/http_get.py

HTTP.Get opens a connection per request (no connection carries over between
commands); the peer reuses one. Prints the time of each and the ratio.
"""
import http.server
import sys
import threading

import requests

import qvrpa.qvworker as qv
from timing import report, timed

COUNT = 2000
PAGE = b"<html><body>small page</body></html>"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # One write per answer: a header and a body in two small writes would
    # meet the client's delayed acknowledgement on a kept-alive connection.
    wbufsize = 65536
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)


def gets(call):
    """COUNT calls back to back, timed as one; every answer must be the page."""
    seconds, answers = timed(lambda: [call() for _ in range(COUNT)])
    assert all(answer == PAGE.decode() for answer in answers)
    return seconds


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d/page" % server.server_address[1]
    try:
        session = requests.Session()
        # One warm-up each: loads and first connections stay out of the figures.
        qv.HTTP.Get(url)
        session.get(url)
        ours = gets(lambda: qv.HTTP.Get(url))
        peer = gets(lambda: session.get(url, timeout=60).text)
        report("%d GETs" % COUNT, ("HTTP.Get", ours), ("requests session", peer), count=COUNT)
    finally:
        server.shutdown()


if __name__ == "__main__":
    sys.exit(main())
