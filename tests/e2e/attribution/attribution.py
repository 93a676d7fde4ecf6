"""End-to-end scenarios on pages where a trade's result could be mistaken for another trade's, or is on
screen only late or only somewhere else: earlier notifications still shown, a late or repeated notice of
the previous trade after the next click, a slow close, a capped or lazily rendered closed-trades list, an
account without earlier trades, a page that reloads itself, an order that the page ignores, a lost trade
listed where the closed-trades fallback does not look.

Each session is held against the page's own ledger: every journal row equals the trade its order opened
(direction, stake, payout) and the tracked balance ends where the page's does, or the session ended
through the failure path (the "Error" box, "stop", exit status 1, the reason on standard error) with every
earlier row right and no order after the one it could not read.

Run one scenario class with: python3 attribution.py <ClassName>
"""

import csv
import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "agent"))
import harness  # noqa: E402
from harness import BASE_SETTINGS, Rig  # noqa: E402
from scenarios import Scenario, WINDOW_WAIT  # noqa: E402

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


def settings(**changes):
    return dict(BASE_SETTINGS, **changes)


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


def first(log, kind, **fields):
    """The first entry of that kind whose fields have those values."""
    return next(e for e in log if e["kind"] == kind and all(e.get(k) == v for k, v in fields.items()))


class EarlierNotificationShown(AttributionScenario):
    """Notifications stack and outlive the next order. Each trade's result is the notification that came
    after its order, wherever the page puts it and whatever it says: a loss under a win still shown is a
    loss, so the next stake is the ladder's recovery stake, and the same payout twice is two trades."""

    CASES = [
        # name, page query, target profit, typed stakes, every later order placed with a notice shown
        ("a loss shown after the win still on screen", "outcomes=WLW&stack=after", "0.921", ["1.0", "1.0", "1.09"],
         True),
        ("a loss shown before the win still on screen", "outcomes=WLW&stack=before", "0.921", ["1.0", "1.0", "1.09"],
         True),
        # The closed-trades row comes first and may be booked before the notice: that is then shown late.
        ("the loss shown two seconds after its trade closed", "outcomes=WLW&stack=after&notydelay=2000", "0.921",
         ["1.0", "1.0", "1.09"], False),
        ("two wins in a row with the same payout", "outcomes=WW&stack=before", "1.5", ["1.0", "1.0"], True),
    ]

    def test_each_trade_booked_from_its_own_notification(self):
        for name, query, target, stakes, shown in self.CASES:
            with self.subTest(name), Rig(query) as rig:
                status = rig.work()
                agent = rig.start_agent(status, settings(TARGET_PROFIT=target))
                texts = self.dismiss(rig, agent, "Status", ["Tab", "space"])
                self.assertEnded(agent, 0)
                self.assertEqual(texts[:2], TARGET_REACHED)
                trades = self.trades(rig)
                self.assertEqual([t["text"] for t in trades], stakes)
                if shown:
                    # Every order after the first was placed with the notification before it still shown.
                    self.assertEqual([t["notices"] > 0 for t in trades], [False] + [True] * (len(trades) - 1))
                self.assertJournalMatchesPage(rig, status)
                self.assertPageTruth(rig, agent, status, "end")


class LateNotice(AttributionScenario):
    """The first trade's notice comes only after the second order: the first trade is read from the
    closed-trades list, and the second, a loss, must not be booked as the first one's win."""

    CASES = [
        ("held back until 1.5 s after the next order", "history=3&outcomes=WLW&late=1:1500"),
        ("every notice 6.5 s after its close", "history=3&outcomes=WLW&notydelay=6500"),
    ]

    def test_previous_trade_notice_after_the_next_click(self):
        for name, query in self.CASES:
            with self.subTest(name):
                log = self.assertReachesTarget(query)
                second_order = first(log, "trade", id=2)["at"]
                late = first(log, "notified", id=1)["at"]
                self.assertGreater(late, second_order, "the page showed trade 1's notice after order 2")


class RepeatedNotice(AttributionScenario):
    """The first trade's notice is shown again 2.5 s after it first came, by then after the second order."""

    def test_notice_shown_again_after_the_next_click(self):
        log = self.assertReachesTarget("outcomes=WLW&repeat=1:2500")
        again = first(log, "notified", id=1, again=True)["at"]
        self.assertGreater(again, first(log, "trade", id=2)["at"], "the repeat came after order 2")
        self.assertLess(again, first(log, "closed", id=2)["at"], "and before trade 2 closed")


class SlowClose(AttributionScenario):
    """The second trade closes 10 to 10.5 s after its order, after the wait for a five-second trade: it is
    booked when it closes, from its notice or, without one, from its closed-trades row."""

    CASES = [
        ("with its notice", "outcomes=WLW&slow=2:10000"),
        ("without a notice", "history=2&outcomes=WlW&slow=2:10500"),
    ]

    def test_trade_closing_after_the_wait(self):
        for name, query in self.CASES:
            with self.subTest(name):
                log = self.assertReachesTarget(query)
                closed = first(log, "closed", id=2)["at"] - first(log, "trade", id=2)["at"]
                self.assertGreaterEqual(closed, 10000)


