"""The base of the end-to-end scenarios: the status sequences a session writes, the rig's settings with
changes, and a test case that answers the agent's windows and holds its journal to the page's ledger.
"""

import csv
import os
import time
import unittest

from harness import BASE_SETTINGS

END_SEQUENCE = ["idle", "idle", "active", "none", "active"]
FATAL_SEQUENCE = ["idle", "idle", "active", "none"]
WINDOW_WAIT = 90  # a window comes after a few five-second trades at most


def settings(**changes):
    merged = dict(BASE_SETTINGS)
    for key, value in changes.items():
        if value is None:
            merged.pop(key, None)
        else:
            merged[key] = value
    return merged


class Scenario(unittest.TestCase):
    def dismiss(self, rig, agent, title, keys, shot=None):
        """Waits for the window, keeps its texts (and a picture), presses the keys, waits for it to go."""
        window = rig.screen.wait_window(title, WINDOW_WAIT, agent)
        texts = rig.screen.wait_texts(title)
        if shot:
            rig.screen.screenshot(window, shot)
        rig.screen.press(window, *keys)
        deadline = time.time() + 10
        while window in rig.screen.visible(title) and time.time() < deadline:
            time.sleep(0.1)
        self.assertNotIn(window, rig.screen.visible(title), "window %r did not close on %s" % (title, keys))
        return texts

    def trades(self, rig):
        return rig.page("trade")

    def assertEnded(self, agent, status, timeout=30):
        self.assertEqual(agent.wait(timeout), status, "stdout:\n%s\nstderr:\n%s" % (agent.stdout(), agent.stderr()))

    def assertJournalMatchesPage(self, rig, status):
        """The agent's trade journal tells the same story as the page: one row per trade the page opened,
        in order, with its stake, direction and closing outcome, and a tracked balance that moves by each
        trade as the agent books it. A win is booked from the payout rate, unrounded, so the tracked
        balance may part from the page's balance, which pays whole cents, by a fraction of a cent. The
        journal shows money in cents, so each amount is within half a cent of the books'."""
        with open(os.path.join(status.folder, "trade_journal.csv"), newline="") as f:
            rows = [row for row in csv.DictReader(f) if row["row_kind"] == "trade"]
        opened = self.trades(rig)
        closed = {(e["load"], e["id"]): e for e in rig.page("closed")}
        self.assertEqual(len(rows), len(opened), rows)
        self.assertEqual(len({row["session_start"] for row in rows}), 1, "one session in the journal")
        balance = rig.page("ready")[0]["balance"]
        for index, (row, trade) in enumerate(zip(rows, opened), start=1):
            with self.subTest(cycle=index):
                close = closed[(trade["load"], trade["id"])]
                booked = {"win": trade["stake"] * trade["rate"] / 100, "loss": -trade["stake"], "draw": 0}
                balance += booked[close["outcome"]]
                self.assertEqual(int(row["cycle"]), index)
                self.assertEqual(float(row["stake"]), trade["stake"])
                self.assertEqual(row["direction"], trade["direction"])
                self.assertEqual(row["outcome"], close["outcome"])
                for column in ("stake", "profit_booked", "tracked_balance"):
                    self.assertRegex(row[column], r"^-?\d+\.\d\d$", column + " in cents")
                self.assertAlmostEqual(float(row["profit_booked"]), booked[close["outcome"]], delta=0.005 + 1e-9)
                self.assertAlmostEqual(float(row["tracked_balance"]), balance, delta=0.005 + 1e-9)
        last = float(rows[-1]["tracked_balance"])
        # Each win the page pays in whole cents, so the two balances part by at most half a cent a trade, and
        # the journal's cents by half a cent more.
        page_balance = closed[(opened[-1]["load"], opened[-1]["id"])]["balance"]
        self.assertLessEqual(abs(last - page_balance), 0.005 * (len(rows) + 1) + 1e-9)
