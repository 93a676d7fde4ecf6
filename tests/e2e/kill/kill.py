"""Kill anywhere, lose nothing: a session on the simulated page is killed with SIGKILL, by its process id, at
seeded moments (in the 3 s after a click, while a result is awaited, on a slow close, between a booking and
the next order, while an end window is up, while held in a pause) and restarted with RESUME_SESSION=1, as
a controller would, until it ends in the orderly way or the restarts run out. Then the books are held to
the page's own ledger:

- every trade the page opened is booked exactly once, with its direction, stake and the page's payout;
- no order goes out while another trade of the session is still open on the page;
- no stake after an end: a trade placed once the page's books met a stop test belongs to a fresh session;
- the ladder goes on where it stopped: each stake is the ladder's after the page's outcomes before it;
- the final tracked balance is the page's balance;
- a start that finds the session held in a pause places nothing until the controller writes "resume".

Each seed draws its page (random outcomes to a small target, all wins, all losses to the recovery-fund
end, a small balance to zero) and its kills. One line a seed says what happened and what went wrong.

Run seeds by name: python3 kill.py Seed3 Seed8; or VELMORA_KILL_SEEDS="1-20" python3 kill.py. With
VELMORA_KILL_CONTROL=1 the same seeds run without a kill. A rig folder kept with VELMORA_E2E_KEEP=1 is judged
again, without a run, by: python3 kill.py --verdict <rig folder> <seed>.
Many seeds side by side, each in a network namespace of its own: tests/e2e/kill/run (see there).
"""

import contextlib
import csv
import datetime
import json
import os
import random
import re
import signal
import sqlite3
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from harness import BASE_SETTINGS, Rig, read_heartbeat  # noqa: E402
from seeds import seeds_of  # noqa: E402

SEED_NAME = re.compile(r"^Seed(\d+)$")
RESULT_PREFIX = "kill-seed-result: "
BOOKED_KINDS = ("trade", "settled", "settled_by_balance", "")

# What the agent books with (the page pays whole cents of the same rate).
PROFIT_PERCENT = 0.92
BASE_STAKE = 1.0
TRADE_SECONDS = 5
SLOW_CLOSE_MS = 11000
# From the agent's order time to the page's stamp of the click: the stake typed, the button clicked.
CLICK_SLACK_MS = 3000
# A start held in a pause is watched this long before the controller writes "resume": long enough for a
# start that does not hold to attach and place its order.
HOLD_WATCH = 10.0
# One start that neither ends nor is killed in this time is stuck.
START_LIMIT = 150.0
SESSION_LIMIT = 420.0

# The windows a start may show, with the keys that answer them.
WINDOW_KEYS = {"Status": ["Tab", "space"], "Error": ["Return"], "Trade Capital Error": ["Return"],
               "Trading Paused": ["Tab", "space"]}
WINDOW_PATTERN = "^(%s)$" % "|".join(re.escape(title) for title in WINDOW_KEYS)

# The pages a seed may trade on: the page's query and the settings that end the session there.
VARIANTS = {
    # Random outcomes (60 % wins, 5 % draws) to a target of two wins at the base stake.
    "target": lambda seed, rng: ("seed=%d" % seed, {"TARGET_PROFIT": "1.8", "TRADE_CAPITAL": "100"}),
    # Every trade won: three of them reach the target.
    "wins": lambda seed, rng: ("outcomes=" + "W" * 12, {"TARGET_PROFIT": "2.7", "TRADE_CAPITAL": "100"}),
    # Every trade lost, with a capital that the ladder uses up in three (5) or four (10) trades.
    "recovery": lambda seed, rng: ("outcomes=" + "L" * 16,
                                   {"TARGET_PROFIT": "1.8", "TRADE_CAPITAL": rng.choice(["5", "10"])}),
    # Every trade lost on an account of 2: the second stake falls back to the base stake, then zero.
    "zero": lambda seed, rng: ("outcomes=" + "L" * 16 + "&balance=2", {"TARGET_PROFIT": "1.8", "TRADE_CAPITAL": "2"}),
}
VARIANT_WEIGHTS = {"target": 4, "wins": 2, "recovery": 3, "zero": 2}
MOMENTS = ("after_click", "awaiting", "slow_close", "between", "paused")


