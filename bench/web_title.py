#!/usr/bin/python3
"""How long 200 title reads of one page take through Web.GetTitle (our
extension, native host and ZeroMQ channel) against Selenium's driver.title
(chromedriver) on the same page in the same run. Prints both and the ratio.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/web_title.py
"""
import functools
import http.server
import os
import shutil
import sys
import tempfile
import threading

from timing import report, timed

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "python"))
CALLS = 200
SWITCHES = ["--no-first-run", "--disable-component-update", "--disable-sync", "--disable-gpu",
            "--disable-background-networking"]


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/page.html" % server.server_address[1]


def ours(url, work):
    from qvrpa.qvworker import Web
    Web.ChangeBrowser("chromium")
    profile = os.path.join(work, "ours")
    Web.CreateBrowser(url, userData=profile, otherStartupParam=SWITCHES, delayAfter=0)
    try:
        assert Web.GetTitle(delayBefore=0, delayAfter=0) == "Bench page"
        return timed(lambda: [Web.GetTitle(delayBefore=0, delayAfter=0) for _ in range(CALLS)])[0]
    finally:
        Web.CloseBrowser(userData=profile, delayBefore=0, delayAfter=0)


def selenium(url, work):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/lib/chromium/chromium"
    for switch in SWITCHES + ["--no-sandbox", "--user-data-dir=" + os.path.join(work, "selenium")]:
        options.add_argument(switch)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.get(url)
        assert driver.title == "Bench page"
        return timed(lambda: [driver.title for _ in range(CALLS)])[0]
    finally:
        driver.quit()


def main():
    work = tempfile.mkdtemp(prefix="web-bench-")
    try:
        with open(os.path.join(work, "page.html"), "w") as f:
            f.write("<!DOCTYPE html><title>Bench page</title><p>bench</p>")
        server, url = serve(work)
        ours_s = ours(url, work)
        peer_s = selenium(url, work)
        server.shutdown()
        report("%d title reads" % CALLS, ("Web.GetTitle", ours_s), ("Selenium driver.title", peer_s), count=CALLS)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
