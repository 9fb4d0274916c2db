"""The address that Web.CreateBrowser starts Chromium on: one that the browser
drops from its command line (its own pages, which it opens from its address
bar only) is one clear error naming it, never a start that seems done; a host
and its port open as the address bar opens them, and one that the browser
shows escaped is the one it opened."""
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
    # Schemes with digits after their ":", which are no host and port.
    ("tel:123456", True),
    ("javascript:1", True),
])
def test_an_address_the_browser_drops_at_its_start_is_one_clear_error(browser, address, waitPage):
    W, server, profile = browser
    with pytest.raises(ValueError) as error:
        W.CreateBrowser(address, userData=profile, otherStartupParam=QUIET, waitPage=waitPage, delayAfter=0)
    shown = W.GetURL(delayBefore=0, delayAfter=0)
    assert shown != address and shown.startswith("chrome://new")
    assert str(error.value) == ('the browser did not open "%s": it shows "%s" instead, as it opens no %s: '
                                'address given at its start (http, https and file addresses it does)'
                                % (address, shown, address.split(":")[0]))
    # The browser runs on with the link: an address of the web opens from there.
    assert W.GoURL(server.url + "b.html", delayBefore=0) is True
    assert W.GetTitle(delayBefore=0) == "Page B"


@pytest.mark.parametrize("address", ["file://" + os.path.join(PAGES, "a.html"), "HTTP://127.0.0.1:{port}/a.html",
                                     "127.0.0.1:{port}/a.html",
                                     # A host and its port, which the browser's command line takes for a scheme.
                                     "localhost:{port}/a.html"])
def test_web_addresses_and_a_host_with_its_port_open_at_the_start(browser, address):
    W, server, profile = browser
    address = address.format(port=server.url.split(":")[2].rstrip("/"))
    assert W.CreateBrowser(address, userData=profile, otherStartupParam=QUIET, delayAfter=0) is None
    assert W.GetTitle(delayBefore=0) == "Page A"


def test_an_address_the_browser_escapes_opens_and_the_link_cannot_go_into_it(browser):
    W, server, profile = browser
    # The browser shows it as "data:text/html;charset=utf-8,<title>Gr%C3%BC%C3%9Fe %C3%BC</title>x".
    address = "data:text/html;charset=utf-8,<title>Grüße ü</title>x"
    with pytest.raises(Exception, match='^Cannot access contents of url "data:text/html;charset=utf-8,<title>Gr') \
            as error:
        W.CreateBrowser(address, userData=profile, otherStartupParam=QUIET, delayAfter=0)
    assert type(error.value) is Exception
    assert W.GetTitle(delayBefore=0) == "Grüße ü"
