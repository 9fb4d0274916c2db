"""Fixtures of the web tests: the real native host with a scripted stand-in for
the browser on its other side, settings folders, and a local page server."""
import contextlib
import functools
import http.server
import json
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time

from qvrpa._engine import build_folder

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HOST = os.path.join(build_folder(), "qvchrome")
PAGES = os.path.join(REPO, "tests", "web", "pages")


@functools.lru_cache(maxsize=None)
def browser_stand_in():
    """A shell copied to the browser's image name. The scripted host runs as its child, as a browser's host
    does: Web.CloseBrowser ends every host of the user that runs under no browser (one whose browser has gone
    serves nobody), and another suite's on the same machine would end a host that ran under the test itself."""
    path = os.path.join(tempfile.mkdtemp(prefix="qvbrowser"), "chromium")
    shutil.copy("/bin/sh", path)
    return path


def free_port():
    with contextlib.closing(socket.socket()) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def browsers_elsewhere(web):
    """The processes of the browser's image, as Web.IsRunning counts them, that were started on another display
    than this test's: where suites run side by side on one machine, another suite's browser."""
    image = web.Web._BROWSER_INFO[web.Web._BROWSER_INFO_KEY]["exe_name"]
    ours = os.environ.get("DISPLAY", "").encode()
    elsewhere = []
    for pid in web._engine.system.find_processes(image, 0):
        try:
            with open("/proc/%d/environ" % pid, "rb") as f:
                variables = dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)
        except OSError:
            variables = {}  # gone, or another user's: not this test's either way
        if variables.get(b"DISPLAY") != ours:
            elsewhere.append(pid)
    return elsewhere


def assert_no_browser_runs(web):
    """Web.IsRunning answers False, unless a browser of another display ran meanwhile."""
    before = browsers_elsewhere(web)
    assert web.Web.IsRunning() is False or before or browsers_elsewhere(web)


def write_settings(config_home, port, ip="127.0.0.1", timeout="60", mode=0o600):
    folder = os.path.join(config_home, "qvrpa-plugin", "qvChrome")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    path = os.path.join(folder, "qvChrome.ini")
    with open(path, "w") as f:
        f.write("[config]\nip = %s\nport = %s\nzmqTimeOut = %s\n" % (ip, port, timeout))
    os.chmod(path, mode)
    return path


class ScriptedExtension:
    """Runs the real host; answers its requests with `handler(request)`, which
    returns the reply object, or NO_REPLY to leave the request unanswered."""
    NO_REPLY = object()

    def __init__(self, config_home, handler):
        self.handler = handler
        self.requests = []
        env = dict(os.environ, XDG_CONFIG_HOME=config_home)
        # The stand-in waits for the host and ends after it; the host's input and output are the pipes.
        self.process = subprocess.Popen([browser_stand_in(), "-c", '"$0"; :', HOST], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, env=env)
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def wait_listening(self, port, timeout=30.0):
        """Waits until the host takes connections on `port`, or has ended: a
        request sent before has the host's start taken from its time limit."""
        deadline = time.monotonic() + timeout
        while self.process.poll() is None and time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", port), 0.5).close()
                return
            except OSError:
                time.sleep(0.05)

    def _read_exactly(self, n):
        data = b""
        while len(data) < n:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.2)
            if not ready:
                if self.process.poll() is not None:
                    return None
                continue
            chunk = os.read(self.process.stdout.fileno(), n - len(data))
            if not chunk:
                return None
            data += chunk
        return data

    def _serve(self):
        while True:
            head = self._read_exactly(4)
            if head is None:
                return
            body = self._read_exactly(struct.unpack("<I", head)[0])
            if body is None:
                return
            message = json.loads(body)
            self.requests.append(message["request"])
            reply = self.handler(message["request"])
            if reply is self.NO_REPLY:
                continue
            if not self.send_raw(json.dumps({"id": message["id"], "reply": reply})):
                return

    def send_raw(self, text):
        """Writes one message of the given text to the host; False once the
        host has gone."""
        out = text.encode()
        try:
            self.process.stdin.write(struct.pack("<I", len(out)) + out)
            self.process.stdin.flush()
        except (BrokenPipeError, ValueError):
            return False
        return True

    def kill(self):
        """Ends the host at once, as a crash would; its stand-in browser ends after it."""
        try:
            with open("/proc/%d/task/%d/children" % (self.process.pid, self.process.pid)) as f:
                hosts = [int(pid) for pid in f.read().split()]
        except OSError:
            hosts = []  # the stand-in has ended, and its host with it
        for pid in hosts:
            os.kill(pid, signal.SIGKILL)
        if not hosts and self.process.poll() is None:
            self.process.kill()

    def stop(self):
        if self.process.poll() is None:
            self.kill()
        self.process.wait()
        self._thread.join(timeout=5)
        self.process.stdin.close()
        self.process.stdout.close()


