"""Time commands; the network time from a local HTTPS server whose certificate
authority the test makes itself."""
import datetime
import http.server
import os
import socket
import ssl
import subprocess
import sys
import threading
import time

import pytest


@pytest.mark.parametrize("args, kwargs, expected", [
    ((350,), {}, "5分50秒"),
    ((350,), {"showAll": True}, "0天0小时5分50秒"),
    ((90061,), {}, "1天1小时1分1秒"),
    ((90061,), {"sep": " "}, "1天 1小时 1分 1秒"),
    ((90061,), {"dUnit": ""}, "25小时1分1秒"),
    ((90061,), {"dUnit": "", "hUnit": ""}, "1501分1秒"),
    ((3600,), {}, "1小时"),
    ((0,), {}, ""),
    ((-5,), {}, ""),
    ((59,), {"sUnit": ""}, ""),
    ((86400,), {"dUnit": "", "hUnit": "", "mUnit": "", "sUnit": ""}, ""),
    ((True,), {"sUnit": "s"}, "1s"),
    ((3661,), {"hUnit": "h", "mUnit": "m", "sUnit": "s", "showAll": True, "sep": ":"}, "0天:1h:1m:1s"),
])
def test_sec_format(qv, args, kwargs, expected):
    assert qv.Time.SecFormat(*args, **kwargs) == expected


def test_sec_format_bad_input(qv):
    cases = [((1.5,), {}, "1.5 type should be int"), ((1,), {"dUnit": None}, "None type should be str"),
             ((1,), {"sUnit": 1}, "1 type should be str"), ((1,), {"showAll": 1}, "1 type should be bool"),
             ((1,), {"sep": b" "}, "b' ' type should be str")]
    for args, kwargs, text in cases:
        with pytest.raises(TypeError) as caught:
            qv.Time.SecFormat(*args, **kwargs)
        assert str(caught.value) == text


def local(*fields):
    return int(time.mktime(datetime.datetime(*fields).timetuple()))


@pytest.mark.parametrize("text, fields", [
    ("2023-01-01 12:00:00", (2023, 1, 1, 12)),
    ("2023-01-01 12:00:00.750", (2023, 1, 1, 12)),
    ("2023-01-01", (2023, 1, 1)),
    ("2023/01/02 03:04", (2023, 1, 2, 3, 4)),
    ("20230102030405", (2023, 1, 2, 3, 4, 5)),
    ("2023年01月01日 12时", (2023, 1, 1, 12)),
    ("2023年1月2日", (2023, 1, 2)),
    ("2023.01.02 03:04:05", (2023, 1, 2, 3, 4, 5)),
    ("03/04/2024", (2024, 3, 4)),
    ("2024-03-04 01:02:03 PM", (2024, 3, 4, 13, 2, 3)),
    ("2024-03-04T05:06", (2024, 3, 4, 5, 6)),
    ("04-Mar-2024 01:02:03", (2024, 3, 4, 1, 2, 3)),
    ("Jan 01, 2023 12:00:00", (2023, 1, 1, 12)),
    ("January 01, 2023 12:00:00", (2023, 1, 1, 12)),
])
def test_str_to_timestamp(qv, text, fields):
    assert qv.Time.StrToTimestamp(text) == local(*fields)


def test_str_to_timestamp_failures(qv):
    with pytest.raises(ValueError) as caught:
        qv.Time.StrToTimestamp("01.2023")
    assert str(caught.value) == "无法解析日期字符串: 01.2023"
    with pytest.raises(TypeError):
        qv.Time.StrToTimestamp(20230101)


def test_timestamp_format_and_local_clock(qv):
    assert qv.Time.TimestampFormat(local(2024, 3, 5, 8, 9, 10)) == "2024-03-05 08:09:10"
    assert qv.Time.TimestampFormat(local(2024, 3, 5, 8, 9, 10) + 0.9, "%H:%M:%S") == "08:09:10"
    assert qv.Time.TimestampFormat(formatStr="%Y") == time.strftime("%Y")
    before = int(time.time())
    assert before <= qv.Time.Timestamp() <= int(time.time())
    assert before <= qv.Time.Timestamp(networkTime=False) <= int(time.time())


