#!/usr/bin/python3
"""How long filling a 20-field form and submitting it takes through
Web.InputText and Web.Click (our extension and native host, real keyboard
and mouse input) against Selenium (chromedriver's send_keys and click) on
the same page in the same run. Each side checks what the page received.
Prints both and the ratio.

    scripts/desktop env PYTHONPATH=python /usr/bin/python3 bench/web_form.py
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
FIELDS = 20
ROUNDS = 3
SWITCHES = ["--no-first-run", "--disable-component-update", "--disable-sync", "--disable-gpu",
            "--disable-background-networking", "--window-size=1200,900"]
VALUES = ["value %02d" % (i + 1) for i in range(FIELDS)]
PAGE = ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>Form bench</title></head><body>"
        "<form id='form' onsubmit='window.sent = Array.from(this.elements).filter(e => e.tagName === \"INPUT\")"
        ".map(e => e.value); return false'>"
        + "".join("<p><input id='f%d'></p>" % (i + 1) for i in range(FIELDS))
        + "<button id='go'>send</button></form></body></html>")


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/form.html" % server.server_address[1]


def ours(url, work):
    from qvrpa.qvworker import Web
    quick = {"delayBefore": 0, "delayAfter": 0}
    Web.ChangeBrowser("chromium")
    profile = os.path.join(work, "ours")
    Web.CreateBrowser(url, userData=profile, otherStartupParam=SWITCHES, delayAfter=0)
    try:
        def load():
            Web.GoURL(url, **quick)
            Web.WaitElement("#go", **quick)

        def fill():
            for i, value in enumerate(VALUES):
                Web.InputText("#f%d" % (i + 1), content=value, inputInterval=10, **quick)
            Web.Click("#go", **quick)

        def received(_):
            assert Web.RunJS("window.sent", **quick) == VALUES

        return timed(fill, ROUNDS, before=load, check=received)[0]
    finally:
        Web.CloseBrowser(userData=profile, delayBefore=0, delayAfter=0)


def selenium(url, work):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/lib/chromium/chromium"
    for switch in SWITCHES + ["--no-sandbox", "--user-data-dir=" + os.path.join(work, "selenium")]:
        options.add_argument(switch)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        def fill():
            for i, value in enumerate(VALUES):
                field = driver.find_element(By.CSS_SELECTOR, "#f%d" % (i + 1))
                field.clear()
                field.send_keys(value)
            driver.find_element(By.CSS_SELECTOR, "#go").click()

        def received(_):
            assert driver.execute_script("return window.sent") == VALUES

        return timed(fill, ROUNDS, before=lambda: driver.get(url), check=received)[0]
    finally:
        driver.quit()


def main():
    work = tempfile.mkdtemp(prefix="web-bench-")
    try:
        with open(os.path.join(work, "form.html"), "w") as f:
            f.write(PAGE)
        server, url = serve(work)
        ours_s = ours(url, work)
        peer_s = selenium(url, work)
        server.shutdown()
        report("fill %d fields and submit, best of %d" % (FIELDS, ROUNDS), ("Web.InputText + Web.Click", ours_s),
               ("Selenium", peer_s))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
