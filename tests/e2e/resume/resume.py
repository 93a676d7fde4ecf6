"""End-to-end scenarios of a controller that restarts the agent with RESUME_SESSION=1: after a kill while a
trade is open, after the failure path of an order the page ignored, and with a balance that no longer fits
the books; and the heartbeat that lets the controller tell a hang from a long wait, through a whole
session with a pause and the end window.

Run one scenario class with: python3 resume.py <ClassName>
"""

import csv
import os
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import BASE_SETTINGS, Rig, read_heartbeat  # noqa: E402
from scenario_base import END_SEQUENCE, Scenario, WINDOW_WAIT  # noqa: E402

JOURNAL = "trade_journal.csv"
BOOKED = ("trade", "settled")


def settings(**changes):
    """The rig's settings with RESUME_SESSION=1 and the changes; a change to None leaves the variable out."""
    merged = dict(BASE_SETTINGS, RESUME_SESSION="1")
    merged.update(changes)
    return {name: value for name, value in merged.items() if value is not None}


def journal(status):
    with open(os.path.join(status.folder, JOURNAL), newline="") as f:
        return list(csv.DictReader(f))


class HeartbeatWatch:
    """Reads the heartbeat every 20 ms and keeps each version that differs from the one before."""

    def __init__(self, folder):
        self.folder = folder
        self.seen = []
        self._running = True
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _watch(self):
        while self._running:
            beat = read_heartbeat(self.folder)
            with self._lock:
                if beat and (not self.seen or self.seen[-1] != beat):
                    self.seen.append(beat)
            time.sleep(0.02)

    def versions(self):
        with self._lock:
            return list(self.seen)

    def wait(self, predicate, timeout, since=None):
        """The first version from now on (or from index since) that satisfies predicate; fails when none comes
        in time."""
        start = len(self.versions()) if since is None else since
        deadline = time.time() + timeout
        while time.time() < deadline:
            for beat in self.versions()[start:]:
                if predicate(beat):
                    return beat
            time.sleep(0.05)
        raise AssertionError("no heartbeat like that within %ss; last: %s" % (timeout, self.versions()[-1:]))

    def close(self):
        self._running = False
        self._thread.join()


def states(versions):
    """The STATE (with the window's title) of each version, repeats folded."""
    folded = []
    for beat in versions:
        state = beat["STATE"] + (":" + beat["WINDOW"] if beat["WINDOW"] else "")
        if not folded or folded[-1] != state:
            folded.append(state)
    return folded


class ResumeScenario(Scenario):
    def assertSubsequence(self, wanted, seen):
        position = 0
        for item in seen:
            if position < len(wanted) and item == wanted[position]:
                position += 1
        self.assertEqual(position, len(wanted), "%s not in order within %s" % (wanted, seen))

    def stakes(self, rig):
        return [t["text"] for t in self.trades(rig)]


class KilledWhileATradeIsOpen(ResumeScenario):
    """Killed while its third trade (a loss after two losses) is open: the next start waits for that trade,
    books it as lost from the balance, goes on at the fourth ladder stake, and ends at the target counted
    from the first start."""

    def test_resumes_up_the_ladder(self):
        with Rig("outcomes=LLLWW") as rig:
            status = rig.work()
            env = settings(TARGET_PROFIT="0.9")
            first = rig.start_agent(status, env)
            self.assertTrue(rig.server.wait_for(lambda e: e["kind"] == "trade" and e["id"] == 3, 3 * WINDOW_WAIT),
                            "no third trade; stderr:\n%s" % first.stderr())
            beat = HeartbeatWatch(status.folder).wait(
                lambda b: b["STATE"] == "waiting_result" and b["TRADE"] == "3", 10)
            self.assertEqual(beat["PID"], str(first.process.pid))
            self.assertEqual(beat["LAST_BOOKED"], "2")
            self.assertTrue(beat["RESULT_DUE"], beat)
            first.process.kill()
            first.process.wait(10)
            self.assertEqual([c["id"] for c in rig.page("closed")], [1, 2], "killed while the third was open")

            second = rig.start_agent(status, env)
            texts = self.dismiss(rig, second, "Status", ["Tab", "space"])
            self.assertEnded(second, 0)
            self.assertEqual(texts[:3], ["Congratulations!", "Target profit reached", "Profit: $0.91"])
            self.assertEqual(self.stakes(rig), ["1.0", "1.09", "2.27", "4.73", "1.0"])
            self.assertEqual(status.statuses(), END_SEQUENCE, "no trade-capital step again")
            self.assertIn("Starting Balance 9995.64\n", second.stdout())
            self.assertNotIn("cannot resume", second.stderr())

            rows = journal(status)
            booked = [r for r in rows if r["row_kind"] in BOOKED]
            self.assertEqual([(r["cycle"], r["row_kind"], r["outcome"], r["stake"]) for r in booked],
                             [("1", "trade", "loss", "1.00"), ("2", "trade", "loss", "1.09"),
                              ("3", "settled", "loss", "2.27"), ("4", "trade", "win", "4.73"),
                              ("5", "trade", "win", "1.00")])
            self.assertEqual({r["session_id"] for r in rows}, {booked[0]["session_start"]}, "one session")
            self.assertEqual(len({r["session_start"] for r in booked}), 2, "over two starts")
            self.assertEqual(rows[-1]["row_kind"], "orderly_end")
            self.assertEqual(read_heartbeat(status.folder)["STATE"], "ending")


