"""The agent started before the controller's browser is up: it waits a bounded time for a debugger address
to listen before its first attach. A Chrome that comes up a few seconds later is attached at once, with no
driver download; when no browser comes, the agent ends on the failure path about 30 s later, naming both
addresses, without fetching a driver for either. The network is closed (a refusing proxy), so any download attempt shows in its record.

Run one scenario class with: python3 late_browser.py <ClassName>
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import Rig  # noqa: E402
from scenario_base import END_SEQUENCE, Scenario, settings  # noqa: E402

BROWSER_START_WAIT = 30  # seconds, as the agent has it
NO_BROWSER = "no browser listened at localhost:9898 (Chrome) or localhost:9222 (Edge) within 30 s"


def cpu_seconds(pid):
    """User and system time the process has used so far, from /proc."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# How late the browser of ChromeStartsLate comes: the scenario itself, not a wait for something. Several
# of the agent's probes fall in it, and it stays well inside the agent's wait.
BROWSER_LATE = 3


class ChromeStartsLate(Scenario):
    def test_chrome_started_seconds_after_the_agent(self):
        with Rig(browser=False) as rig:
            status = rig.work()
            proxy = harness.RefusingProxy()
            try:
                agent = rig.start_agent(status, settings(), extra_env=proxy.environment())
                # Watched the whole time, so an agent that ends or writes meanwhile fails at once.
                ended_or_wrote = harness.wait_until(
                    lambda: agent.process.poll() is not None or status.statuses(), BROWSER_LATE)
                self.assertFalse(ended_or_wrote, "the agent did not wait: status %s, wrote %s, stderr:\n%s"
                                 % (agent.process.poll(), status.statuses(), agent.stderr()))
                rig.start_browser()
                shown = self.dismiss(rig, agent, "Status", ["Tab", "space"])
                self.assertEnded(agent, 0)
            finally:
                proxy.close()
            self.assertEqual(proxy.requests, [], "no driver download was started")
            self.assertEqual(shown[:2], ["Congratulations!", "Target profit reached"])
            self.assertEqual(status.statuses(), END_SEQUENCE)
            self.assertTrue(self.trades(rig), "the agent traded on the late browser")


class NoBrowserComes(Scenario):
    def test_nothing_listening_ends_after_the_wait(self):
        with Rig(browser=False) as rig:
            status = rig.work()
            proxy = harness.RefusingProxy()
            try:
                started = time.time()
                agent = rig.start_agent(status, settings(), extra_env=proxy.environment())
                rig.screen.wait_window("Error", BROWSER_START_WAIT + 60, agent)
                box_after = time.time() - started
                cpu = cpu_seconds(agent.process.pid)
                texts = self.dismiss(rig, agent, "Error", ["Return"])
                self.assertEnded(agent, 1, timeout=30)
            finally:
                proxy.close()
            print("error box after %.2f s; agent CPU until then %.2f s" % (box_after, cpu))
            self.assertGreaterEqual(box_after, BROWSER_START_WAIT)
            self.assertLess(box_after, BROWSER_START_WAIT + 15)
            self.assertTrue(any(NO_BROWSER in text for text in texts), texts)
            self.assertIn(NO_BROWSER, agent.stderr().splitlines()[0])
            # A download cannot make a silent browser listen: neither ladder fetched a driver page.
            self.assertEqual(proxy.requests, [])
            self.assertIn("stop", status.statuses())
            self.assertEqual(harness.trade_status_of(status.content()), "stop")
            self.assertEqual(self.trades(rig), [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
