"""Randomized sessions: the simulated page's seeded mixed mode (chaos=SEED: late, repeated, stacked and
missing notices, ignored clicks, slow closes, reloads, capped and lazy lists, 0 to 3 earlier trades), one
session a seed, each held against the page's own ledger. An ignored click is placed again (the balance
never fell by the stake); a session that stops through the failure path may do so only where even the
balance cannot tell (a reload took the watch away, a closed-trades list that cannot be told apart).
Meddled3, MeddledWarn3, ...: the same page with a trade placed by hand and a deposit (meddle=1), which the
books' check must notice at the first cycle after. Counts over many seeds: chaos_counts.py.

Run the seeds CI runs as ctest entries, or any seed by name: python3 chaos.py Seed7 Seed12
More seeds: VELMORA_CHAOS_SEEDS="1-100" python3 chaos.py (ranges and single seeds, comma-separated).
"""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from attribution_base import (AttributionScenario, CANNOT_TELL, MAY_BE_NO_TRADE, NO_TRADE, ORDER_KINDS,  # noqa: E402
                              failure_reason, journal_rows)
from harness import Rig  # noqa: E402
from scenario_base import settings  # noqa: E402
from seeds import seeds_of  # noqa: E402

# About ten to fifteen five-second trades at the page's 60 % wins, from the base stake of 1.
TARGET = "3"
# A slow close takes up to 11 s and a missing notice the whole wait: a few of those on top of the trades.
SESSION_WAIT = 420
SEED_NAME = re.compile(r"^Seed(\d+)$")
# The meddled sessions, made from their names' seeds: Meddled3 stops at the meddling, MeddledWarn3 notes it.
MEDDLED_NAME = re.compile(r"^Meddled(Warn)?(\d+)$")
IGNORED_THRICE = "the page took none"


class ChaosSession(AttributionScenario):
    seed = None

    def test_every_booking_agrees_with_the_page(self):
        with Rig("chaos=%d" % self.seed) as rig:
            status = rig.work()
            agent = rig.start_agent(status, settings(TARGET_PROFIT=TARGET))
            ending, texts = self.session_end(rig, agent, timeout=SESSION_WAIT)
            print("seed %d: %s" % (self.seed, summary(rig.page(), ending)), file=sys.stderr)
            self.assertPageTruth(rig, agent, status, ending)
            if ending == "failure":
                orders = [e for e in rig.page() if e["kind"] in ORDER_KINDS]
                reason = failure_reason(agent)
                if orders[-1]["kind"] == "ignored":
                    # Placed three times and ignored each time; or, where the balance could not tell (the
                    # page reloaded meanwhile), the agent must still say that the page may show no trade.
                    self.assertTrue(NO_TRADE in reason or MAY_BE_NO_TRADE in reason or IGNORED_THRICE in reason,
                                    reason)
                else:
                    self.assertIn(CANNOT_TELL, reason, "the failure path only where the list cannot tell")


class MeddledSession(AttributionScenario):
    """The randomized page with money moved by hand: a trade placed by hand and a deposit. The books must
    notice at the first cycle after each: the session ends there (BALANCE_CHECK unset: stop), or with
    BALANCE_CHECK=warn notes each and trades on, every booking still the page's."""
    seed = None
    mode = None

    def test_money_moved_by_hand_is_noticed_at_the_next_cycle(self):
        with Rig("chaos=%d&meddle=1" % self.seed) as rig:
            status = rig.work()
            extra = {"BALANCE_CHECK": self.mode} if self.mode else {}
            agent = rig.start_agent(status, settings(TARGET_PROFIT=TARGET, **extra))
            ending, texts = self.session_end(rig, agent, timeout=SESSION_WAIT)
            log = rig.page()
            print("seed %d meddled (%s): %s" % (self.seed, self.mode or "stop", summary(log, ending)), file=sys.stderr)
            moved = [e for e in log if e["kind"] in ("hand", "deposit")]
            self.assertTrue(moved, "the page moved no money before the session ended")
            rows = journal_rows(status)
            trades = [e for e in log if e["kind"] == "trade"]
            closed = {e["id"]: e for e in log if e["kind"] == "closed"}
            self.assertEqual([(r["direction"], float(r["stake"]), float(r["payout"])) for r in rows],
                             [(t["direction"], t["stake"], closed[t["id"]]["payout"]) for t in trades[:len(rows)]],
                             "journal rows against the page's ledger")
            differences = [line for line in agent.stderr().splitlines() if "differs from the books'" in line]
            if self.mode == "warn":
                # Both may come between two checks, and are then one difference.
                self.assertGreaterEqual(len(differences), 1, agent.stderr())
                self.assertLessEqual(len(differences), len(moved), agent.stderr())
                self.assertEqual(ending, "end", failure_reason(agent))
            else:
                self.assertEqual(ending, "failure")
                reason = failure_reason(agent)
                self.assertIn("differs from the books'", reason)
                first = log.index(moved[0])
                orders_after = [e for e in log[first:] if e["kind"] in ORDER_KINDS]
                self.assertLessEqual(len(orders_after), 1, "ended at the first cycle after the money moved")


def summary(log, ending):
    """What the page did in the session, for the test's output."""
    ready = log[0]
    plans = [e["plan"] for e in log if e["kind"] == "trade"]
    count = lambda key: sum(1 for p in plans if key in p)  # noqa: E731
    return ("%s after %d trades; history %d, stack %r, cap %d, lazy %s; slow %d, unnotified %d, late %d, "
            "repeated %d, reloads %d, ignored %d" % (
                ending, len(plans), ready["history"], ready["stack"], ready["cap"], ready["lazy"], count("closeMs"),
                sum(1 for p in plans if p.get("notify") is False), count("noticeDelay"), count("repeat"),
                sum(1 for e in log if e["kind"] == "reload"), sum(1 for e in log if e["kind"] == "ignored")))


def meddled_class(seed, mode):
    name = "Meddled%s%d" % ("Warn" if mode else "", seed)
    return type(name, (MeddledSession,), {"seed": seed, "mode": mode,
                                          "__doc__": "The meddled randomized page, seed %d." % seed})


for _seed in (3, 8):
    globals()["Meddled%d" % _seed] = meddled_class(_seed, None)
    globals()["MeddledWarn%d" % _seed] = meddled_class(_seed, "warn")


def seed_class(seed):
    return type("Seed%d" % seed, (ChaosSession,), {"seed": seed, "__doc__": "The randomized page, seed %d." % seed})


if __name__ == "__main__":
    names = [name for name in sys.argv[1:] if not name.startswith("-")]
    seeds = [int(SEED_NAME.match(name).group(1)) for name in names if SEED_NAME.match(name)]
    seeds += seeds_of(os.environ.get("VELMORA_CHAOS_SEEDS", ""))
    others = [name for name in names if not SEED_NAME.match(name)]
    if not seeds and not others:
        sys.exit("name a seed (Seed7, Meddled3) or set VELMORA_CHAOS_SEEDS")
    for seed in seeds:
        globals()["Seed%d" % seed] = seed_class(seed)
    for name in others:
        meddled = MEDDLED_NAME.match(name)
        if meddled and name not in globals():
            globals()[name] = meddled_class(int(meddled.group(2)), "warn" if meddled.group(1) else None)
    unittest.main(argv=[sys.argv[0], *["Seed%d" % seed for seed in dict.fromkeys(seeds)], *others], verbosity=2)
