"""End-to-end scenarios of the Windows build: the packaged velmora-agent.exe under Wine trading on the
simulated broker page in Linux Chromium, its windows answered with xdotool, the status file kept by a
controller stand-in that writes CR LF.

Run one scenario class with: python3 wine_scenarios.py <ClassName>
"""

import os
import sys
import time
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "..", "e2e", "agent"))
import harness  # noqa: E402
from scenarios import END_SEQUENCE, Scenario, settings  # noqa: E402
from wine_rig import WineRig  # noqa: E402

# Wine's first window of a prefix is slow to come: its desktop and services start with it.
AGENT_END = 60


class TargetProfit(Scenario):
    """Ten trades to the target profit: the end window, the closing statuses in CR LF, the journal."""

    def test_target_profit(self):
        with WineRig("outcomes=LWDWWWWWWW") as rig:
            status = rig.work()
            agent = rig.start_agent(status, settings(TARGET_PROFIT="6", BOT_TYPE="real"))
            # The widget texts are read through Tk's send, which a Windows Tk does not answer: the window
            # is known by its title, the outcome by the journal and the page.
            self.dismiss(rig, agent, "Status", ["Tab", "space"])
            self.assertEnded(agent, 0, AGENT_END)

            self.assertEqual(status.statuses(), END_SEQUENCE)
            self.assertEqual(status.statuses(by=None), END_SEQUENCE)
            self.assertEqual(status.raw(), b"BOT_NAME: e2e\r\nTRADE_STATUS: active\r\n")
            self.assertEqual(len(self.trades(rig)), 10)
            self.assertJournalMatchesPage(rig, status)
            self.assertEqual(len([e for e in rig.page("ready") if e["load"] > 1]), 1, "one reload")


class Pause(Scenario):
    """The controller pauses between trades; the notice is acknowledged and trading waits for resume."""

    def test_pause_and_resume(self):
        with WineRig("outcomes=WW") as rig:
            status = rig.work()
            agent = rig.start_agent(status, settings(TARGET_PROFIT="1.5"))
            self.assertTrue(rig.server.wait_for(lambda e: e["kind"] == "trade", AGENT_END), "no first trade")
            status.write("pause")
            window = rig.screen.wait_window("Trading Paused", AGENT_END, agent)
            time.sleep(0.5)
            self.assertEqual(status.statuses(by=None), ["pause", "idle"])
            self.assertEqual(len(self.trades(rig)), 1, "no trade while the notice is up")
            rig.screen.press(window, "Tab", "space")

            self.assertIsNotNone(status.wait_for("hold_pause", 15), "no hold_pause after OK")
            time.sleep(2.5)  # several polls of the hold loop
            self.assertEqual(len(self.trades(rig)), 1, "no trade while held")
            status.write("resume")

            self.dismiss(rig, agent, "Status", ["Tab", "space"])
            self.assertEnded(agent, 0, AGENT_END)
            self.assertEqual(status.statuses(by=None), ["pause", "idle", "hold_pause", "resume"] + END_SEQUENCE)
            self.assertEqual(status.raw(), b"BOT_NAME: e2e\r\nTRADE_STATUS: active\r\n")
            self.assertEqual(len(self.trades(rig)), 2)


class BadNumbers(Scenario):
    """A number setting that does not parse: exit status 2 naming it, the status file byte for byte as it was."""

    CASES = [("TRADE_AMOUNT", "abc"), ("TARGET_PROFIT", "1,5"), ("TRADE_CAPITAL", "ten")]

    def test_bad_numbers(self):
        with WineRig() as rig:
            status = rig.work()
            before = status.raw()
            for name, value in self.CASES:
                with self.subTest(name=name, value=value):
                    agent = rig.start_agent(status, settings(**{name: value}), label=name)
                    self.assertEnded(agent, 2, AGENT_END)
                    self.assertIn(name, agent.stderr())
                    self.assertEqual(status.raw(), before)
                    self.assertEqual(status.statuses(by=None), [])
            self.assertEqual(self.trades(rig), [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)
