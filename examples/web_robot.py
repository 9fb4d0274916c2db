"""A sample web robot: starts Chromium with the qvChrome extension, opens and
switches tabs, navigates, runs a script, reads the source, scrolls, takes a
screenshot and downloads a file, all from a small local site.

Run it on a virtual desktop from the repository root:
    scripts/desktop env PYTHONPATH=python /usr/bin/python3 examples/web_robot.py
"""
import functools
import http.server
import json
import os
import tempfile
import threading

import qvrpa.qvworker as qv

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "..", "tests", "web", "pages")


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=PAGES))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    site = "http://127.0.0.1:%d/" % server.server_address[1]
    work = tempfile.mkdtemp(prefix="web-robot-")
    # A fresh profile whose downloads land in the work folder.
    os.makedirs(os.path.join(work, "profile", "Default"))
    with open(os.path.join(work, "profile", "Default", "Preferences"), "w") as f:
        json.dump({"download": {"default_directory": work, "prompt_for_download": False}, "profile": {}}, f)
    Web = qv.Web
    Web.ChangeBrowser("chromium")
    Web.CreateBrowser(site + "a.html", userData=os.path.join(work, "profile"),
                      otherStartupParam=["--no-first-run", "--disable-component-update", "--disable-sync"])
    try:
        print("title:", Web.GetTitle(), "at", Web.GetURL())
        print("script says:", Web.RunJS("document.querySelectorAll('p').length + ' paragraphs'"))
        Web.CreateTab(site + "b.html")
        print("new tab:", Web.GetTitle())
        Web.SwitchTab("Page A")
        print("back on:", Web.GetTitle())
        Web.GoURL(site + "form.html")
        Web.SetValue("#name", value="qvworker")
        Web.SetSelect("#city", "广州")
        print("form:", Web.GetValue("#name"), Web.GetSelect("#city"))
        Web.GoBack()
        print("source starts:", Web.GetHTML()[:40].replace("\n", " "))
        print("scrolled to:", Web.SetScroll({"ScrollLeft": 0, "ScrollTop": 600}, waitTime=500))
        Web.ScreenShot(work, "page.png")
        print("screenshot:", os.path.join(work, "page.png"))
        print("downloaded:", Web.Download(site + "data.bin", "data.bin"))
    finally:
        Web.CloseBrowser(userData=os.path.join(work, "profile"))
        server.shutdown()


if __name__ == "__main__":
    main()
