"""The answer of an HTTP request as the HTTP commands read it, and the
attempt loop's failures in the commands' own words.

The engine runs the attempts; this module only shapes what it hands back:
the answer of each attempt (decoded, or parsed as JSON, inside the attempt so
that a failure there is retried) and the last attempt's failure."""
import json

from ._pb import _engine


class _HeaderMap(dict):
    """Header names compare without regard to case; a repeated header's
    values are joined with ", "."""

    def __init__(self, pairs):
        super().__init__()
        self._names = {}
        for name, value in pairs:
            key = name.lower()
            if key in self._names:
                dict.__setitem__(self, self._names[key], dict.__getitem__(self, self._names[key]) + ", " + value)
            else:
                self._names[key] = name
                dict.__setitem__(self, name, value)

    def __getitem__(self, name):
        return dict.__getitem__(self, self._names[str(name).lower()])

    def __contains__(self, name):
        return str(name).lower() in self._names

    def get(self, name, default=None):
        return self[name] if name in self else default


class Answer:
    """One answer: status, reason, final address, headers, body bytes, and
    the text and JSON value read with `encoding`."""

    def __init__(self, status, reason, url, headers, content):
        self.status_code = status
        self.reason = reason
        self.url = url
        self.headers = _HeaderMap(headers)
        self.content = content
        self.encoding = None

    @property
    def apparent_encoding(self):
        import charset_normalizer
        return charset_normalizer.detect(self.content)["encoding"]

    @property
    def text(self):
        if not self.content:
            return ""
        encoding = self.encoding or self.apparent_encoding or "utf-8"
        try:
            return str(self.content, encoding, errors="replace")
        except (LookupError, TypeError):
            # A charset that the host does not know: read the bytes as UTF-8.
            return str(self.content, errors="replace")

    def json(self):
        return json.loads(self.text)


def _finisher(return_json, determine_encoding):
    def finish(status, reason, url, headers, content):
        answer = Answer(status, reason, url, headers, content)
        answer.encoding = determine_encoding(answer)
        return (answer.json() if return_json else answer.text),
    return finish


def _in_command_words(command, call, *args):
    try:
        return call(*args)
    except _engine.net.Timeout as error:
        raise Exception(command + "请求超时: " + str(error)) from error
    except _engine.net.HTTPError as error:
        raise Exception(command + " HTTP错误: " + str(error)) from error
    except _engine.net.RequestException as error:
        raise Exception(command + "请求异常: " + str(error)) from error
    except _engine.net.AttemptError as error:
        raise Exception(command + "未知异常: " + str(error))


def json_body(value):
    """`value` as JSON text, made at each attempt: a value with no JSON form
    fails its attempts as a request failure."""
    def make():
        try:
            return json.dumps(value, allow_nan=False).encode("utf-8")
        except (TypeError, ValueError) as error:
            raise _engine.net.RequestException(str(error)) from error
    return make


# The engine counts attempts in a C int; more retries than that never end anyway.
def _retries(count):
    return max(-1, min(int(count), 2 ** 31 - 2))


def exchange(command, method, url, query, body, body_type, files, timeout, max_retries, backoff, raise_for_status,
             return_json, shared, determine_encoding):
    """The result of the first attempt that succeeds; "" when none runs."""
    kept = _in_command_words(command, _engine.net.http_exchange, method, url, query, body, body_type, files, timeout,
                             _retries(max_retries), float(backoff), raise_for_status, shared,
                             _finisher(return_json, determine_encoding),
                             (json.JSONDecodeError, _engine.net.RequestException))
    return "" if kept is None else kept[0]


def download(command, url, file, query, timeout, max_retries, backoff, shared):
    """True when the body was stored in `file`."""
    return _in_command_words(command, _engine.net.http_download, url, file, query, timeout, _retries(max_retries),
                             float(backoff), shared)