class StoppedAfterAnIgnoredClick(ResumeScenario):
    """The page ignores the third order and both times it is placed again, so the agent ends on the failure
    path. The next start waits the last attempt's time out and finds the balance as the books left it: no
    trade opened, nothing is booked for it, and the same stake goes again."""

    def test_resumes_at_the_same_stake(self):
        with Rig("outcomes=LLWW&ignore=3,4,5") as rig:
            status = rig.work()
            env = settings(TARGET_PROFIT="0.9")
            first = rig.start_agent(status, env)
            window = rig.screen.wait_window("Error", 3 * WINDOW_WAIT, first)
            rig.screen.press(window, "Return")
            self.assertEnded(first, 1)
            self.assertEqual(journal(status)[-1]["row_kind"], "failure_end")

            second = rig.start_agent(status, env)
            texts = self.dismiss(rig, second, "Status", ["Tab", "space"])
            self.assertEnded(second, 0)
            self.assertEqual(texts[:3], ["Congratulations!", "Target profit reached", "Profit: $0.92"])
            self.assertEqual([e["text"] for e in rig.page("ignored")], ["2.27"] * 3)
            self.assertEqual(self.stakes(rig), ["1.0", "1.09", "2.27", "1.0"])
            booked = [r for r in journal(status) if r["row_kind"] in BOOKED]
            self.assertEqual([(r["row_kind"], r["outcome"], r["stake"]) for r in booked],
                             [("trade", "loss", "1.00"), ("trade", "loss", "1.09"), ("trade", "win", "2.27"),
                              ("trade", "win", "1.00")])
            self.assertEqual([r["cycle"] for r in booked], ["1", "2", "3", "4"], "no trade the page never had")
            self.assertEqual(len({r["session_id"] for r in booked}), 1)


class BalanceDoesNotFit(ResumeScenario):
    """The journal's last session was killed at a tracked balance 10 below the page's now (a deposit came
    between): the start says it cannot resume, notes that in the journal and trades a fresh session."""

    SESSION = "2026-12-24T09:00:00.000Z"

    def test_starts_fresh_and_says_why(self):
        with Rig("outcomes=W") as rig:
            status = rig.work()
            row = {"session_start": self.SESSION, "cycle": "2", "edition": "", "order_time": "2026-12-24T09:01:00.000Z",
                   "direction": "call", "stake": "1.09", "payout": "0.0", "outcome": "loss", "profit_booked": "-1.09",
                   "tracked_balance": "9990.0", "total_profit": "0.0", "total_loss": "2.09",
                   "losses_since_last_win": "2", "consecutive_losses": "2", "payout_read_from": "notification",
                   "payout_ms_after_click": "4210", "session_id": self.SESSION,
                   "row_kind": "trade", "starting_balance": "9992.09", "trade_capital": "100.0", "next_stake": "2.27",
                   "next_direction": "call", "next_consecutive_losses": "2", "note": ""}
            with open(os.path.join(status.folder, JOURNAL), "w", newline="") as f:
                writer = csv.DictWriter(f, fieldnames=list(row))
                writer.writeheader()
                writer.writerow(row)

            agent = rig.start_agent(status, settings(TARGET_PROFIT="0.9"))
            self.dismiss(rig, agent, "Status", ["Tab", "space"])
            self.assertEnded(agent, 0)
            said = [line for line in agent.stderr().splitlines() if "cannot resume" in line]
            self.assertEqual(len(said), 1, agent.stderr())
            self.assertIn("cannot resume the session %s after its trade 2: the page's balance stands 10.0 from the "
                          "tracked balance" % self.SESSION, said[0])
            self.assertIn("a fresh session starts", said[0])
            self.assertEqual(self.stakes(rig), ["1.0"], "the base stake of a fresh session")

            rows = [r for r in journal(status) if r["row_kind"] not in ("settings", "intent")]
            self.assertEqual([r["row_kind"] for r in rows],
                             ["trade", "not_resumed", "session_start", "trade", "orderly_end"])
            self.assertEqual(rows[1]["session_id"], self.SESSION)
            self.assertIn("a deposit, a withdrawal or a trade by hand", rows[1]["note"])
            self.assertNotEqual(rows[2]["session_id"], self.SESSION)
            self.assertEqual(rows[3]["starting_balance"], "10000.00")


