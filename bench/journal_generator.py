#!/usr/bin/env python3
"""Writes a journal of the books' record with many rows, for timing velmora-report on it.

Usage: journal_generator.py OUTPUT ROWS [--sessions N] [--csv]
OUTPUT ending in .db is the database (table journal, the agent's columns); with --csv a journal CSV with the
same columns without id. Sessions of equal length, each: session_start, settings, then trades on a
martingale-like ladder (an intent row before each), and an end row; the journal has exactly ROWS rows. The numbers are seeded, so two runs
write the same journal.
"""

import argparse
import csv
import datetime
import json
import random
import sqlite3

COLUMNS = [
    ("id", "INTEGER PRIMARY KEY"), ("session_start", "TEXT"), ("cycle", "INTEGER"), ("edition", "TEXT"),
    ("order_time", "TEXT"), ("direction", "TEXT"), ("stake", "REAL"), ("payout", "REAL"), ("outcome", "TEXT"),
    ("profit_booked", "REAL"), ("tracked_balance", "REAL"), ("total_profit", "REAL"), ("total_loss", "REAL"),
    ("losses_since_last_win", "INTEGER"), ("consecutive_losses", "INTEGER"), ("payout_read_from", "TEXT"),
    ("payout_ms_after_click", "INTEGER"), ("session_id", "TEXT"), ("row_kind", "TEXT"),
    ("starting_balance", "REAL"), ("trade_capital", "REAL"), ("next_stake", "REAL"), ("next_direction", "TEXT"),
    ("next_consecutive_losses", "INTEGER"), ("note", "TEXT"), ("result_due", "TEXT"),
]
NAMES = [name for name, _ in COLUMNS]


def iso(t):
    return t.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (t.microsecond // 1000)


def rows(total, sessions):
    rng = random.Random(7)
    per_session = max(5, total // sessions)
    clock = datetime.datetime(2026, 12, 1, 8, 0, 0, tzinfo=datetime.timezone.utc)
    written = 0
    for number in range(sessions):
        if written >= total:
            return
        # The last session takes what is left, so the journal has exactly the rows asked for.
        target = total - written if number == sessions - 1 else min(per_session, total - written)
        start = iso(clock)
        balance = 1000.0
        base = {n: None for n in NAMES[1:]}
        yield dict(base, session_start=start, edition="bench", session_id=start, row_kind="session_start",
                   starting_balance=balance, trade_capital=500.0, stake=1.0, direction="call")
        yield dict(base, session_start=start, edition="bench", session_id=start, row_kind="settings",
                   note=json.dumps({"TRADE_AMOUNT": "1", "TIME_PERIOD": "1 minute", "BOT_TYPE": "Martingale"}))
        written += 2
        stake, losses, cycle = 1.0, 0, 0
        trades = max(0, (target - 3) // 2)
        if (target - 3) % 2:
            yield dict(base, session_start=start, edition="bench", session_id=start, row_kind="order_retry",
                       note="the page ignored the click")
            written += 1
        for _ in range(trades):
            cycle += 1
            clock += datetime.timedelta(seconds=65, milliseconds=rng.randrange(1000))
            direction = rng.choice(["call", "put"])
            due = iso(clock + datetime.timedelta(minutes=1))
            yield dict(base, session_start=start, cycle=cycle, edition="bench", order_time=iso(clock),
                       direction=direction, stake=stake, session_id=start, row_kind="intent", result_due=due)
            roll = rng.random()
            if roll < 0.52:
                outcome, payout, booked = "win", round(stake * 1.92, 2), round(stake * 0.92, 2)
            elif roll < 0.97:
                outcome, payout, booked = "loss", 0.0, -stake
            else:
                outcome, payout, booked = "draw", stake, 0.0
            balance = round(balance + booked, 2)
            losses = losses + 1 if outcome == "loss" else 0
            yield dict(base, session_start=start, cycle=cycle, edition="bench", order_time=iso(clock),
                       direction=direction, stake=stake, payout=payout, outcome=outcome, profit_booked=booked,
                       tracked_balance=balance, losses_since_last_win=losses, consecutive_losses=losses,
                       payout_read_from="notification", payout_ms_after_click=60400, session_id=start,
                       row_kind="trade", starting_balance=1000.0, trade_capital=500.0)
            written += 2
            stake = 1.0 if outcome == "win" or losses > 7 else round(stake * 2.2, 2)
        yield dict(base, session_start=start, cycle=cycle, edition="bench", session_id=start,
                   row_kind="orderly_end", note="Target profit reached")
        written += 1
        clock += datetime.timedelta(hours=3)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("rows", type=int)
    parser.add_argument("--sessions", type=int, default=100)
    parser.add_argument("--csv", action="store_true")
    args = parser.parse_args()
    generated = rows(args.rows, args.sessions)
    if args.csv:
        with open(args.output, "w", newline="", encoding="utf-8") as f:
            writer = csv.writer(f, lineterminator="\n")
            writer.writerow(NAMES[1:])
            for row in generated:
                writer.writerow(["" if row[n] is None else row[n] for n in NAMES[1:]])
        return
    db = sqlite3.connect(args.output)
    db.execute("DROP TABLE IF EXISTS journal")
    db.execute("CREATE TABLE journal (%s)" % ", ".join("%s %s" % c for c in COLUMNS))
    db.execute("CREATE INDEX journal_session ON journal (session_id, id)")
    marks = ",".join("?" * (len(NAMES) - 1))
    db.executemany("INSERT INTO journal (%s) VALUES (%s)" % (",".join(NAMES[1:]), marks),
                   ([row[n] for n in NAMES[1:]] for row in generated))
    db.commit()
    db.close()


if __name__ == "__main__":
    main()
