#!/usr/bin/env python3
"""Opens a report in headless Chromium (through chromedriver) and tells how long it took to draw every chart.

Usage: report_open.py REPORT.html [SCREENSHOT.png]
Prints the milliseconds from the start of the navigation to the DOM being ready and to the end of the
drawing script (every chart drawn), the wall time of the navigation, the charts and points drawn, and any
console error; exits 1 on a console error. The browser and driver it starts are stopped by their PIDs.
"""

import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def request(port, method, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), method=method, data=data,
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=120) as answer:
        return json.loads(answer.read())["value"]


def wait_listening(port):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.05)
    raise SystemExit("report_open: nothing listens on port %d" % port)


def main():
    report = os.path.abspath(sys.argv[1])
    profile = tempfile.mkdtemp(prefix="report-open-")
    browser_port, driver_port = free_port(), free_port()
    browser = subprocess.Popen(["/usr/bin/chromium", "--headless=new", "--no-sandbox", "--disable-gpu",
                                "--window-size=1280,2000", "--remote-debugging-port=%d" % browser_port,
                                "--user-data-dir=" + profile, "about:blank"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    driver = subprocess.Popen(["/usr/bin/chromedriver", "--port=%d" % driver_port],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_listening(browser_port)
        wait_listening(driver_port)
        session = request(driver_port, "POST", "/session", {"capabilities": {"alwaysMatch": {
            "browserName": "chrome", "goog:loggingPrefs": {"browser": "ALL"},
            "goog:chromeOptions": {"debuggerAddress": "127.0.0.1:%d" % browser_port}}}})["sessionId"]
        base = "/session/" + session

        def script(text):
            return request(driver_port, "POST", base + "/execute/sync", {"script": text, "args": []})

        started = time.monotonic()
        request(driver_port, "POST", base + "/url", {"url": "file://" + report})
        while script("return document.body && document.body.getAttribute('data-drawn')") != "true":
            if time.monotonic() - started > 60:
                raise SystemExit("report_open: the charts were not drawn within 60 s")
            time.sleep(0.02)
        wall = (time.monotonic() - started) * 1000
        timing = script("var t = performance.getEntriesByType('navigation')[0];"
                        "return [t.domContentLoadedEventEnd, t.loadEventEnd];")
        charts, points = script("var c = document.querySelectorAll('[data-drawn-points]'), n = 0;"
                                "c.forEach(function (e) { n += +e.getAttribute('data-drawn-points'); });"
                                "return [c.length, n];")
        errors = [e for e in request(driver_port, "POST", base + "/se/log", {"type": "browser"})
                  if e["level"] == "SEVERE"]
        print("report_open: %s (%d bytes): DOM ready %.0f ms, load (every chart drawn) %.0f ms, navigation "
              "wall time %.0f ms; %d charts, %d points" % (report, os.path.getsize(report), timing[0],
                                                          timing[1], wall, charts, points))
        for e in errors:
            print("report_open: console error: %s" % e["message"])
        if len(sys.argv) > 2:
            with open(sys.argv[2], "wb") as f:
                f.write(base64.b64decode(request(driver_port, "GET", base + "/screenshot")))
        return 1 if errors else 0
    finally:
        for process in (driver, browser):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