class PageServer:
    """Serves tests/web/pages on 127.0.0.1."""

    def __init__(self):
        handler = functools.partial(_QuietHandler, directory=PAGES)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class HeldPage:
    """A page on 127.0.0.1 that keeps loading: its server holds the headers
    back for `head_delay` seconds, then sends the start of the document and
    keeps the body open for `hold` seconds, a paragraph at a time.
    `requested` is set once the browser asks for the page, `dropped` when the
    browser drops the connection before the page is whole."""

    def __init__(self, head_delay=0.0, hold=20.0):
        self.head_delay, self.hold = head_delay, hold
        self.requested, self.dropped = threading.Event(), threading.Event()
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.url = "http://127.0.0.1:%d/held.html" % self._listener.getsockname()[1]
        self._closed = False
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self._closed:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(connection,), daemon=True).start()

    def _serve(self, connection):
        with connection:
            if not connection.recv(65536).startswith(b"GET /held.html"):
                connection.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                return
            self.requested.set()
            try:
                # A dropped connection shows as readable with nothing to read.
                if select.select([connection], [], [], self.head_delay)[0] and not connection.recv(1):
                    raise ConnectionError
                connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
                                   b"<!DOCTYPE html><html><head><title>Held</title></head><body><p id='first'>first</p>")
                for n in range(int(self.hold * 10)):
                    if self._closed:
                        return
                    time.sleep(0.1)
                    connection.sendall(b"<p>%d</p>" % n)
                connection.sendall(b"</body></html>")
            except OSError:
                self.dropped.set()

    def close(self):
        self._closed = True
        self._listener.close()


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


QUIET = ["--no-first-run", "--disable-component-update", "--disable-sync", "--disable-gpu",
         "--window-size=1200,800", "--password-store=basic"]


@contextlib.contextmanager
def running_browser(web, root, first_page):
    """Chromium with the extension under `root` (settings, profile, downloads),
    showing `first_page` of a local page server; ended on the way out.
    Yields (server, profile folder, download folder)."""
    import pytest
    if web._engine.web.browser_executable("chromium") is None:
        pytest.skip("Chromium is not installed")
    home = os.path.join(root, "config")
    downloads = os.path.join(root, "downloads")
    user_data = os.path.join(root, "profile")
    os.makedirs(os.path.join(user_data, "Default"))
    os.makedirs(downloads)
    with open(os.path.join(user_data, "Default", "Preferences"), "w") as f:
        json.dump({"download": {"default_directory": downloads, "prompt_for_download": False},
                   "profile": {"exit_type": "Crashed"}}, f)
    server = PageServer()
    with pytest.MonkeyPatch.context() as mp:
        mp.setenv("XDG_CONFIG_HOME", home)
        mp.setattr(web, "_QV_CHROME_INI_PATH", write_settings(home, free_port()))
        web.Web.ChangeBrowser("chromium")
        web.Web.CreateBrowser(server.url + first_page, userData=user_data, otherStartupParam=QUIET, delayAfter=0)
        try:
            yield server, user_data, downloads
        finally:
            web.Web.CloseBrowser(userData=user_data, continueOnError=True)
            web.Web._BROWSER_INFO_KEY = "chrome"
            server.stop()
