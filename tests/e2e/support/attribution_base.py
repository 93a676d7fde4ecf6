"""The base of the scenarios that hold a session to the page's own ledger: how a session ended (the end window
or the failure path's box), the journal's rows against the trades the page opened and closed, and the
failure path's reason.
"""

import csv
import json
import os
import time

import harness
from harness import Rig
from scenario_base import WINDOW_WAIT, Scenario, settings

CANNOT_TELL = "module_functions get_payout(): cannot tell the trade of this order: "
NO_TRADE = "shows no trade for this order"
MAY_BE_NO_TRADE = "may show no trade for this order"
JOURNAL_LINES = ("velmora-agent: cycle ", "velmora-agent: session summary")
# The session's notes of the page's balance (BALANCE_CHECK=warn, an unreadable balance): no failure.
BALANCE_NOTES = ("the page's balance ",)
ORDER_KINDS = ("trade", "ignored", "rejected")
# The end window of a stop test, or the box of the failure path.
ENDINGS = {"Status": ("end", ["Tab", "space"], 0), "Error": ("failure", ["Return"], 1)}
# The three-trade session most scenarios play: a win, a loss, then the recovery stake won.
WIN_LOSS_WIN_TARGET = "0.921"
TARGET_REACHED = ["Congratulations!", "Target profit reached"]
# The page stamps its entries with Date.now(), the agent's watch times what it sees in the page too.
CLOCK_SLACK_MS = 100


def journal_rows(status):
    """The journal's trades, without the markers of how each start ended."""
    path = os.path.join(status.folder, "trade_journal.csv")
    if not os.path.exists(path):
        return []
    with open(path, newline="") as f:
        return [row for row in csv.DictReader(f) if row["row_kind"] == "trade"]


def failure_reason(agent):
    """The first line on standard error that is not the journal's: the failure path's reason."""
    reasons = [line for line in agent.stderr().splitlines()
               if not line.startswith(JOURNAL_LINES) and not line.startswith(BALANCE_NOTES)]
    return reasons[0] if reasons else ""


