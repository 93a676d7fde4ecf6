"""End-to-end scenarios on pages where a trade's result could be mistaken for another trade's: the previous
trade's notification still on screen when the next trade's result is awaited, an order that the page
ignores, a lost trade listed where the closed-trades fallback does not look. The agent books only what
it can tie to its own order; what it cannot, ends the session on the failure path (the "Error" box,
"stop", exit status 1, the reason on standard error) with nothing booked for it.

Run one scenario class with: python3 attribution.py <ClassName>
"""

import csv
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "agent"))
import harness  # noqa: E402
from harness import BASE_SETTINGS, Rig  # noqa: E402
from scenarios import Scenario, WINDOW_WAIT  # noqa: E402

CANNOT_TELL = "module_functions get_payout(): cannot tell the trade of this order: "
JOURNAL_LINES = ("velmora-agent: cycle ", "velmora-agent: session summary")


def settings(**changes):
    return dict(BASE_SETTINGS, **changes)


def journal_rows(status):
    """The journal's trades, without the markers of how each start ended."""
    with open(os.path.join(status.folder, "trade_journal.csv"), newline="") as f:
        return [row for row in csv.DictReader(f) if row["row_kind"] == "trade"]


class AttributionScenario(Scenario):
    def assertEndsOnFailurePath(self, rig, agent, status, named):
        """The "Error" box naming the reason, dismissed; exit status 1; "stop" written last; the reason as
        the first line on standard error that is not the journal's."""
        window = rig.screen.wait_window("Error", WINDOW_WAIT, agent)
        texts = rig.screen.wait_texts("Error")
        rig.screen.press(window, "Return")
        self.assertEnded(agent, 1)
        reasons = [line for line in agent.stderr().splitlines() if not line.startswith(JOURNAL_LINES)]
        self.assertTrue(reasons and reasons[0].startswith("velmora-agent: "), agent.stderr())
        for part in (CANNOT_TELL, *named):
            self.assertIn(part, reasons[0])
            self.assertTrue(any(part in text for text in texts), "the box names %r: %s" % (part, texts))
        self.assertEqual(status.statuses()[-1:], ["stop"])
        self.assertEqual(harness.trade_status_of(status.content()), "stop")

    def assertBookedOnly(self, rig, status, count):
        """The journal holds one row for each of the first count trades the page opened, as the page closed
        them, and nothing more."""
        rows = journal_rows(status)
        opened = self.trades(rig)[:count]
        closed = {e["id"]: e for e in rig.page("closed")}
        self.assertEqual([(float(r["stake"]), r["direction"], r["outcome"]) for r in rows],
                         [(t["stake"], t["direction"], closed[t["id"]]["outcome"]) for t in opened])


class EarlierNotificationShown(AttributionScenario):
    """Notifications stack and outlive the next order. Each trade's result is the notification that came
    after its order, wherever the page puts it and whatever it says: a loss under a win still shown is a
    loss, so the next stake is the ladder's recovery stake, and the same payout twice is two trades."""

    CASES = [
        # name, page query, target profit, typed stakes
        ("a loss shown after the win still on screen", "outcomes=WLW&stack=after", "0.921", ["1.0", "1.0", "1.09"]),
        ("a loss shown before the win still on screen", "outcomes=WLW&stack=before", "0.921", ["1.0", "1.0", "1.09"]),
        ("the loss shown two seconds after its trade closed", "outcomes=WLW&stack=after&notydelay=2000", "0.921",
         ["1.0", "1.0", "1.09"]),
        ("two wins in a row with the same payout", "outcomes=WW&stack=before", "1.5", ["1.0", "1.0"]),
    ]

    def test_each_trade_booked_from_its_own_notification(self):
        for name, query, target, stakes in self.CASES:
            with self.subTest(name), Rig(query) as rig:
                status = rig.work()
                agent = rig.start_agent(status, settings(TARGET_PROFIT=target))
                texts = self.dismiss(rig, agent, "Status", ["Tab", "space"])
                self.assertEnded(agent, 0)
                self.assertEqual(texts[:2], ["Congratulations!", "Target profit reached"])
                trades = self.trades(rig)
                self.assertEqual([t["text"] for t in trades], stakes)
                # Every order after the first was placed with the notification before it still shown.
                self.assertEqual([t["notices"] > 0 for t in trades], [False] + [True] * (len(trades) - 1))
                self.assertJournalMatchesPage(rig, status)


class OrderIgnored(AttributionScenario):
    """The page ignores the second order: no trade, no notification, the first trade's notification and
    closed-trades entry as they were. Nothing is booked for it and no further order is placed."""

    CASES = [
        ("notifications give way to the next trade", "outcomes=WW&ignore=2"),
        ("notifications stack", "outcomes=WW&ignore=2&stack=after"),
    ]

    def test_nothing_booked_for_an_order_that_opened_no_trade(self):
        for name, query in self.CASES:
            with self.subTest(name), Rig(query) as rig:
                status = rig.work()
                agent = rig.start_agent(status, settings(TARGET_PROFIT="1.5"))
                self.assertEndsOnFailurePath(rig, agent, status, [
                    "no new deal-close notification within 6 s (1 from before the order still shown)",
                    "holds 1 amount now and held 1 before the order"])
                self.assertEqual(len(self.trades(rig)), 1)
                self.assertEqual([e["order"] for e in rig.page("ignored")], [2], "no order after the ignored one")
                self.assertJournalMatchesPage(rig, status)


class LossNotListedWhereRead(AttributionScenario):
    """The second trade is lost without a notification, and its closed-trades amount lacks the class the
    fallback reads, so the first amount there is still the first trade's win: it is not booked again."""

    def test_fallback_that_cannot_find_this_trade(self):
        with Rig("outcomes=Wl&lostclass=price-down") as rig:
            status = rig.work()
            agent = rig.start_agent(status, settings(TARGET_PROFIT="1.5"))
            self.assertEndsOnFailurePath(rig, agent, status, [
                "no new deal-close notification within 6 s (0 from before the order still shown)",
                "holds 1 amount now and held 1 before the order"])
            self.assertEqual([(c["id"], c["outcome"], c["notified"]) for c in rig.page("closed")],
                             [(1, "win", True), (2, "loss", False)])
            self.assertEqual(len(self.trades(rig)), 2, "no order after the trade that could not be read")
            self.assertBookedOnly(rig, status, 1)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
