"""Mail.SendMail against local SMTP servers."""
import email
import email.policy
import socket

import pytest

from mail_fixtures import PASSWORD, USER, _servers, authority, smtp  # noqa: F401 (fixtures)


def send(qv, inbox, **kwargs):
    arguments = dict(user=USER, pwd=PASSWORD, sender="robot@example.com", title="报告 ready",
                     content="<p>你好</p>", to="boss@example.com", server="localhost", port=inbox.port,
                     ssl=True, timeout=5)
    arguments.update(kwargs)
    return qv.Mail.SendMail(**arguments)


def parsed(envelope):
    return email.message_from_bytes(envelope.content, policy=email.policy.default)


def test_html_mail_over_ssl(qv, smtp):
    inbox = smtp["ssl"]
    assert send(qv, inbox, to=["a@example.com", "b@example.com"], cc="c@example.com") is None
    envelope, = inbox.messages
    assert envelope.mail_from == "robot@example.com"
    assert envelope.rcpt_tos == ["a@example.com", "b@example.com", "c@example.com"]
    message = parsed(envelope)
    assert not message.is_multipart()
    assert message.get_content_type() == "text/html"
    assert message.get_content() == "<p>你好</p>"
    assert message["Subject"] == "报告 ready"
    for line in (b"From: robot@example.com\r\n", b"To: a@example.com,b@example.com\r\n", b"Cc: c@example.com\r\n"):
        assert line in envelope.content
    assert inbox.logins == [True]


def test_attachments_travel_with_their_base_names(qv, smtp, tmp_path):
    first = tmp_path / "report.pdf"
    first.write_bytes(bytes(range(256)) * 10)
    odd = tmp_path / 'a "quoted" 名字.txt'
    odd.write_bytes(b"second")
    send(qv, smtp["ssl"], attr=[str(first), str(odd)], cc=[])
    message = parsed(smtp["ssl"].messages[-1])
    assert message.get_content_type() == "multipart/mixed"
    html, *files = message.iter_parts()
    assert html.get_content_type() == "text/html" and html.get_content() == "<p>你好</p>"
    assert [(f.get_filename(), f.get_content_type(), f.get_payload(decode=True)) for f in files] == [
        ("report.pdf", "application/octet-stream", bytes(range(256)) * 10),
        ('a "quoted" 名字.txt', "application/octet-stream", b"second"),
    ]
    assert all(f.get_content_disposition() == "attachment" for f in files)
    assert message["Cc"] == ""


def test_plain_smtp_upgrades_with_starttls(qv, smtp):
    inbox = smtp["starttls"]
    send(qv, inbox, ssl=False, title="")
    assert len(inbox.messages) == 1 and inbox.logins == [True]
    assert parsed(inbox.messages[0])["Subject"] == ""


def test_the_login_never_travels_in_the_clear(qv, smtp):
    inbox = smtp["plain"]
    with pytest.raises(Exception, match="STARTTLS"):
        send(qv, inbox, ssl=False)
    assert inbox.logins == [] and inbox.messages == []


@pytest.mark.parametrize("variable", ["REQUESTS_CA_BUNDLE", "CURL_CA_BUNDLE"])
def test_the_other_variables_name_the_authority_too(qv, smtp, authority, monkeypatch, variable):
    monkeypatch.delenv("SSL_CERT_FILE")
    monkeypatch.setenv(variable, authority[0])
    send(qv, smtp["ssl"])
    assert len(smtp["ssl"].messages) == 1


def test_an_unknown_authority_is_refused(qv, smtp, monkeypatch):
    monkeypatch.delenv("SSL_CERT_FILE")
    with pytest.raises(Exception):
        send(qv, smtp["ssl"])
    assert smtp["ssl"].logins == []


def test_a_wrong_password(qv, smtp):
    inbox = smtp["ssl"]
    with pytest.raises(Exception) as error:
        send(qv, inbox, pwd="wrong")
    assert "Login denied" in str(error.value) and "wrong" not in str(error.value)
    assert send(qv, inbox, pwd="wrong", continueOnError=True) is None
    assert inbox.messages == []