class AttributionScenario(Scenario):
    maxDiff = None  # a wrong row anywhere in a long session is shown whole

    def session_end(self, rig, agent, timeout=WINDOW_WAIT):
        """Waits for the end window or the failure path's box, keeps its texts, dismisses it and checks the
        exit status that goes with it. Returns ("end" or "failure", texts)."""
        deadline = time.time() + timeout
        while True:
            found = [(title, ids[-1]) for title in ENDINGS for ids in [rig.screen.visible(title)] if ids]
            if found:
                break
            if agent.process.poll() is not None:
                self.fail("the agent ended (status %s) without an end window or an error box; stderr:\n%s"
                          % (agent.process.returncode, agent.stderr()))
            if time.time() >= deadline:
                self.fail("neither an end window nor an error box within %ss; visible: %s; stderr:\n%s"
                          % (timeout, rig.screen.titles(), agent.stderr()))
            time.sleep(0.2)
        title, window = found[0]
        ending, keys, exit_status = ENDINGS[title]
        texts = rig.screen.wait_texts(title)
        rig.screen.press(window, *keys)
        self.assertEnded(agent, exit_status)
        return ending, texts

    def assertPageTruth(self, rig, agent, status, ending):
        """The invariant: the journal tells the page's own story of every trade it booked, and the session
        either reached a stop test with every order booked and the balance where the page's is, or ended
        through the failure path at the first order it could not read."""
        rows = journal_rows(status)
        trades = self.trades(rig)
        closed = {e["id"]: e for e in rig.page("closed")}
        orders = [e for e in rig.page() if e["kind"] in ORDER_KINDS]
        self.assertLessEqual(len(rows), len(trades), "more rows than trades the page opened: %s" % rows)
        self.assertEqual(len({row["session_start"] for row in rows}), min(len(rows), 1), "one session")
        booked = [(row["direction"], float(row["stake"]), float(row["payout"])) for row in rows]
        truth = [(t["direction"], t["stake"], closed[t["id"]]["payout"] if t["id"] in closed else "still open")
                 for t in trades[:len(rows)]]
        self.assertEqual(booked, truth, "journal rows (direction, stake, payout) against the page's ledger; "
                         + (failure_reason(agent) or "no failure reason"))
        # Nothing can be read for a trade before the page closed it: a payout that matches by chance (two
        # wins at the same stake) but was read from the previous trade's notice shows here. Both sides time
        # from the click on the page's own clock.
        if rows and "payout_ms_after_click" in rows[0]:
            for index, (row, trade) in enumerate(zip(rows, trades), start=1):
                closed_after = closed[trade["id"]]["at"] - trade["at"]
                self.assertGreaterEqual(float(row["payout_ms_after_click"]), closed_after - CLOCK_SLACK_MS,
                                        "cycle %d read its payout (%s) before the page closed its trade, %d ms "
                                        "after the click" % (index, row.get("payout_read_from"), closed_after))
        # An order the page ignored is placed again: it opened no trade and has no row.
        opened = [e for e in orders if e["kind"] == "trade"]
        if ending == "end":
            self.assertEqual(len(rows), len(opened), "every order that opened a trade was booked")
            self.assertEqual(orders[-1]["kind"], "trade", "the last order opened a trade")
            self.assertTrue(rows, "a stop test after at least one booked trade")
            # Wins are booked from the payout rate, unrounded; the page pays whole cents.
            page_balance = closed[trades[-1]["id"]]["balance"]
            self.assertLessEqual(abs(float(rows[-1]["tracked_balance"]) - page_balance), 0.005 * len(rows) + 1e-9,
                                 "the tracked balance ends where the page's does (%s)" % page_balance)
        else:
            self.assertEqual(status.statuses()[-1:], ["stop"])
            # Stopped at the order it could not read, or before placing the next one; no order after that.
            self.assertIn(len(opened) - len(rows), (0, 1), "orders %s, rows %s; %s"
                          % ([e["kind"] for e in orders], len(rows), failure_reason(agent)))
            trailing = len(orders) - 1 - max((i for i, e in enumerate(orders) if e["kind"] == "trade"), default=-1)
            self.assertLessEqual(trailing, 3, "at most three tries at an order the page ignores")
            self.assertTrue(failure_reason(agent).startswith("velmora-agent: "), agent.stderr())

    def assertEndsOnFailurePath(self, rig, agent, status, named):
        """The "Error" box naming the reason, dismissed; exit status 1; "stop" written last; the reason as
        the first line on standard error that is not the journal's."""
        ending, texts = self.session_end(rig, agent)
        self.assertEqual(ending, "failure", texts)
        reason = failure_reason(agent)
        for part in named:
            self.assertIn(part, reason)
            self.assertTrue(any(part in text for text in texts), "the box names %r: %s" % (part, texts))
        self.assertEqual(harness.trade_status_of(status.content()), "stop")
        self.assertPageTruth(rig, agent, status, ending)

    def assertReachesTarget(self, query, target=WIN_LOSS_WIN_TARGET, trades=3):
        """The session on that page reaches the target profit with every trade booked as the page closed
        it; returns the page's log for the scenario's own checks, after checking that the log the page
        keeps itself (window.__log) holds the same entries as reached its server."""
        with Rig(query) as rig:
            status = rig.work()
            agent = rig.start_agent(status, settings(TARGET_PROFIT=target))
            ending, texts = self.session_end(rig, agent)
            self.assertPageTruth(rig, agent, status, ending)
            self.assertEqual((ending, texts[:2]), ("end", TARGET_REACHED), agent.stderr())
            self.assertEqual(len(self.trades(rig)), trades)
            log = rig.page()
            [target_page] = harness.page_targets()
            kept = harness.devtools(target_page, "Runtime.evaluate",
                                    {"expression": "window.__logJson()", "returnByValue": True})["result"]["value"]
            persisted = any(e["kind"] == "ready" and e["persist"] for e in log)
            last_load = max(e["load"] for e in log)
            key = lambda e: (e["load"], e["seq"], e["kind"])  # noqa: E731
            self.assertEqual([key(e) for e in json.loads(kept)],
                             [key(e) for e in log if persisted or e["load"] == last_load])
            return log
