"""Faults during a trading session, injected from outside while the agent trades on the simulated broker
page: the status file deleted, replaced by a folder or locked against writing, a working folder that
takes no writes, an answer file that cannot be written, the driver process killed, the browser's tab
closed, the page reloaded mid-trade. A fault that stops trading ends the session on the failure path (the
error box, exit status 1, one clear line on standard error), with no trade placed twice and the status
file whole; one that costs only a convenience is reported and trading goes on.

Run one scenario class with: python3 faults.py <ClassName>
"""

import os
import shutil
import signal
import subprocess
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import BASE_SETTINGS, Rig  # noqa: E402

WINDOW_WAIT = 90
FIRST_TRADE_WAIT = 90
# Two wins of 0.92 each reach this target, so an untouched session ends after its second trade.
SESSION = dict(BASE_SETTINGS, TARGET_PROFIT="1.5")


def lock_against_writes(path):
    """Makes the file unwritable for the agent. Root ignores permission bits, so for root the file is
    made immutable instead; returns the function that undoes it."""
    if os.geteuid() != 0:
        os.chmod(path, 0o444)
        return lambda: os.chmod(path, 0o644)
    subprocess.run(["chattr", "+i", path], check=True, capture_output=True)
    return lambda: subprocess.run(["chattr", "-i", path], check=False, capture_output=True)


def can_lock_as_root(folder):
    """Whether chattr +i works where the rig keeps its files (root on a file system that supports it)."""
    if os.geteuid() != 0:
        return True
    if shutil.which("chattr") is None:
        return False
    probe = os.path.join(folder, "immutable-probe")
    with open(probe, "w") as out:
        out.write("x")
    locked = subprocess.run(["chattr", "+i", probe], capture_output=True).returncode == 0
    subprocess.run(["chattr", "-i", probe], capture_output=True)
    os.remove(probe)
    return locked


def reason_lines(stderr):
    """The lines of standard error that say what went wrong: the trade journal's lines left out, and the
    heartbeat's warning, which a folder that takes no writes gives before anything else."""
    journal = ("velmora-agent: cycle ", "velmora-agent: session summary", "velmora-agent: the heartbeat cannot be")
    return [line for line in stderr.splitlines() if not line.startswith(journal)]


def without_capital(settings):
    """The settings with TRADE_CAPITAL absent (an empty one would be refused as no number)."""
    return {name: value for name, value in settings.items() if name != "TRADE_CAPITAL"}


def children_of(pid):
    """Process ids of the direct children of pid, read from /proc."""
    found = []
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                found += [int(p) for p in f.read().split()]
        except OSError:
            pass
    return found


class FaultScenario(unittest.TestCase):
    def wait_first_trade(self, rig, agent):
        self.assertTrue(rig.server.wait_for(lambda e: e["kind"] == "trade", FIRST_TRADE_WAIT),
                        "no first trade; stderr:\n%s" % agent.stderr())

    def failure_path(self, rig, agent, named=None):
        """The error box, dismissed; exit status 1; a first line on standard error saying why."""
        window = rig.screen.wait_window("Error", WINDOW_WAIT, agent)
        texts = rig.screen.wait_texts("Error")
        rig.screen.press(window, "Return")
        self.assertEqual(agent.wait(30), 1, "stdout:\n%s\nstderr:\n%s" % (agent.stdout(), agent.stderr()))
        lines = reason_lines(agent.stderr())
        self.assertTrue(lines and lines[0].startswith("velmora-agent: "), agent.stderr())
        for crash in ("terminate called", "Sanitizer", "Aborted", "Segmentation"):
            self.assertNotIn(crash, agent.stderr())
        if named:
            # The file itself, in quotes: not a temporary file beside it.
            quoted = "'%s'" % named
            self.assertIn(quoted, lines[0])
            self.assertTrue(any(quoted in text for text in texts), "the box names %s: %s" % (quoted, texts))
        return texts

    def assertTrades(self, rig, count):
        """Exactly count trades reached the page: none repeated, none after the fault took effect."""
        trades = rig.page("trade")
        self.assertEqual(len(trades), count, trades)


class StatusFileFaults(FaultScenario):
    """The controller's status file goes away or is locked after the first trade. The next read or write
    of it fails, naming the file; the agent never creates, replaces or empties what is there instead."""

    def test_status_file_faults(self):
        for fault in ("deleted", "replaced by a folder", "locked against writes"):
            with self.subTest(fault), Rig("outcomes=WW") as rig:
                status = rig.work()
                if fault == "locked against writes" and not can_lock_as_root(rig.folder):
                    self.skipTest("cannot make a file unwritable for root here")
                agent = rig.start_agent(status, SESSION)
                self.wait_first_trade(rig, agent)
                before = status.content()
                unlock = None
                if fault == "deleted":
                    os.remove(status.path)
                elif fault == "replaced by a folder":
                    os.remove(status.path)
                    os.mkdir(status.path)
                else:
                    unlock = lock_against_writes(status.path)
                try:
                    self.failure_path(rig, agent, named=harness.STATUS_NAME)
                    self.assertEqual(status.statuses(), [], "no status write got through")
                    if fault == "deleted":
                        self.assertFalse(os.path.exists(status.path), "the agent created the status file")
                        self.assertTrades(rig, 1)
                    elif fault == "replaced by a folder":
                        self.assertTrue(os.path.isdir(status.path))
                        self.assertEqual(os.listdir(status.path), [])
                        self.assertTrades(rig, 1)
                    else:
                        self.assertEqual(status.content(), before, "the locked file is unchanged")
                        # The pause checks only read, so trading goes on until the stop test writes.
                        self.assertTrades(rig, 2)
                    leftovers = [n for n in os.listdir(status.folder) if n.startswith("." + harness.STATUS_NAME)]
                    self.assertEqual(leftovers, [], "no temporary file is left beside the status file")
                finally:
                    if unlock:
                        unlock()


