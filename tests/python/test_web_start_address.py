"""The address that Web.CreateBrowser starts Chromium on: one that the browser
drops from its command line (its own pages, which it opens from its address
bar only) is one clear error naming it, never a start that seems done."""
import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "web"))
from web_fixtures import PAGES, QUIET, running_browser  # noqa: E402


@pytest.fixture(scope="module")
def browser(qv, tmp_path_factory):
    import qvrpa.qvworker._web as web
    with running_browser(web, str(tmp_path_factory.mktemp("browser")), "a.html") as (server, profile, downloads):
        yield web.Web, server, profile


@pytest.mark.parametrize("address, waitPage", [
    ("chrome://settings/downloads", True),
    ("chrome://settings/downloads", False),
    ("chrome://version", True),
])
def test_an_address_the_browser_drops_at_its_start_is_one_clear_error(browser, address, waitPage):
    W, server, profile = browser
    with pytest.raises(ValueError) as error:
        W.CreateBrowser(address, userData=profile, otherStartupParam=QUIET, waitPage=waitPage, delayAfter=0)
    shown = W.GetURL(delayBefore=0, delayAfter=0)
    assert shown != address and shown.startswith("chrome://new")
    assert str(error.value) == ('the browser did not open "%s": it shows "%s" instead, as it opens no chrome: '
                                'address given at its start (http, https and file addresses it does)'
                                % (address, shown))
    # The browser runs on with the link: an address of the web opens from there.
    assert W.GoURL(server.url + "b.html", delayBefore=0) is True
    assert W.GetTitle(delayBefore=0) == "Page B"


@pytest.mark.parametrize("address", ["file://" + os.path.join(PAGES, "a.html"), "HTTP://127.0.0.1:{port}/a.html",
                                     "127.0.0.1:{port}/a.html"])
def test_web_addresses_open_at_the_start_as_they_did(browser, address):
    W, server, profile = browser
    address = address.format(port=server.url.split(":")[2].rstrip("/"))
    assert W.CreateBrowser(address, userData=profile, otherStartupParam=QUIET, delayAfter=0) is None
    assert W.GetTitle(delayBefore=0) == "Page A"
