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

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from attribution_base import AttributionScenario, TARGET_REACHED, failure_reason  # noqa: E402
from harness import Rig  # noqa: E402
from scenario_base import settings  # noqa: E402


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