class CapitalAnswerFaults(FaultScenario):
    """No trade capital set, so the agent asks for the whole balance and may remember the answer in
    stake_dialog_result.json. A working folder that takes no writes at all fails already at the "idle"
    before the dialog; an answer file that cannot be written costs only the remembering."""

    ANSWER = "stake_dialog_result.json"

    def test_answer_cannot_be_remembered(self):
        with Rig("outcomes=WW") as rig:
            status = rig.work()
            answer = os.path.join(status.folder, self.ANSWER)
            os.mkdir(answer)  # a folder in its place: it can be neither read nor replaced
            agent = rig.start_agent(status, dict(without_capital(SESSION), TARGET_PROFIT="0.5"))
            try:
                window = rig.screen.wait_window("Note", WINDOW_WAIT, agent)
            except AssertionError as missing:
                raise AssertionError("%s\nstderr so far:\n%s" % (missing, agent.stderr())) from None
            rig.screen.press(window, "Tab", "space", "Tab", "space")  # keep the choice, then OK
            window = rig.screen.wait_window("Status", WINDOW_WAIT, agent)
            rig.screen.press(window, "Tab", "space")
            self.assertEqual(agent.wait(30), 0, agent.stderr())
            warnings = reason_lines(agent.stderr())
            self.assertTrue(warnings, "the lost answer is reported")
            self.assertTrue(all(self.ANSWER in line for line in warnings), warnings)
            self.assertTrue(os.path.isdir(answer) and os.listdir(answer) == [], "the folder is left alone")
            self.assertEqual(status.statuses()[:2], ["idle", "resume"])
            self.assertTrades(rig, 1)

    def test_working_folder_takes_no_writes(self):
        with Rig("outcomes=WW") as rig:
            status = rig.work()
            if not can_lock_as_root(rig.folder):
                self.skipTest("cannot make a folder unwritable for root here")
            before = status.content()
            unlock = lock_against_writes(status.folder)
            try:
                agent = rig.start_agent(status, without_capital(SESSION))
                # The record is opened first, before anything of the session: it is the one named.
                self.failure_path(rig, agent, named=os.path.join(status.folder, "trade_journal.db"))
                self.assertEqual(status.content(), before)
                self.assertFalse(os.path.exists(os.path.join(status.folder, self.ANSWER)))
                self.assertNotIn("Note", rig.screen.titles(), "the dialog never came up")
                self.assertTrades(rig, 0)
            finally:
                unlock()


class BrowserFaults(FaultScenario):
    """The driver process killed, the trading tab closed, or the page reloaded while the first trade runs
    (so its result is never shown): the session ends on the failure path, "stop" is written last and the
    controller's other lines stay."""

    def test_browser_faults(self):
        for fault in ("driver killed", "tab closed", "page reloaded while the trade runs"):
            with self.subTest(fault), Rig("outcomes=WW") as rig:
                status = rig.work()
                agent = rig.start_agent(status, SESSION)
                self.wait_first_trade(rig, agent)
                if fault == "driver killed":
                    drivers = children_of(agent.process.pid)
                    self.assertTrue(drivers, "the agent runs its driver as a child process")
                    for pid in drivers:
                        os.kill(pid, signal.SIGKILL)
                elif fault == "page reloaded while the trade runs":
                    targets = harness.page_targets()
                    self.assertEqual(len(targets), 1, targets)
                    harness.devtools(targets[0], "Page.reload")
                else:
                    targets = harness.page_targets()
                    self.assertEqual(len(targets), 1, targets)
                    urllib.request.urlopen("http://127.0.0.1:%d/json/close/%s" % (harness.CHROME_PORT,
                                                                                   targets[0]["id"]), timeout=5)
                self.failure_path(rig, agent)
                self.assertEqual(status.statuses()[-1:], ["stop"])
                self.assertEqual(harness.trade_status_of(status.content()), "stop")
                self.assertIn("BOT_NAME: e2e\n", status.content())
                self.assertLessEqual(len(rig.page("trade")), 1, "no trade after the fault")
                if fault == "page reloaded while the trade runs":
                    self.assertEqual(len([e for e in rig.page("ready") if e["load"] > 1]), 1, "the page reloaded")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