class HeartbeatThroughASession(ResumeScenario):
    """The heartbeat through a whole session with a pause and the end window: each state in turn, the
    agent's process id, and fresh times during a 15-second trade, the held pause and the window."""

    def test_heartbeat_follows_the_session(self):
        with Rig("outcomes=WW") as rig:
            status = rig.work()
            agent = rig.start_agent(status, settings(TARGET_PROFIT="1.5", TIME_PERIOD="S15", RESUME_SESSION=None))
            watch = HeartbeatWatch(status.folder)
            try:
                waiting = watch.wait(lambda b: b["STATE"] == "waiting_result" and b["TRADE"] == "1", WINDOW_WAIT)
                # A refresh during the trade, and the controller asks for a pause meanwhile.
                watch.wait(lambda b: b["STATE"] == "waiting_result" and b["UPDATED"] != waiting["UPDATED"], 10)
                status.write("pause")
                window = rig.screen.wait_window("Trading Paused", WINDOW_WAIT, agent)
                shown = watch.wait(lambda b: b["WINDOW"] == "Trading Paused", 10)
                watch.wait(lambda b: b["WINDOW"] == "Trading Paused" and b["UPDATED"] != shown["UPDATED"], 10)
                rig.screen.press(window, "Tab", "space")
                held = watch.wait(lambda b: b["STATE"] == "paused", 10)
                watch.wait(lambda b: b["STATE"] == "paused" and b["UPDATED"] != held["UPDATED"], 10)
                self.assertEqual((held["TRADE"], held["LAST_BOOKED"]), ("2", "1"))
                status.write("resume")
                window = rig.screen.wait_window("Status", WINDOW_WAIT, agent)
                shown = watch.wait(lambda b: b["WINDOW"] == "Status", 10)
                watch.wait(lambda b: b["WINDOW"] == "Status" and b["UPDATED"] != shown["UPDATED"], 10)
                rig.screen.press(window, "Tab", "space")
                self.assertEnded(agent, 0)
                watch.wait(lambda b: b["STATE"] == "ending", 10, since=0)
            finally:
                watch.close()

            versions = watch.versions()
            self.assertEqual({b["PID"] for b in versions}, {str(agent.process.pid)})
            self.assertSubsequence(["attaching", "trading", "waiting_result", "trading", "window:Trading Paused",
                                    "paused", "waiting_result", "trading", "window:Status", "ending"],
                                   states(versions))
            due = [b["RESULT_DUE"] for b in versions if b["STATE"] == "waiting_result"]
            self.assertTrue(all(due), "every result wait says until when")
            self.assertEqual([b["LAST_BOOKED"] for b in versions if b["STATE"] == "ending"][-1], "2")
            self.assertEqual(self.stakes(rig), ["1.0", "1.0"])



class HoldForThePayoutRate(ResumeScenario):
    """MIN_PAYOUT_RATE above the page's rate: the order waits, the heartbeat says why and stays fresh, the
    status file is left alone; the controller's pause during the hold runs the pause as between trades,
    and after resume the order waits again. Edition amber first switches to the top pair, whose rate lets
    the order go."""

    def test_a_low_rate_holds_the_order_until_the_controller_pauses(self):
        with Rig("outcomes=WW&rate=70") as rig:
            status = rig.work()
            agent = rig.start_agent(status, settings(MIN_PAYOUT_RATE="0.8", RESUME_SESSION=None))
            watch = HeartbeatWatch(status.folder)
            try:
                held = watch.wait(lambda b: b["STATE"] == "holding", WINDOW_WAIT)
                self.assertEqual(held["HOLD_REASON"], "the payout rate 0.7 is below MIN_PAYOUT_RATE 0.8")
                self.assertEqual(held["TRADE"], "1")
                watch.wait(lambda b: b["STATE"] == "holding" and b["UPDATED"] != held["UPDATED"], 5)
                self.assertEqual(status.statuses(), [])
                status.write("pause")
                window = rig.screen.wait_window("Trading Paused", WINDOW_WAIT, agent)
                rig.screen.press(window, "Tab", "space")
                watch.wait(lambda b: b["STATE"] == "paused", 10)
                status.write("resume")
                again = watch.wait(lambda b: b["STATE"] == "holding", 10)
                self.assertEqual(again["HOLD_REASON"], held["HOLD_REASON"])
                self.assertIsNone(agent.process.poll(), agent.stderr())
            finally:
                watch.close()
                agent.stop()
            self.assertEqual(status.statuses(), ["idle", "hold_pause"])
            self.assertEqual(self.stakes(rig), [], "no order while the rate is low")

    def test_amber_switches_to_the_top_pair_first(self):
        with Rig("outcomes=WW&rate=70") as rig:
            status = rig.work()
            agent = rig.start_agent(status, settings(MIN_PAYOUT_RATE="0.8", BOT_VERSION="amber", TARGET_PROFIT="1.5",
                                                     RESUME_SESSION=None))
            watch = HeartbeatWatch(status.folder)
            try:
                shown = self.dismiss(rig, agent, "Status", ["Tab", "space"])
                self.assertEnded(agent, 0)
            finally:
                watch.close()
            self.assertEqual(shown[:2], ["Congratulations!", "Target profit reached"])
            self.assertNotIn("holding", states(watch.versions()))
            self.assertEqual(self.stakes(rig), ["1.0", "1.0"])
            self.assertEqual({e["rate"] for e in rig.page("trade")}, {92})


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