@pytest.mark.parametrize("kwargs", [
    {"title": "hello\r\nBcc: spy@example.com"},
    {"to": ["a@example.com", "b@example.com\nBcc: spy@example.com"]},
    {"cc": "c@example.com\r\nX: 1"},
    {"sender": "robot@example.com\nBcc: spy@example.com"},
])
def test_line_breaks_in_header_fields_are_refused(qv, smtp, kwargs):
    with pytest.raises(ValueError):
        send(qv, smtp["ssl"], **kwargs)
    assert send(qv, smtp["ssl"], continueOnError=True, **kwargs) is None
    assert smtp["ssl"].messages == [] and smtp["ssl"].logins == []


def test_a_mail_without_recipients_fails_before_anything_is_sent(qv, smtp, capfd):
    with pytest.raises(Exception, match="names no recipient"):
        send(qv, smtp["ssl"], to=[])
    assert send(qv, smtp["ssl"], to=[], cc=[], continueOnError=True) is None
    assert smtp["ssl"].messages == [] and smtp["ssl"].logins == []
    assert capfd.readouterr().out == ""


def test_a_missing_attachment_fails_before_anything_is_sent(qv, smtp, tmp_path):
    with pytest.raises(FileNotFoundError):
        send(qv, smtp["ssl"], attr=str(tmp_path / "missing.pdf"))
    with pytest.raises(FileNotFoundError):
        send(qv, smtp["ssl"], attr="")
    assert smtp["ssl"].messages == [] and smtp["ssl"].logins == []


def test_a_silent_server_times_out_and_zero_means_no_limit(qv, smtp):
    with socket.socket() as silent:
        silent.bind(("127.0.0.1", 0))
        silent.listen(1)
        with pytest.raises(Exception, match="timed out"):
            send(qv, smtp["ssl"], server="127.0.0.1", port=silent.getsockname()[1], timeout=1)
    send(qv, smtp["ssl"], timeout=0)
    send(qv, smtp["ssl"], timeout=-5)
    assert len(smtp["ssl"].messages) == 2


@pytest.mark.parametrize("kwargs, text", [
    ({"user": 5}, "5 type should be str"),
    ({"pwd": None}, "****** type should be str"),
    ({"pwd": b"hunter2"}, "****** type should be str"),
    ({"content": b"x"}, "b'x' type should be str"),
    ({"to": None}, "None type should be str or list"),
    ({"cc": ("a",)}, "('a',) type should be str or list"),
    ({"attr": 1}, "1 type should be str or list"),
    ({"port": "465"}, "465 type should be int"),
    ({"ssl": 1}, "1 type should be bool"),
    ({"timeout": 2.5}, "2.5 type should be int"),
])
def test_argument_checks(qv, smtp, kwargs, text):
    with pytest.raises(TypeError) as error:
        send(qv, smtp["ssl"], **kwargs)
    assert str(error.value) == text
    assert send(qv, smtp["ssl"], continueOnError=True, **kwargs) is None
    assert smtp["ssl"].logins == []


def test_continue_on_error_is_read_for_its_truth(qv, smtp):
    assert send(qv, smtp["ssl"], user=1, continueOnError=1) is None
    with pytest.raises(TypeError, match="^0 type should be bool$"):
        send(qv, smtp["ssl"], continueOnError=0)


@pytest.mark.parametrize("server, port", [("bad/host", 465), ("", 465), ("localhost", 0), ("localhost", 70000)])
def test_bad_servers(qv, smtp, server, port):
    with pytest.raises(ValueError):
        send(qv, smtp["ssl"], server=server, port=port)


@pytest.mark.parametrize("server", ["user:S3cr3t@localhost", "smtp://user:pa/S3cr3t@localhost"])
def test_a_login_in_the_server_name_is_not_shown(qv, smtp, server):
    with pytest.raises(ValueError) as error:
        send(qv, smtp["ssl"], server=server)
    assert "S3cr3t" not in str(error.value) and ":******@localhost" in str(error.value), error.value