def plan_of(seed):
    """The seed's page, settings and kills. Each kill waits for its moment from the skip-th trade of the
    start it kills on (slow_close: the slow trade itself); an end-window kill, when drawn, comes last."""
    rng = random.Random(seed)
    variant = rng.choices(list(VARIANT_WEIGHTS), weights=list(VARIANT_WEIGHTS.values()))[0]
    query, changes = VARIANTS[variant](seed, rng)
    kills = []
    for _ in range(rng.choice([1, 2, 2, 3])):
        moment = rng.choice(MOMENTS)
        if moment == "slow_close" and any(k["moment"] == "slow_close" for k in kills):
            moment = "awaiting"
        # The short sessions (three or four trades, two on the small account) have no trade to spare.
        skip = rng.choice([0, 0, 1]) if variant in ("target", "wins") else 0
        kills.append({"moment": moment, "skip": skip, "delay": rng.random()})
    slow = [k for k in kills if k["moment"] == "slow_close"]
    if slow:
        # The slow trade: one of the first two after the kills before it, as the page counts.
        slow[0]["trade"] = 1 + kills.index(slow[0]) + rng.randrange(2)
        query += "&slow=%d:%d" % (slow[0]["trade"], SLOW_CLOSE_MS)
    if rng.random() < 0.5:
        kills.append({"moment": "end_window", "skip": 0, "delay": rng.random()})
    if os.environ.get("VELMORA_KILL_CONTROL") == "1":
        kills = []  # the same page and settings, never killed: what the checks say of a session left alone
    settings = dict(BASE_SETTINGS, RESUME_SESSION="1", TIME_PERIOD="S5", TRADE_STYLE="Slide", TRADE_TYPE="call",
                    TRADE_AMOUNT="1", STACK_METHOD="Nuvra", **changes)
    return {"seed": seed, "variant": variant, "query": query + "&persist=1", "settings": settings, "kills": kills,
            "restart_pause": [rng.uniform(0.2, 2.0) for _ in range(16)]}


def ladder_stake(num_losses):
    """The stake after num_losses losses since the last win (stack method Nuvra: no martingale profit), as
    the agent's ladder gives it: the exact stakes climbed, the result rounded to cents."""
    cumulative, stake = 0.0, BASE_STAKE
    for _ in range(num_losses):
        cumulative += stake
        stake = cumulative / PROFIT_PERCENT
    return float("%.2f" % stake)


def read_journal(folder):
    """Every row of the record, oldest first: trade_journal.db when there is one, else the CSV copy."""
    database = os.path.join(folder, "trade_journal.db")
    if os.path.exists(database):
        # Read-only where it can; a record a killed start left with a journal to roll back needs writing.
        for address, uri in (("file:%s?mode=ro" % database, True), (database, False)):
            try:
                with contextlib.closing(sqlite3.connect(address, uri=uri)) as connection:
                    connection.row_factory = sqlite3.Row
                    rows = connection.execute("SELECT * FROM journal ORDER BY id").fetchall()
                return [{k: ("" if row[k] is None else row[k]) for k in row.keys()} for row in rows], \
                    "trade_journal.db"
            except sqlite3.OperationalError:
                if not uri:
                    raise
    path = os.path.join(folder, "trade_journal.csv")
    if not os.path.exists(path):
        return [], "no journal"
    with open(path, newline="") as f:
        return list(csv.DictReader(f)), "trade_journal.csv"


def order_ms(row):
    """A row's order time as the page's clock counts it (ms since 1970), or None."""
    text = row.get("order_time") or ""
    try:
        moment = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc)
    except ValueError:
        return None
    return moment.timestamp() * 1000