class CappedList(AttributionScenario):
    """A closed-trades list that keeps only its newest rows is full before the order; a trade without a
    notice is read from the row that is new, although the list did not grow."""

    CASES = [
        ("three rows kept, the second trade unnotified", "history=3&cap=3&outcomes=WlW"),
        ("two rows kept, the first trade unnotified", "history=2&cap=2&outcomes=lWW", "0.921", 3),
    ]

    def test_row_new_in_a_full_list(self):
        for name, query, *rest in self.CASES:
            with self.subTest(name):
                self.assertReachesTarget(query, *rest)


class LazyList(AttributionScenario):
    """The closed-trades rows exist only while their tab is open, so before the first fallback the page
    shows none; a trade without a notice is still read from its own row."""

    CASES = [
        ("earlier trades, the first trade unnotified", "lazy=1&history=3&outcomes=lWW"),
        ("no earlier trades, the second trade unnotified", "lazy=1&outcomes=WlW"),
    ]

    def test_list_rendered_only_while_open(self):
        for name, query in self.CASES:
            with self.subTest(name):
                self.assertReachesTarget(query)


class EmptyHistory(AttributionScenario):
    """A new account: no closed trade listed before the first order, whose notice is missing."""

    def test_first_trade_read_from_an_empty_list(self):
        self.assertReachesTarget("history=0&outcomes=lWW")


class ReloadAfterBooking(AttributionScenario):
    """The page reloads itself shortly after the first trade closed: while the agent enters the next
    order, or while it waits for that order's result. The page keeps its account across the reload;
    the agent finds the page's elements again and books every trade as the page closed it."""

    CASES = [
        ("50 ms after the close, as the next cycle begins", "outcomes=WLW&reload=1:50"),
        ("0.2 s after the close, while the next order is entered", "outcomes=WLW&reload=1:200"),
        ("3 s after the close, while the next result is awaited", "outcomes=WLW&reload=1:3000"),
    ]

    def test_page_reloads_itself(self):
        for name, query in self.CASES:
            with self.subTest(name):
                log = self.assertReachesTarget(query)
                self.assertEqual(max(e["load"] for e in log), 2, "the page reloaded once")
                before = [e for e in log if e["load"] == 1 and e["kind"] in ("trade", "closed")]
                self.assertEqual(first(log, "ready", load=2)["balance"], before[-1]["balance"],
                                 "the reloaded page kept its account")


class OrderIgnored(AttributionScenario):
    """The page ignores an order: no trade, no notification, its balance as it was. The balance never fell
    by the stake, so the order is placed again, same stake and direction, and the session goes on to its
    target with every trade booked; an order ignored three times in a row ends the session through the
    failure path, nothing booked for it and no order after it."""

    CASES = [
        ("notifications give way to the next trade", "outcomes=WW&ignore=2"),
        ("notifications stack", "outcomes=WW&ignore=2&stack=after"),
        ("a new account without earlier trades, the first order", "ignore=1"),
        ("ignored twice", "outcomes=WW&ignore=2,3"),
    ]

    def test_an_ignored_order_is_placed_again(self):
        for name, query in self.CASES:
            with self.subTest(name), Rig(query) as rig:
                status = rig.work()
                agent = rig.start_agent(status, settings(TARGET_PROFIT="1.5"))
                ending, texts = self.session_end(rig, agent)
                self.assertPageTruth(rig, agent, status, ending)
                self.assertEqual(ending, "end", failure_reason(agent))
                ignored = rig.page("ignored")
                trades = self.trades(rig)
                self.assertTrue(ignored)
                # Each ignored click is followed by the same order again.
                self.assertEqual({(e["direction"], e["text"]) for e in ignored},
                                 {(t["direction"], t["text"]) for t in trades if t["order"] == ignored[-1]["order"] + 1})
                self.assertEqual(agent.stderr().count("placing it again"), len(ignored), agent.stderr())

    def test_an_order_ignored_three_times_ends_the_session(self):
        with Rig("outcomes=WW&ignore=2,3,4") as rig:
            status = rig.work()
            agent = rig.start_agent(status, settings(TARGET_PROFIT="1.5"))
            self.assertEndsOnFailurePath(rig, agent, status, ["placed 3 times and the page took none"])
            ignored = [e["order"] for e in rig.page("ignored")]
            self.assertEqual(ignored, [2, 3, 4], "no order after the third ignored one")


class LossNotListedWhereRead(AttributionScenario):
    """The second trade is lost without a notification, and its closed-trades amount lacks the class the
    fallback reads, so the first amount there is still the first trade's win: it is not booked again."""

    def test_fallback_that_cannot_find_this_trade(self):
        with Rig("outcomes=Wl&lostclass=price-down") as rig:
            status = rig.work()
            agent = rig.start_agent(status, settings(TARGET_PROFIT="1.5"))
            ending, _ = self.session_end(rig, agent)
            self.assertEqual(ending, "failure")
            self.assertEqual([(c["id"], c["outcome"], c["notified"]) for c in rig.page("closed")],
                             [(1, "win", True), (2, "loss", False)])
            self.assertEqual(len(self.trades(rig)), 2, "no order after the trade that could not be read")
            self.assertPageTruth(rig, agent, status, ending)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
