#!/usr/bin/env python3
"""Serves the simulated broker page on 127.0.0.1 and collects the log entries that the page posts.

Used by the demo (as a script) and by the end-to-end tests (as a module).
"""

import argparse
import http.server
import json
import os
import sys
import threading
import time

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "broker.html")


def describe(entry):
    """One readable line for the entries a person watching the demo cares about; None for the rest."""
    kind = entry.get("kind")
    clock = "%7.1fs" % (entry.get("t", 0) / 1000.0)
    if kind == "ready":
        return "%s page loaded: balance %.2f, %s at +%s%%, expiry %s" % (
            clock, entry["balance"], entry["pair"], entry["rate"], entry["period"])
    if kind == "expiry":
        return "%s expiry set to %s (%s)" % (clock, entry["code"], entry["display"])
    if kind == "trade":
        return "%s trade #%d opened: %s %s on %s, %ss, balance %.2f" % (
            clock, entry["id"], entry["direction"], entry["text"], entry["pair"], entry["seconds"], entry["balance"])
    if kind == "closed":
        how = "notification" if entry["notified"] else "no notification, closed-trades list only"
        return "%s trade #%d closed: %s, payout %s (%s), balance %.2f" % (
            clock, entry["id"], entry["outcome"], entry["shown"], how, entry["balance"])
    if kind == "pair":
        return "%s pair chosen: %s at +%s%%" % (clock, entry["name"], entry["rate"])
    if kind == "rate":
        return "%s payout rate of %s moved to +%s%%" % (clock, entry["pair"], entry["rate"])
    if kind == "ignored":
        return "%s order #%d ignored: %s %s, no trade opened" % (clock, entry["order"], entry["direction"], entry["text"])
    if kind == "reload":
        return "%s the page reloads itself after trade #%d closed" % (clock, entry["after"])
    if kind == "rejected":
        return "%s order refused: amount %r" % (clock, entry["text"])
    return None


class PageServer:
    """An HTTP server on a free loopback port, in a background thread, stopped by stop()."""

    def __init__(self, log_file=None, echo=False):
        self.entries = []
        self.changed = threading.Condition()
        self._log_file = log_file
        self._echo = echo
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path.split("?")[0] not in ("/", "/broker.html"):
                    self.send_error(404)
                    return
                with open(PAGE, "rb") as page:
                    body = page.read()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                if self.path != "/log":
                    self.send_error(404)
                    return
                length = int(self.headers.get("Content-Length", "0"))
                try:
                    entry = json.loads(self.rfile.read(length))
                except ValueError:
                    self.send_error(400)
                    return
                server._add(entry)
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self._httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self._httpd.server_address[1]
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)

    def url(self, query=""):
        return "http://127.0.0.1:%d/broker.html%s" % (self.port, ("?" + query) if query else "")

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        self._httpd.shutdown()
        self._httpd.server_close()

    def _add(self, entry):
        entry["received"] = time.time()
        with self.changed:
            self.entries.append(entry)
            self.changed.notify_all()
        if self._log_file:
            with open(self._log_file, "a") as out:
                out.write(json.dumps(entry) + "\n")
        if self._echo:
            line = describe(entry)
            if line:
                print(line, flush=True)

    def snapshot(self, kind=None):
        with self.changed:
            return [e for e in self.entries if kind is None or e.get("kind") == kind]

    def wait_for(self, predicate, timeout):
        """Waits until some entry satisfies predicate; returns it, or None when the time runs out."""
        with self.changed:
            found = None

            def check():
                nonlocal found
                found = next((e for e in self.entries if predicate(e)), None)
                return found is not None

            self.changed.wait_for(check, timeout)
            return found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port-file", help="write the chosen port into this file")
    parser.add_argument("--log-file", help="append every log entry to this file, one JSON object a line")
    parser.add_argument("--echo", action="store_true", help="print a readable line for trades and choices")
    args = parser.parse_args()
    server = PageServer(log_file=args.log_file, echo=args.echo).start()
    if args.port_file:
        with open(args.port_file + ".part", "w") as out:
            out.write(str(server.port))
        os.replace(args.port_file + ".part", args.port_file)
    else:
        print(server.url(), flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
    finally:
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
