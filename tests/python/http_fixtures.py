"""A local HTTP and HTTPS server for the HTTP command tests: it answers with
what a test lays out per path and records every request it receives. The
HTTPS side uses a certificate authority that the tests make themselves."""
import datetime
import email
import email.policy
import http.server
import json
import os
import socket
import ssl
import threading
import time
import urllib.parse

import pytest


class Recorded:
    def __init__(self, handler, body):
        self.method = handler.command
        parts = urllib.parse.urlsplit(handler.path)
        self.path = parts.path
        self.query = parts.query
        self.headers = {name.lower(): value for name, value in handler.headers.items()}
        self.header_names = list(handler.headers.keys())
        self.body = body

    @property
    def cookies(self):
        pairs = [p.strip() for p in self.headers.get("cookie", "").split(";") if p.strip()]
        return dict(p.split("=", 1) for p in pairs)


def parts_of(request):
    """(field name, file name, content type, content) of each part of a
    recorded multipart request, in order."""
    message = email.message_from_bytes(b"Content-Type: " + request.headers["content-type"].encode() + b"\r\n\r\n" +
                                       request.body, policy=email.policy.HTTP)
    return [(part.get_param("name", header="content-disposition"), part.get_filename(),
             part.get_content_type() if part.get("content-type") else None, part.get_payload(decode=True))
            for part in message.iter_parts()]


class Answer:
    def __init__(self, status=200, body=b"", headers=None, delay=0.0):
        self.status = status
        self.body = body if isinstance(body, bytes) else body.encode("utf-8")
        self.headers = headers or {}
        self.delay = delay


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _serve(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        server = self.server
        with server.lock:
            server.requests.append(Recorded(self, body))
            path = urllib.parse.urlsplit(self.path).path
            queue = server.routes.get(path)
            if queue is None:
                answer = Answer(404, b"no route")
            elif len(queue) > 1:
                answer = queue.pop(0)
            else:
                answer = queue[0]
        if callable(answer):
            answer = answer(server.requests[-1])
        if answer.delay:
            time.sleep(answer.delay)
        try:
            self.send_response(answer.status)
            for name, value in answer.headers.items():
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(answer.body)))
            self.end_headers()
            self.wfile.write(answer.body)
        except OSError:
            pass

    do_GET = do_POST = _serve


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, context=None):
        super().__init__(("127.0.0.1", 0), _Handler)
        if context is not None:
            self.socket = context.wrap_socket(self.socket, server_side=True)
        self.lock = threading.Lock()
        self.requests = []
        self.routes = {}
        self.scheme = "https" if context else "http"

    def url(self, path="/", host=None):
        host = host or ("localhost" if self.scheme == "https" else "127.0.0.1")
        return "%s://%s:%d%s" % (self.scheme, host, self.server_address[1], path)

    def route(self, path, *answers):
        """Answers in turn; the last one stays for every later request."""
        with self.lock:
            self.routes[path] = list(answers)

    def echo(self, path="/echo"):
        """Answers with a JSON account of the request."""
        def account(request):
            return Answer(200, json.dumps({"method": request.method, "query": request.query,
                                           "headers": request.headers, "cookies": request.cookies,
                                           "body": request.body.decode("latin-1")}),
                          {"Content-Type": "application/json"})
        self.route(path, account)

    def clear(self):
        with self.lock:
            self.requests.clear()
            self.routes.clear()


def _start(context=None):
    server = _Server(context)
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
    thread.start()
    return server