def test_power_on_seconds_follow_the_uptime(qv):
    def uptime():
        with open("/proc/uptime") as read:
            return float(read.read().split()[0])
    # Read between two looks at the uptime, however long the reads take; the boot's time is kept in whole seconds.
    before = uptime()
    seconds = qv.Time.PowerOnSec()
    assert before - 2 <= seconds <= uptime() + 2


@pytest.fixture(scope="module")
def authority(tmp_path_factory):
    """A certificate authority and a certificate for 127.0.0.1 signed by it."""
    folder = tmp_path_factory.mktemp("ca")

    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=qv test ca",
            "-keyout", "ca.key", "-out", "ca.pem")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", "server.key",
            "-out", "server.csr")
    (folder / "ext.cnf").write_text("subjectAltName=IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-days", "2", "-extfile", "ext.cnf", "-out", "server.pem")
    return folder


class DateServer:
    """An HTTPS server on 127.0.0.1 answering every GET with (status, Date)."""

    def __init__(self, authority, status, date):
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.requests += 1
                self.send_response_only(status)
                if date is not None:
                    self.send_header("Date", date)
                self.send_header("Content-Length", "2")
                self.end_headers()
                self.wfile.write(b"ok")

            def log_message(self, *args):
                pass

        self.requests = 0
        self.server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(str(authority / "server.pem"), str(authority / "server.key"))
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.url = "https://127.0.0.1:%d/" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture
def probe():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    yield listener.getsockname()[1]
    listener.close()


@pytest.fixture
def sources(qv, monkeypatch, authority, probe):
    other = sys.modules["qvrpa.qvworker._other"]
    settings = dict(other.NETWORK_TIME, probeHost="127.0.0.1", probePort=probe, caFile=str(authority / "ca.pem"))
    monkeypatch.setattr(other, "NETWORK_TIME", settings)
    servers = []

    def serve(status, date):
        server = DateServer(authority, status, date)
        servers.append(server)
        return server
    yield settings, serve
    for server in servers:
        server.close()


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


DATE = "Tue, 05 Mar 2024 06:07:09 GMT"
DATE_EPOCH = int(datetime.datetime(2024, 3, 5, 6, 7, 9, tzinfo=datetime.timezone.utc).timestamp())


def test_network_time_reads_the_date_header_as_utc(qv, sources):
    settings, serve = sources
    refusing, telling = serve(500, DATE), serve(200, DATE)
    settings["servers"] = [refusing.url, telling.url]
    for flag in (True, None, 0, ""):
        assert qv.Time.Timestamp(flag) == DATE_EPOCH
    assert refusing.requests == 4 and telling.requests == 4


def test_network_time_falls_back_to_the_local_clock(qv, sources):
    settings, serve = sources
    settings["servers"] = [serve(404, DATE).url, serve(200, None).url]
    before = int(time.time())
    assert before <= qv.Time.Timestamp(True) <= int(time.time())
    settings["servers"] = [serve(200, DATE).url]
    settings["probePort"] = closed_port()
    assert before <= qv.Time.Timestamp(True) <= int(time.time())


def test_network_time_errors_leave_the_command(qv, sources):
    settings, serve = sources
    settings["servers"] = [serve(200, "yesterday").url]
    with pytest.raises(ValueError, match="yesterday"):
        qv.Time.Timestamp(True)
    # An authority the system does not know: the certificate check fails.
    settings["servers"] = [serve(200, DATE).url]
    settings["caFile"] = None
    with pytest.raises(Exception, match="127.0.0.1"):
        qv.Time.Timestamp(True)
    settings["caFile"] = os.devnull
    with pytest.raises(Exception):
        qv.Time.Timestamp(True)