def money(value):
    return "%.2f" % float(value)


class KillSession:
    """One seed's session: its rig, its starts and kills, and what the page and the journal said."""

    def __init__(self, rig, plan):
        self.rig, self.plan = rig, plan
        self.status = rig.work()
        self.work_folder = self.status.folder
        self.log = None  # the page's log, once the session is over
        self.kills = list(plan["kills"])
        self.made = []          # the kills made: moment, the trade, whether it was open, the heartbeat's state
        self.starts = []        # per start: pid, time, how it ended
        self.held = []          # per start after a kill in a pause: the orders it placed before "resume"
        self.end_windows = []   # the end windows' texts, as dismissed
        self.end_trades = []    # the page's last trade when each end window came
        self.notes = []         # what kept the session from an orderly end
        self.ended = False      # an orderly end, its window dismissed and exit 0
        self.resume_owed = False  # a kill in a pause left "hold_pause" that the controller has not answered

    # --- the page ---------------------------------------------------------------------------------------
    def page(self, kind):
        log = self.log if self.log is not None else self.rig.page()
        return [e for e in log if e["kind"] == kind]

    def trades(self):
        return self.page("trade")

    def closed(self):
        return {e["id"]: e for e in self.page("closed")}

    def keep_log(self):
        """The page's log beside the journal, for a verdict read again later (--verdict)."""
        self.log = self.rig.page()
        with open(os.path.join(self.work_folder, "page-log.json"), "w") as out:
            json.dump({"log": self.log, "ended": self.ended, "end_windows": self.end_windows, "notes": self.notes,
                       "held": self.held, "made": self.made, "starts": self.starts,
                       "end_trades": self.end_trades}, out)

    # --- one start --------------------------------------------------------------------------------------
    def run(self):
        deadline = time.time() + SESSION_LIMIT
        for index in range(len(self.plan["kills"]) + 4):
            if time.time() > deadline:
                self.notes.append("the session did not end within %ds" % SESSION_LIMIT)
                return
            agent = self.rig.start_agent(self.status, self.plan["settings"], label="start%d" % (index + 1))
            start = {"pid": agent.process.pid, "at": time.time(), "trades_before": len(self.trades())}
            self.starts.append(start)
            outcome = self.drive(agent, start, self.resume_owed)
            start["ended"] = outcome
            if outcome == "orderly":
                self.ended = True
                return
            if outcome == "stuck":
                return
            time.sleep(self.plan["restart_pause"][index % len(self.plan["restart_pause"])])
        self.notes.append("no orderly end after %d starts" % len(self.starts))

    def settle(self):
        """Waits until the page has closed every trade (a slow one takes 11 s), so the verdict reads it whole."""
        deadline = time.time() + SLOW_CLOSE_MS / 1000.0 + 4
        while time.time() < deadline and any(t["id"] not in self.closed() for t in self.trades()):
            time.sleep(0.2)

    def kill(self, agent, kill, when):
        beat = read_heartbeat(self.status.folder) or {}
        killed_at = time.time()
        os.kill(agent.process.pid, signal.SIGKILL)
        agent.process.wait(10)
        # A click the agent had sent just before still reaches the page through its driver, which lives on:
        # the page's ledger a moment later tells which trade was the last, and whether it was open.
        time.sleep(0.5)
        trades = [t for t in self.trades() if t["received"] <= killed_at + 0.5]
        last = trades[-1] if trades else None
        close = self.closed().get(last["id"]) if last else None
        self.made.append({"moment": kill["moment"], "trade": last["id"] if last else 0,
                          "open": bool(last) and (close is None or close["received"] > killed_at),
                          "state": beat.get("STATE", ""), "window": beat.get("WINDOW", ""), "at": when})
        self.kills.remove(kill)
        if kill["moment"] == "paused":
            self.resume_owed = True
        return "killed"

    def drive(self, agent, start, held):
        """Watches one start until it ends or its kill comes; answers its windows. Returns "killed",
        "orderly" (exit 0 after an end window or the capital's error box), "failure" (exit 1 after the
        error box), "exit N" or "stuck"."""
        kill = self.kills[0] if self.kills else None
        started = time.time()
        resume_at = started + HOLD_WATCH if held else None
        if held:
            self.held.append({"pid": agent.process.pid, "orders": []})
        moment = {"kill_at": None, "paused_asked": False, "booked": None}
        seen_end = None
        while True:
            now = time.time()
            code = agent.process.poll()
            if code is not None:
                if code == 0 and seen_end in ("Status", "Trade Capital Error"):
                    return "orderly"
                return "failure" if code == 1 and seen_end == "Error" else "exit %d" % code
            if now - started > START_LIMIT:
                self.notes.append("start %d neither ended nor reached its kill in %ds (heartbeat %s)"
                                  % (len(self.starts), START_LIMIT, read_heartbeat(self.status.folder)))
                agent.stop()
                return "stuck"
            mine = [t for t in self.trades()[start["trades_before"]:]]
            if resume_at is not None:
                self.held[-1]["orders"] = [t["id"] for t in mine]
                if now >= resume_at:
                    self.status.write("resume")
                    self.resume_owed = False
                    resume_at = None
            title, window = self.window()
            if title:
                if title in ("Status", "Trade Capital Error", "Error"):
                    if title == "Status" and seen_end != "Status":
                        self.end_trades.append(mine[-1]["id"] if mine else (self.trades() or [{"id": 0}])[-1]["id"])
                    seen_end = title
                if title == "Status" and kill and kill["moment"] == "end_window":
                    time.sleep(0.3 + 1.5 * kill["delay"])
                    return self.kill(agent, kill, "the end window up")
                texts = self.rig.screen.wait_texts(title, timeout=3)
                if title == "Status":
                    self.end_windows.append(texts[:2])
                self.rig.screen.press(window, *WINDOW_KEYS[title])
                self.wait_gone(title, window)
                continue
            if kill and self.ready(kill, moment, mine, start, now):
                return self.kill(agent, kill, kill["moment"])
            time.sleep(0.05)

    def window(self):
        ids = self.rig.screen._xdotool("search", "--onlyvisible", "--name", WINDOW_PATTERN).stdout.split()
        for window in ids:
            name = self.rig.screen._xdotool("getwindowname", window).stdout.strip()
            if name in WINDOW_KEYS:
                return name, window
        return None, None

    def wait_gone(self, title, window):
        deadline = time.time() + 10
        while window in self.rig.screen.visible(title) and time.time() < deadline:
            time.sleep(0.1)

    def ready(self, kill, moment, mine, start, now):
        """Whether the kill's moment has come for this start."""
        name = kill["moment"]
        eligible = [t for t in mine if t["id"] >= start["trades_before"] + 1 + kill["skip"]]
        if name in ("after_click", "awaiting", "slow_close"):
            closed = self.closed()
            if name == "slow_close":
                # A slow trade that an earlier start placed, or that closed before its moment (a start
                # slower than the page), leaves the kill to the next trade awaited.
                slow = [t for t in mine if t["id"] == kill["trade"]]
                if kill["trade"] <= start["trades_before"] or (slow and slow[0]["id"] in closed):
                    kill["moment"] = "awaiting"
                    return False
                eligible = slow
            eligible = [t for t in eligible if t["id"] not in closed]
            if not eligible:
                return False
            trade = eligible[0]
            if moment["kill_at"] is None or moment.get("trade") != trade["id"]:
                spans = {"after_click": (0.05, 2.9), "awaiting": (3.0, TRADE_SECONDS - 0.4),
                         "slow_close": (TRADE_SECONDS + 0.5, SLOW_CLOSE_MS / 1000.0 - 0.6)}
                low, high = spans[name]
                moment["trade"], moment["kill_at"] = trade["id"], trade["received"] + low + (high - low) * kill["delay"]
            return now >= moment["kill_at"]
        if name in ("between", "paused"):
            closed = self.closed()
            done = [t for t in eligible if t["id"] in closed]
            beat = read_heartbeat(self.status.folder) or {}
            booked = beat.get("PID") == str(start["pid"]) and beat.get("STATE") == "trading" and done and \
                beat.get("LAST_BOOKED") == str(done[-1]["id"])
            if name == "between":
                return bool(booked) and mine[-1]["id"] in closed
            if not moment["paused_asked"]:
                if booked:
                    self.status.write("pause")
                    moment["paused_asked"] = True
                return False
            return beat.get("PID") == str(start["pid"]) and beat.get("STATE") == "paused"
        return False

    # --- the books against the page -----------------------------------------------------------------------
    def verdict(self):
        """What went wrong, by kind, each a list of sentences; and the facts for the counts."""
        settings = self.plan["settings"]
        target, capital = float(settings["TARGET_PROFIT"]), float(settings["TRADE_CAPITAL"])
        trades = sorted(self.trades(), key=lambda t: t["id"])
        closed = self.closed()
        rows, source = read_journal(self.work_folder)
        booked = [r for r in rows if r.get("row_kind", "") in BOOKED_KINDS]
        faults = {"books": [], "beside": [], "after_end": [], "ladder": [], "held": [], "end": list(self.notes)}

        # Booked exactly once, as the page closed it: the journal's bookings and the page's trades, each as
        # (direction, stake, payout), matched in order; what stays unmatched on either side is a fault.
        def key_of_trade(trade):
            close = closed.get(trade["id"])
            return (trade["direction"], money(trade["stake"]), money(close["payout"]) if close else "open")

        def key_of_row(row):
            return (row["direction"], money(row["stake"]), money(row["payout"]))

        def said_trade(trade):
            return "page trade %d (%s %s, paid %s)" % ((trade["id"],) + key_of_trade(trade))

        def said_row(index):
            row = booked[index]
            return "booked row %d (%s %s %s paid %s, %s, read from %s)" % (
                index + 1, row["direction"], money(row["stake"]), row["outcome"], money(row["payout"]),
                row["row_kind"] or "trade", row.get("payout_read_from", "") or "?")

        # A trade row's order time is taken just before the click, which the page stamps on the same clock;
        # a row a restart settled is written later, at whatever time the restart settled it.
        def timed_right(row, trade):
            at = order_ms(row)
            if at is None:
                return True
            if row["row_kind"] in ("settled", "settled_by_balance"):
                return at >= trade["at"] - CLICK_SLACK_MS
            return abs(trade["at"] - at) <= CLICK_SLACK_MS

        row_of, index_of, used, position = {}, {}, set(), 0
        for index, row in enumerate(booked):
            for at in range(position, len(trades)):
                if trades[at]["id"] not in row_of and key_of_trade(trades[at]) == key_of_row(row) and \
                        timed_right(row, trades[at]):
                    row_of[trades[at]["id"]] = row
                    index_of[trades[at]["id"]] = index
                    used.add(index)
                    position = at + 1
                    break
        misbooked = set()
        for at, trade in enumerate(trades):
            if trade["id"] in row_of:
                continue
            misbooked.add(trade["id"])
            # Its booking, if any, stands between the bookings of the trades on either side of it.
            low = max([index_of[t["id"]] for t in trades[:at] if t["id"] in index_of], default=-1)
            high = min([index_of[t["id"]] for t in trades[at + 1:] if t["id"] in index_of], default=len(booked))
            like = [i for i in range(low + 1, high) if i not in used and key_of_row(booked[i])[:2] ==
                    key_of_trade(trade)[:2] and timed_right(booked[i], trade)]
            if like:
                used.add(like[0])
                faults["books"].append("%s booked as %s" % (said_trade(trade), said_row(like[0])))
            else:
                faults["books"].append("%s not booked" % said_trade(trade))
        faults["books"].extend("%s is no page trade (booked twice or made up)" % said_row(i)
                               for i in range(len(booked)) if i not in used)

        # No order beside an open trade, by the page's own clock.
        for later in trades:
            open_then = [t["id"] for t in trades if t["id"] < later["id"] and
                         (t["id"] not in closed or closed[t["id"]]["at"] > later["at"])]
            if open_then:
                faults["beside"].append("trade %d (%s) placed while trade %s was open" % (
                    later["id"], money(later["stake"]), ",".join(map(str, open_then))))

        # No stake after an end: after an end window, or after the page's books met a stop test (while
        # they were booked right up to there), a trade belongs to a fresh session: booked under another
        # session, or at least at the base stake where it was never booked.
        def after_end(trade, ended, how):
            if trade["id"] in after_end_said:
                return
            row, ended_row = row_of.get(trade["id"]), row_of.get(ended["id"])
            same = bool(row and ended_row and row.get("session_id") and
                        row.get("session_id") == ended_row.get("session_id"))
            if same or (row is None and abs(trade["stake"] - BASE_STAKE) > 0.005):
                after_end_said.add(trade["id"])
                faults["after_end"].append("trade %d (%s) placed after %s at trade %d%s" % (
                    trade["id"], money(trade["stake"]), how, ended["id"],
                    " and booked in that session" if same else ""))

        after_end_said = set()
        by_id = {t["id"]: t for t in trades}
        for end_trade in self.end_trades:
            if end_trade in by_id:
                later = [t for t in trades if t["id"] > end_trade]
                if later:
                    after_end(later[0], by_id[end_trade], "the end window")

        # The page's books by the agent's rules: the ladder, the stop tests, the session they end.
        segment = None
        ended_after = None
        for index, trade in enumerate(trades):
            if segment is None or ended_after is not None:
                if ended_after is not None and not any(i <= trades[ended_after]["id"] for i in misbooked):
                    after_end(trade, trades[ended_after], "the page's books ended the session")
                segment = {"start": trade["balance"] + trade["stake"], "losses": 0, "profit": 0.0, "loss": 0.0}
                segment["tracked"] = segment["start"]
                ended_after = None
            wanted = ladder_stake(segment["losses"])
            if wanted > segment["tracked"]:
                wanted = BASE_STAKE
            if abs(trade["stake"] - wanted) > 0.005:
                faults["ladder"].append("trade %d staked %s, the ladder after %d loss(es) gives %s" % (
                    trade["id"], money(trade["stake"]), segment["losses"], money(wanted)))
            close = closed.get(trade["id"])
            if not close:
                continue
            stake = trade["stake"]
            if close["outcome"] == "loss":
                segment["tracked"] -= stake
                segment["losses"] += 1
                segment["loss"] += stake
                over = abs(segment["tracked"]) < 1e-9 or capital - (segment["loss"] - segment["profit"]) < stake
            else:
                if close["outcome"] == "win":
                    profit = stake * PROFIT_PERCENT
                    segment["tracked"] += profit
                    segment["losses"] = 0
                    segment["profit"] += profit
                    segment["loss"] = 0.0
                over = segment["tracked"] - segment["start"] >= target
            if over:
                ended_after = index
        if self.ended and trades and ended_after is None and self.end_windows and \
                self.end_windows[-1][:1] != ["Trade Capital Error"]:
            faults["books"].append("the session ended (%s) while the page's books had not met a stop test" %
                                   " / ".join(self.end_windows[-1]))

        # The tracked balance ends at the page's.
        if booked and trades and all(t["id"] in closed for t in trades):
            page_balance = max(closed.values(), key=lambda c: c["at"])["balance"]
            tracked = float(booked[-1]["tracked_balance"])
            if abs(tracked - page_balance) > 0.005 * (len(booked) + 1) + 1e-9:
                faults["books"].append("the tracked balance ends at %s, the page's at %s" % (
                    money(tracked), money(page_balance)))

        for hold in self.held:
            if hold["orders"]:
                faults["held"].append("the start (pid %d) after a kill in a pause placed trade %s before "
                                      "\"resume\"" % (hold["pid"], ",".join(map(str, hold["orders"]))))
        return faults, {"trades": len(trades), "booked": len(booked), "journal": source}

    def summary(self, faults, facts):
        """The seed's line and its figures for the runner."""
        kills = ", ".join("%s at trade %d%s" % (k["moment"], k["trade"], " (open)" if k["open"] else "")
                          for k in self.made) or "none reached"
        wrong = ["%s: %s" % (kind, "; ".join(items)) for kind, items in faults.items() if items]
        ends = ", ".join(start.get("ended", "?") for start in self.starts)
        line = "seed %d %s (%s, capital %s, target %s): %d trades, %d booked (%s), starts: %s; kills: %s; %s" % (
            self.plan["seed"], self.plan["variant"], self.plan["query"], self.plan["settings"]["TRADE_CAPITAL"],
            self.plan["settings"]["TARGET_PROFIT"], facts["trades"], facts["booked"], facts["journal"], ends, kills,
            ("WRONG: " + " | ".join(wrong)) if wrong else "ok")
        figures = {"seed": self.plan["seed"], "variant": self.plan["variant"], "kills": len(self.made),
                   "moments": [k["moment"] for k in self.made], "starts": len(self.starts),
                   "books_differ": bool(faults["books"]), "beside": len(faults["beside"]),
                   "after_end": len(faults["after_end"]), "ladder": len(faults["ladder"]),
                   "held": len(faults["held"]), "not_ended": bool(faults["end"]) or not self.ended,
                   "ok": not wrong and self.ended}
        return line, figures


