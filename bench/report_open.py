#!/usr/bin/env python3
"""Opens a report in headless Chromium (through chromedriver) and tells how long it took to draw every chart.

Usage: report_open.py REPORT.html [SCREENSHOT.png] [--all]
Prints the milliseconds from the start of the navigation until the charts near the first view are drawn
(the page's data-drawn), then the time from a jump to the last session until its charts are drawn (charts
are drawn as they come near the view), with --all the time to scroll through the whole page until every
chart has been drawn, the charts and points drawn, and any console error; exits 1 on a console error. The browser and driver it starts are stopped by their PIDs.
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
    args = [a for a in sys.argv[1:] if a != "--all"]
    every_chart = "--all" in sys.argv[1:]
    report = os.path.abspath(args[0])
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
        first_charts = script("return document.querySelectorAll('[data-drawn-points]').length;")
        request(driver_port, "POST", base + "/timeouts", {"script": 600000})
        last = request(driver_port, "POST", base + "/execute/async", {"args": [], "script": """
            var done = arguments[arguments.length - 1], started = performance.now();
            var charts = document.querySelectorAll('.chart[data-chart]'), last = charts[charts.length - 1];
            last.scrollIntoView();
            (function wait() {
              if (last.hasAttribute('data-drawn-points')) return done(performance.now() - started);
              requestAnimationFrame(function () { setTimeout(wait, 0); });
            })();"""})
        scrolled = None
        if every_chart:
            scrolled = request(driver_port, "POST", base + "/execute/async", {"args": [], "script": """
            var done = arguments[arguments.length - 1], started = performance.now(), i = 0;
            var charts = document.querySelectorAll('.chart[data-chart]');
            function step() {
              while (i < charts.length && charts[i].hasAttribute('data-drawn-points')) ++i;
              if (i >= charts.length) return done(performance.now() - started);
              charts[i].scrollIntoView();
              requestAnimationFrame(function () { setTimeout(step, 0); });
            }
            step();"""})
        charts, points = script("var c = document.querySelectorAll('[data-drawn-points]'), n = 0;"
                                "c.forEach(function (e) { n += +e.getAttribute('data-drawn-points'); });"
                                "return [c.length, n];")
        errors = [e for e in request(driver_port, "POST", base + "/se/log", {"type": "browser"})
                  if e["level"] == "SEVERE"]
        print("report_open: %s (%d bytes): DOM ready %.0f ms, loaded %.0f ms, the first view's %d charts drawn "
              "by %.0f ms (wall time from the navigation); a jump to the last session drew it in %.0f ms"
              % (report, os.path.getsize(report), timing[0], timing[1], first_charts, wall, last))
        if scrolled is not None:
            print("report_open: scrolling through the page drew every chart in %.0f ms more" % scrolled)
        print("report_open: %d charts drawn, %d points" % (charts, points))
        for e in errors:
            print("report_open: console error: %s" % e["message"])
        if len(args) > 1:
            script("window.scrollTo(0, 0);")
            with open(args[1], "wb") as f:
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
