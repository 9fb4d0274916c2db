"""Local SMTP servers for the mail tests: SMTP over SSL, plain SMTP that
demands STARTTLS, and plain SMTP that offers no encryption at all; each asks
for a login and records what it receives."""
import socket
import ssl

import pytest

from http_fixtures import authority  # noqa: F401 (fixture)

USER, PASSWORD = "robot", "pa55 word"


class Inbox:
    def __init__(self):
        self.messages = []
        self.logins = []

    async def handle_DATA(self, server, session, envelope):
        self.messages.append(envelope)
        return "250 OK"

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        from aiosmtpd.smtp import AuthResult, LoginPassword
        ok = isinstance(auth_data, LoginPassword) and (auth_data.login, auth_data.password) == (
            USER.encode(), PASSWORD.encode())
        self.logins.append(ok)
        return AuthResult(success=ok, handled=False)


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _context(authority_files):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(authority_files[1], authority_files[2])
    return context


def _serve(kind, authority_files):
    from aiosmtpd.controller import Controller
    inbox = Inbox()
    options = {"authenticator": inbox.authenticate}
    if kind == "ssl":
        options.update(ssl_context=_context(authority_files), auth_require_tls=False)
    elif kind == "starttls":
        options.update(tls_context=_context(authority_files), require_starttls=True, auth_require_tls=True)
    else:
        options.update(auth_require_tls=False)
    controller = Controller(inbox, hostname="127.0.0.1", port=_free_port(), **options)
    controller.start()
    inbox.port = controller.port
    inbox.controller = controller
    return inbox


@pytest.fixture(scope="session")
def _servers(authority):
    servers = {kind: _serve(kind, authority) for kind in ("ssl", "starttls", "plain")}
    yield servers
    for inbox in servers.values():
        inbox.controller.stop()


@pytest.fixture
def smtp(_servers, authority, monkeypatch):
    """The three servers by kind, emptied, with the test authority trusted."""
    for name in ("REQUESTS_CA_BUNDLE", "CURL_CA_BUNDLE", "SSL_CERT_FILE"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("SSL_CERT_FILE", authority[0])
    for inbox in _servers.values():
        inbox.messages.clear()
        inbox.logins.clear()
    return _servers