class RawServer:
    """Answers each connection on 127.0.0.1 with the bytes laid out for the
    path asked, exactly as given, then closes it: for answers that no server
    library would write."""

    def __init__(self):
        self.socket = socket.create_server(("127.0.0.1", 0))
        self.routes = {}
        self.paths = []
        threading.Thread(target=self._serve, daemon=True).start()

    def url(self, path="/", host="127.0.0.1"):
        return "http://%s:%d%s" % (host, self.socket.getsockname()[1], path)

    def route(self, path, answer):
        self.routes[path] = answer

    def _serve(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            with connection:
                connection.settimeout(5)
                try:
                    self._answer(connection)
                except OSError:
                    pass

    def _answer(self, connection):
        data = b""
        while b"\r\n\r\n" not in data:
            more = connection.recv(65536)
            if not more:
                return
            data += more
        head, body = data.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        length = 0
        for line in lines[1:]:
            name, _, value = line.partition(":")
            if name.strip().lower() == "content-length":
                length = int(value)
        while len(body) < length:
            more = connection.recv(65536)
            if not more:
                break
            body += more
        path = urllib.parse.urlsplit(lines[0].split(" ")[1]).path
        self.paths.append(path)
        connection.sendall(self.routes.get(path, b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"))
        connection.shutdown(socket.SHUT_WR)

    def close(self):
        try:
            self.socket.shutdown(socket.SHUT_RDWR)  # wakes the waiting accept
        except OSError:
            pass
        self.socket.close()


@pytest.fixture
def raw_web(monkeypatch):
    """A raw server of its own for the test, reached without a proxy."""
    _no_proxies(monkeypatch)
    server = RawServer()
    yield server
    server.close()


def make_authority(folder):
    """A test certificate authority and a server certificate for localhost
    (not for 127.0.0.1, so that a wrong name can be tried); returns (ca file,
    certificate file, key file)."""
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    now = datetime.datetime.now(datetime.timezone.utc)

    def name(text):
        return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text)])

    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca = (x509.CertificateBuilder().subject_name(name("qvworker test authority")).issuer_name(name("qvworker test authority"))
          .public_key(ca_key.public_key()).serial_number(x509.random_serial_number())
          .not_valid_before(now - datetime.timedelta(days=1)).not_valid_after(now + datetime.timedelta(days=2))
          .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
          .add_extension(x509.KeyUsage(digital_signature=True, content_commitment=False, key_encipherment=False,
                                       data_encipherment=False, key_agreement=False, key_cert_sign=True,
                                       crl_sign=True, encipher_only=False, decipher_only=False), critical=True)
          .sign(ca_key, hashes.SHA256()))
    key = ec.generate_private_key(ec.SECP256R1())
    cert = (x509.CertificateBuilder().subject_name(name("localhost")).issuer_name(ca.subject)
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1)).not_valid_after(now + datetime.timedelta(days=2))
            .add_extension(x509.SubjectAlternativeName([x509.DNSName("localhost")]), critical=False)
            .sign(ca_key, hashes.SHA256()))
    paths = [os.path.join(folder, n) for n in ("ca.pem", "server.pem", "server.key")]
    with open(paths[0], "wb") as f:
        f.write(ca.public_bytes(serialization.Encoding.PEM))
    with open(paths[1], "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(paths[2], "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    return paths


def server_context(cert_file, key_file):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert_file, key_file)
    return context


@pytest.fixture(scope="session")
def authority(tmp_path_factory):
    return make_authority(str(tmp_path_factory.mktemp("authority")))


@pytest.fixture(scope="session")
def _plain_server():
    server = _start()
    yield server
    server.shutdown()


@pytest.fixture(scope="session")
def _tls_server(authority):
    server = _start(server_context(authority[1], authority[2]))
    yield server
    server.shutdown()


def _no_proxies(monkeypatch):
    for name in ("http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"):
        monkeypatch.delenv(name, raising=False)


@pytest.fixture
def web(_plain_server, qv, monkeypatch):
    """The plain HTTP server, emptied, with the shared cookies and headers
    of HTTP reset around the test, reached without a proxy."""
    _no_proxies(monkeypatch)
    _plain_server.clear()
    qv.HTTP.SetCookies()
    qv.HTTP.SetHeaders()
    yield _plain_server
    qv.HTTP.SetCookies()
    qv.HTTP.SetHeaders()


@pytest.fixture(scope="session")
def _second_plain_server():
    server = _start()
    yield server
    server.shutdown()


@pytest.fixture
def other_web(_second_plain_server, web):
    """A second plain HTTP server, emptied: another origin than `web` by its
    port, and by its host too when reached as localhost."""
    _second_plain_server.clear()
    return _second_plain_server


@pytest.fixture
def tls_web(_tls_server, authority, monkeypatch, qv):
    """The HTTPS server, trusted through REQUESTS_CA_BUNDLE."""
    _no_proxies(monkeypatch)
    _tls_server.clear()
    for name in ("REQUESTS_CA_BUNDLE", "CURL_CA_BUNDLE", "SSL_CERT_FILE"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("REQUESTS_CA_BUNDLE", authority[0])
    qv.HTTP.SetCookies()
    qv.HTTP.SetHeaders()
    yield _tls_server