class KillSeed(unittest.TestCase):
    seed = None
    maxDiff = None

    def test_nothing_lost(self):
        plan = plan_of(self.seed)
        with Rig(plan["query"]) as rig:
            session = KillSession(rig, plan)
            session.run()
            session.settle()
            session.keep_log()
            faults, facts = session.verdict()
            line, figures = session.summary(faults, facts)
        print(line, file=sys.stderr)
        print(RESULT_PREFIX + json.dumps(figures), file=sys.stderr)
        self.assertTrue(figures["ok"], line)


def seed_class(seed):
    return type("Seed%d" % seed, (KillSeed,), {"seed": seed, "__doc__": "Killed and restarted, seed %d." % seed})


def verdict_again(folder, seed):
    """The verdict on a kept rig folder's work folder (VELMORA_E2E_KEEP=1), without running anything."""
    session = KillSession.__new__(KillSession)
    session.plan, session.work_folder = plan_of(seed), os.path.join(folder, "work")
    with open(os.path.join(session.work_folder, "page-log.json")) as f:
        kept = json.load(f)
    session.log = kept.pop("log")
    session.end_trades = []
    for name, value in kept.items():
        setattr(session, name, value)
    print(session.summary(*session.verdict())[0])


if __name__ == "__main__":
    if sys.argv[1:2] == ["--verdict"]:
        verdict_again(sys.argv[2], int(sys.argv[3]))
        sys.exit(0)
    names = [name for name in sys.argv[1:] if not name.startswith("-")]
    seeds = [int(SEED_NAME.match(name).group(1)) for name in names if SEED_NAME.match(name)]
    seeds += seeds_of(os.environ.get("VELMORA_KILL_SEEDS", ""))
    if not seeds:
        sys.exit("name a seed (Seed7) or set VELMORA_KILL_SEEDS")
    for seed in seeds:
        globals()["Seed%d" % seed] = seed_class(seed)
    unittest.main(argv=[sys.argv[0], *["Seed%d" % seed for seed in dict.fromkeys(seeds)]], verbosity=2)
