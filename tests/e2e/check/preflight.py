"""End-to-end: velmora-check run as the controller would run the agent (same working folder, same environment)
against the simulated broker page in a real Chromium. It must tell a ready set-up from each broken one, and
leave the page, the driver folder and the status file exactly as it found them.

Run one class with: python3 preflight.py <ClassName>
"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import BASE_SETTINGS, Rig  # noqa: E402

CHECK = os.path.join(os.path.dirname(harness.AGENT), "velmora-check")
STATUS = "BOT_NAME: e2e\r\nTRADE_STATUS: resume\r\n"

# The elements the page shows at rest, by the selector the page knows them by, and the check line that must
# fail when one is gone.
AT_REST = [
    (".site-header", "site header (.site-header)"),
    (".balance-info-block__balance", "balance block (.balance-info-block__balance)"),
    (".balance-info-block__balance span", "balance text (span inside the balance block)"),
    (".pair", "pair chooser (.pair)"),
    (".value__val-start", "payout rate (.value__val-start)"),
    (".value__val", "expiry control (.value__val)"),
    (".value__val input", "amount field (.value__val input)"),
    (".estimated-profit-block__percent", "estimated-profit block (.estimated-profit-block__percent)"),
    (".btn-call", "call button (.btn-call)"),
    (".btn-put", "put button (.btn-put)"),
    (".right-sidebar", "right sidebar (.right-sidebar)"),
    (".right-sidebar nav", "sidebar navigation (nav inside the right sidebar)"),
    (".right-sidebar nav ul", "sidebar tab list (ul inside the sidebar navigation)"),
    (".right-sidebar nav li", "trades tab (li inside the sidebar tab list)"),
]


def tree_state(folder):
    """Every entry under folder with what it holds: bytes of files, targets of links."""
    state = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, folder)
            if os.path.islink(path):
                state[relative] = "link " + os.readlink(path)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    state[relative] = hashlib.sha256(f.read()).hexdigest()
            else:
                state[relative] = "folder"
    return state


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class Preflight(unittest.TestCase):
    def work(self, rig, name, content=STATUS.encode()):
        folder = rig.path(name)
        write(os.path.join(folder, "default_values.txt"), content)
        return folder

    def run_check(self, work, home, settings=None, args=(), path=None):
        env = {"PATH": path or os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "LANG": "C.UTF-8"}
        env.update(BASE_SETTINGS if settings is None else settings)
        env = {key: value for key, value in env.items() if value is not None}
        done = subprocess.run([CHECK, *args], cwd=work, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=120)
        return done.returncode, done.stdout, done.stderr

    def lines(self, output, mark):
        return [line for line in output.splitlines() if line.startswith(mark)]

    def assertFailsOn(self, result, words):
        status, out, err = result
        self.assertEqual(status, 1, out + err)
        failed = self.lines(out, "[FAIL]")
        self.assertTrue(any(words in line for line in failed), "no failing line names %r:\n%s" % (words, out))
        self.assertIn("not ready", out.splitlines()[-1])

    def assertPageUntouched(self, rig):
        acted = [entry for entry in rig.page() if entry["kind"] != "ready"]
        self.assertEqual(acted, [], "the check acted on the page")


class Ready(Preflight):
    def test_every_check_passes_and_nothing_is_changed(self):
        with Rig() as rig:
            work = self.work(rig, "work")
            home = rig.home()
            before = (tree_state(home), tree_state(work))
            status, out, err = self.run_check(work, home)
            self.assertEqual(status, 0, out + err)
            self.assertEqual(self.lines(out, "[FAIL]"), [])
            for words in ("[ ok ] settings: TRADE_AMOUNT 1.0", "[ ok ] status file: TRADE_STATUS \"resume\", UTF-8, "
                          "line ends CR LF, the folder is writable", "[ ok ] browser: Chrome at localhost:9898: "
                          "version", "[ ok ] balance: \"10,000.00\" reads as 10000.00",
                          "[ ok ] payout rate: reads as 0.92", "[ ok ] ladder: with TRADE_CAPITAL 100.00",
                          "[ ok ] limits: MAX_STAKE not set", "[ ok ] limits: MAX_SESSION_LOSS not set",
                          "[ ok ] limits: MIN_PAYOUT_RATE not set"):
                self.assertIn(words, out)
            self.assertRegex(out, r"\[ ok \] driver: chromedriver \S+ at .* fits Chrome")
            found = self.lines(out, "[ ok ] page element:")
            for _, line in AT_REST:
                self.assertIn("[ ok ] page element: %s: found" % line, found)
            self.assertIn("deal-close notification (.deals-noty--close-success): not on the page at rest; it "
                          "appears once a trade closes", out)
            self.assertEqual(out.splitlines()[-1], "ready: every check passed")

            status, out, err = self.run_check(work, home, args=["--json"])
            self.assertEqual(status, 0, out + err)
            report = json.loads(out)
            self.assertTrue(report["ready"])
            self.assertEqual({c["result"] for c in report["checks"]}, {"ok", "note"})
            self.assertIn("status file", [c["check"] for c in report["checks"]])

            self.assertEqual((tree_state(home), tree_state(work)), before, "the check changed a file")
            self.assertPageUntouched(rig)

    def test_unknown_argument(self):
        status, out, err = self.run_check(os.getcwd(), os.getcwd(), args=["--jsn"])
        self.assertEqual(status, 2)
        self.assertIn('unknown argument "--jsn"', err)


class Faults(Preflight):
    def test_each_fault_is_named(self):
        with Rig() as rig:
            home = rig.home()
            unfit = rig.home("unfit", driver=False)
            write(os.path.join(unfit, "AppData", "Roaming", "Velmora", "Drivers", "chromedriver", "chromedriver"),
                  b"#!/bin/sh\necho 'ChromeDriver 114.0.5735.90 (0123456789abcdef)'\n")
            os.chmod(os.path.join(unfit, "AppData", "Roaming", "Velmora", "Drivers", "chromedriver", "chromedriver"),
                     0o755)
            cases = [
                ("bad setting", self.work(rig, "w1"), home, dict(BASE_SETTINGS, TRADE_AMOUNT="1,5"),
                 "TRADE_AMOUNT"),
                ("a percentage for the payout rate", self.work(rig, "w1p"), home,
                 dict(BASE_SETTINGS, PROFIT_PERCENT="92"), "PROFIT_PERCENT is set to \"92\", but the payout rate "
                 "is a fraction of the stake, above 0 and at most 1; 92 means 9200 %; write 0.92"),
                ("a base stake below a cent", self.work(rig, "w1a"), home, dict(BASE_SETTINGS, TRADE_AMOUNT="1e-320"),
                 "TRADE_AMOUNT is set to \"1e-320\", but the base stake must be at least 0.01 (a cent)"),
                ("a style in lower case", self.work(rig, "w1s"), home, dict(BASE_SETTINGS, TRADE_STYLE="oscillate"),
                 "did you mean Oscillate?"),
                ("no TRADE_STATUS line", self.work(rig, "w2", b"BOT_NAME: e2e\r\nSTATUS: resume\r\n"), home,
                 None, "has no TRADE_STATUS line"),
                ("UTF-16 status file", self.work(rig, "w3", STATUS.encode("utf-16")), home, None, "is UTF-16"),
                ("no status file", rig.path("w4"), home, None, "there is no default_values.txt"),
                ("capital above the balance", self.work(rig, "w7"), home, dict(BASE_SETTINGS, TRADE_CAPITAL="20000"),
                 "TRADE_CAPITAL 20000.00 is above the balance 10000.00"),
                ("no period", self.work(rig, "w8"), home, dict(BASE_SETTINGS, TIME_PERIOD=None),
                 "TIME_PERIOD is not set"),
                ("an unknown period", self.work(rig, "w9"), home, dict(BASE_SETTINGS, TIME_PERIOD="1m"),
                 "TIME_PERIOD is set to \"1m\", but it must be one of"),
                ("a stake finer than a cent", self.work(rig, "w10"), home,
                 dict(BASE_SETTINGS, TRADE_AMOUNT="1.0000001"), "1.0000001 is finer than a cent"),
            ]
            for name, work, case_home, settings, words in cases:
                with self.subTest(name):
                    os.makedirs(work, exist_ok=True)
                    before = tree_state(work)
                    result = self.run_check(work, case_home, settings)
                    self.assertFailsOn(result, words)
                    self.assertEqual(len(self.lines(result[1], "[FAIL]")), 1, result[1])
                    self.assertEqual(tree_state(work), before)
            self.assertPageUntouched(rig)


class DriverRepairs(Preflight):
    """What the agent repairs by itself is said, not failed, and the page is still checked with a driver
    that fits from PATH."""

    def test_a_missing_or_unfit_driver_is_a_note_and_the_page_is_checked(self):
        with Rig() as rig:
            unfit = rig.home("unfit", driver=False)
            unfit_driver = os.path.join(unfit, "AppData", "Roaming", "Velmora", "Drivers", "chromedriver",
                                        "chromedriver")
            write(unfit_driver, b"#!/bin/sh\necho 'ChromeDriver 114.0.5735.90 (0123456789abcdef)'\n")
            os.chmod(unfit_driver, 0o755)
            system_driver = shutil.which("chromedriver")
            cases = [
                ("no driver", rig.home("empty", driver=False), "no driver at "),
                ("driver that does not fit", unfit,
                 "chromedriver 114.0.5735.90 at %s does not fit Chrome" % unfit_driver),
            ]
            for name, case_home, words in cases:
                with self.subTest(name):
                    status, out, err = self.run_check(self.work(rig, "w-" + name.replace(" ", "-")), case_home)
                    self.assertEqual(status, 0, out + err)
                    self.assertEqual(self.lines(out, "[FAIL]"), [])
                    notes = [line for line in self.lines(out, "[ -- ] driver:") if words in line]
                    self.assertEqual(len(notes), 1, out)
                    self.assertIn("the agent will download the maker's current driver at its start", notes[0])
                    self.assertIn("[ ok ] driver: the page is checked with " + system_driver, out)
                    self.assertIn("[ ok ] page element: call button (.btn-call): found", out)
                    self.assertIn("[ ok ] balance: \"10,000.00\" reads as 10000.00", out)
            self.assertPageUntouched(rig)

    def test_without_any_driver_it_says_which_checks_could_not_run(self):
        with Rig() as rig:
            bare = rig.path("bare-path")
            os.makedirs(bare, exist_ok=True)
            status, out, err = self.run_check(self.work(rig, "work"), rig.home("empty", driver=False), path=bare)
            self.assertEqual(status, 0, out + err)
            self.assertIn("[ -- ] page: not checked: no driver that fits the browser in the driver folder, the driver "
                          "manager's cache or PATH, and the check never downloads one; so the page elements, the "
                          "balance, the payout rate and the expiry could not run until the agent has fetched a "
                          "driver", out)
            self.assertIn("[ ok ] ladder: with TRADE_CAPITAL 100.00", out)
            self.assertPageUntouched(rig)


class PayoutRate(Preflight):
    def test_a_setting_that_differs_from_the_page_is_said(self):
        with Rig(query="rate=85") as rig:
            status, out, err = self.run_check(self.work(rig, "work"), rig.home())
            self.assertEqual(status, 0, out + err)
            self.assertIn("[ -- ] payout rate: reads as 0.85, but PROFIT_PERCENT is 0.92: the agent would book every "
                          "win at 0.92", out)
            # An edition that takes the page's rate has nothing to compare.
            status, out, err = self.run_check(self.work(rig, "cobalt"), rig.home(),
                                               dict(BASE_SETTINGS, BOT_VERSION="cobalt"))
            self.assertEqual(status, 0, out + err)
            self.assertIn("[ ok ] payout rate: reads as 0.85\n", out)
            self.assertIn("[ ok ] ladder:", out)


class NothingListening(Preflight):
    def test_no_browser(self):
        self.assertFalse(harness._port_open(harness.CHROME_PORT), "a browser listens at the Chrome address")
        folder = tempfile.mkdtemp(prefix="velmora-check-")
        self.addCleanup(shutil.rmtree, folder, True)
        work = os.path.join(folder, "work")
        write(os.path.join(work, "default_values.txt"), STATUS.encode())
        status, out, err = self.run_check(work, os.path.join(folder, "home"))
        self.assertFailsOn((status, out, err), "Chrome at localhost:9898: nothing listens; Edge at localhost:9222: "
                                               "nothing listens")
        self.assertIn("[ -- ] page: not checked: no browser to attach to", out)


class LocatorTable(Preflight):
    def test_each_element_removed_in_turn(self):
        for selector, line in AT_REST:
            with self.subTest(selector):
                with Rig(query="remove=" + urllib.parse.quote(selector, safe="")) as rig:
                    result = self.run_check(self.work(rig, "work"), rig.home())
                    self.assertFailsOn(result, line + ": not found")
                    self.assertPageUntouched(rig)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
