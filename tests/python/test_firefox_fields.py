"""Text into the fields of a form in Firefox (Gecko), checked by what the
form sends to a local server. Gecko answers yes to AT-SPI's new text and
insertions in a page's field and changes nothing, and gives the first focus
request into a page that does not hold the focus to the page itself."""
import os
import shutil
import subprocess
import urllib.parse
import uuid

import pytest

from http_fixtures import Answer, _start
from qvrpa import uiautomation as uia
from uia_helpers import wait_until

QUICK = {"delayBefore": 0, "delayAfter": 0}

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>%s</title></head><body>
<form action="/sent" method="post">
<input name="who" aria-label="who">
<textarea name="notes" aria-label="notes"></textarea>
<input type="password" name="secret" aria-label="secret">
<input name="shy" aria-label="shy" onfocus="if (!this.dataset.once) { this.dataset.once = 1; this.blur(); }">
<input name="restless" aria-label="restless" onfocus="this.blur()">
<button>Send</button>
</form></body></html>
"""

# A profile that starts without questions, offers to keep no form entry or
# password and reaches 127.0.0.1 directly.
PREFERENCES = """user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("network.proxy.type", 0);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("signon.rememberSignons", false);
user_pref("browser.formfill.enable", false);
"""


class FormPage:
    """Firefox on a throwaway profile and home, showing the form; each page
    the server sends has a title of its own, so a test waits for the page
    that a sending brought."""

    def __init__(self, folder):
        self.server = _start()
        self.title = "form " + uuid.uuid4().hex[:8]
        self.pages = 0
        self.server.route("/", self._page)
        self.server.route("/sent", self._page)
        profile = os.path.join(folder, "profile")
        os.makedirs(profile)
        with open(os.path.join(profile, "user.js"), "w") as f:
            f.write(PREFERENCES)
        env = dict(os.environ, HOME=folder, MOZ_CRASHREPORTER_DISABLE="1", XDG_CONFIG_HOME=folder + "/config",
                   XDG_CACHE_HOME=folder + "/cache", XDG_DATA_HOME=folder + "/data")
        # Firefox joins the accessibility registry only once it runs.
        uia.GetRootControl().GetChildren()
        self.process = subprocess.Popen([shutil.which("firefox-esr"), "-profile", profile, "-no-remote",
                                         self.server.url("/")], env=env, start_new_session=True,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.await_page(120)

    def _page(self, request):
        self.pages += 1
        return Answer(200, PAGE % ("%s #%d" % (self.title, self.pages)), {"Content-Type": "text/html; charset=utf-8"})

    @property
    def window(self):
        # Looked for afresh each time: a search below a window keeps the
        # window it found first, which may be the bare one of a browser that
        # has not yet exported its tree.
        return uia.WindowControl(searchDepth=1, SubName=self.title)

    def await_page(self, timeout=30):
        def shown():
            try:
                return self.field("who").Exists(0)
            except TimeoutError:  # a browser that is starting may keep its answers back for a while
                return False
        assert wait_until(shown, timeout), "the page is not on the accessibility bus"

    def field(self, name):
        return self.document().EditControl(Name=name)

    def document(self):
        return self.window.DocumentControl(Name="%s #%d" % (self.title, self.pages))

    def send(self):
        """Sends the form and gives what the server received; the next page is up when it returns."""
        self.server.clear()
        self.server.route("/sent", self._page)
        send = self.document().ButtonControl(Name="Send")
        # Under load Gecko has been seen to list no action for a moment.
        assert wait_until(lambda: send.GetInvokePattern() is not None, 10), "the Send button has no action"
        send.GetInvokePattern().Invoke()
        assert wait_until(lambda: self.server.requests, 30), "the form was not sent"
        request = self.server.requests[0]
        self.await_page()
        return {name: values[0] for name, values in
                urllib.parse.parse_qs(request.body.decode("utf-8"), keep_blank_values=True).items()}

    def close(self):
        try:
            os.killpg(self.process.pid, 15)
        except ProcessLookupError:
            pass
        self.process.wait()
        self.server.shutdown()


@pytest.fixture(scope="module")
def form_page(tmp_path_factory):
    page = FormPage(str(tmp_path_factory.mktemp("firefox")))
    yield page
    page.close()


# "shy" turns the first focus request away, as Gecko does with the first
# request into a page that has not held the focus yet.
TEXTS = {"who": "Zoë 文字", "notes": "one\ntwo", "secret": "s3cret!", "shy": "later"}


def test_message_mode_typing_lands_where_the_first_focus_request_was_turned_away(qv, form_page):
    texts = dict(TEXTS, notes="two words")
    for name, text in texts.items():
        qv.WinKeyboard.InputText(form_page.field(name), text, simulateType="message", **QUICK)
    assert form_page.send() == dict(texts, restless="")


def test_set_value_writes_the_text_of_every_field(qv, form_page):
    for name, text in TEXTS.items():
        qv.WinElement.SetValue(form_page.field(name), text, **QUICK)
    assert form_page.send() == dict(TEXTS, notes="one\r\ntwo", restless="")


KEPT = r'the element kept its text \(.*\): EditControl "restless"'


@pytest.mark.parametrize("change, kind, text", [
    (lambda qv, field: qv.WinElement.SetValue(field, "lost", **QUICK), "KeptTextError", KEPT),
    (lambda qv, field: qv.WinKeyboard.InputText(field, "lost", simulateType="message", **QUICK),
     "KeptTextError", KEPT),
    # A check that was asked for tells it in its own words.
    (lambda qv, field: qv.WinElement.SetValue(field, "lost", checkResultMethod="value", **QUICK),
     "Exception", r"failed to set value, current value is <>, it should be <lost>$"),
    (lambda qv, field: qv.WinKeyboard.InputText(field, "lost", simulateType="message", validate=True, **QUICK),
     "ValueError", r"validate error,input text\[\],right text\[lost\]$"),
], ids=["SetValue", "InputText", "SetValue checked", "InputText validated"])
def test_a_field_that_takes_no_text_raises_naming_it(qv, form_page, change, kind, text):
    with pytest.raises(Exception, match="^" + text) as raised:
        change(qv, form_page.field("restless"))
    # A field that took no text is no element of the wrong kind.
    assert type(raised.value).__name__ == kind and not isinstance(raised.value, TypeError)
