"""End-to-end scenarios of the agent run the way a controller runs it unattended: standard output and
standard error on small pipes that nobody reads until the agent has ended.

Run one scenario class with: python3 scenarios.py <ClassName>
"""

import fcntl
import json
import os
import subprocess
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import BASE_SETTINGS, Rig  # noqa: E402

F_SETPIPE_SZ = 1031
F_GETPIPE_SZ = 1032
PIPE_SIZE = 4096


class PipedAgent:
    """The agent with standard output and standard error on pipes of PIPE_SIZE bytes, which the test
    leaves unread while the agent trades. Each pipe is filled before the agent starts until only its room
    (stdout, stderr) in bytes is left, so a few lines more would block a write of the agent's."""

    FILLER = b"#"

    def __init__(self, rig, status_file, settings, room):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": rig.home(), "LANG": "C.UTF-8"}
        env.update(rig.display.env)
        env.update(settings)
        self.sizes = []
        self.filled = []
        ends = []
        for left in room:
            read_end, write_end = os.pipe()
            fcntl.fcntl(read_end, F_SETPIPE_SZ, PIPE_SIZE)
            size = fcntl.fcntl(read_end, F_GETPIPE_SZ)
            self.sizes.append(size)
            self.filled.append(max(size - left, 0))
            os.write(write_end, self.FILLER * self.filled[-1])
            ends.append((read_end, write_end))
        try:
            self.process = subprocess.Popen([harness.AGENT], cwd=status_file.folder, env=env,
                                            stdin=subprocess.DEVNULL, stdout=ends[0][1], stderr=ends[1][1],
                                            start_new_session=True)
        finally:
            for _, write_end in ends:
                os.close(write_end)
        self.pipes = [os.fdopen(read_end, "rb") for read_end, _ in ends]
        rig.agents.append(self)

    def drain(self):
        """What the agent wrote to stdout and stderr past the filler, read once it has ended."""
        return tuple(pipe.read()[filled:].decode(errors="replace") for pipe, filled in zip(self.pipes, self.filled))

    def stop(self):
        harness._stop_group(self.process, grace=3)
        for pipe in self.pipes:
            if not pipe.closed:
                pipe.close()


class PipesNobodyReads(unittest.TestCase):
    # A console line per cycle is some 65 bytes. The pipes are filled until a few dozen bytes are left
    # (standard output keeps room for the start-up lines too), so that an agent writing its cycle lines
    # would block on the first of them, and a handful of trades at their 5 s expiry show that trading goes on.
    START_LINES = "required_losses_to_switch: 4\nStarting Balance 10000.0\n"
    ROOM = 40
    TRADES = 5

    def test_trading_goes_on_with_nearly_full_pipes(self):
        # A target out of reach and the whole balance as capital, so that no stop test ends the session.
        with Rig(query="win=0.5&draw=0.1&seed=7") as rig:
            status = rig.work()
            agent = PipedAgent(rig, status, dict(BASE_SETTINGS, TRADE_STYLE="Slide", TARGET_PROFIT="1e9",
                                                     TRADE_CAPITAL="10000"),
                               room=(len(self.START_LINES) + self.ROOM, self.ROOM))
            self.assertEqual(agent.sizes, [PIPE_SIZE, PIPE_SIZE])
            deadline = time.time() + 240
            count = last_count = 0
            last_change = time.time()
            while count < self.TRADES and time.time() < deadline and agent.process.poll() is None:
                time.sleep(0.2)
                count = len(rig.page("trade"))
                if count != last_count:
                    last_count, last_change = count, time.time()
                elif time.time() - last_change > 40:
                    break
            running = agent.process.poll() is None
            agent_status = agent.process.returncode
            harness._stop_group(agent.process, grace=3)
            out, err = agent.drain()
            self.assertTrue(running, "the agent ended (status %s) after %d trades; stdout:\n%s\nstderr:\n%s"
                            % (agent_status, count, out, err))
            self.assertGreaterEqual(count, self.TRADES,
                                    "trading stopped after %d trades, with nobody reading the pipes; stderr holds "
                                    "%d bytes past the filler:\n%s" % (count, len(err), err[-600:]))
            self.assertEqual(out, self.START_LINES)
            self.assertNotIn("cycle", err)
            with open(os.path.join(status.folder, "trade_journal.csv")) as f:
                rows = f.read().splitlines()[1:]
            self.assertGreaterEqual(len(rows), count - 1)  # the journal holds the record instead
            # and agent.log the lines that a console would have shown, a cycle line for each booked trade.
            with open(os.path.join(status.folder, "agent.log"), encoding="utf-8") as f:
                log = f.read()
            self.assertGreaterEqual(log.count(" velmora-agent: cycle "), count - 1, log[-600:])


class StopBeforeTheErrorBox(unittest.TestCase):
    """An unexpected failure (the trading tab closed under the agent) ends with exit status 1: its line on
    standard error comes first, then "stop", and only then the "Error" box, so a controller sees the end
    while the box waits all night for someone to close it."""

    def test_stop_stands_while_the_box_is_up(self):
        with Rig(query="expiry=0.1&outcomes=WWWW") as rig:
            status = rig.work()
            agent = rig.start_agent(status, dict(BASE_SETTINGS, TARGET_PROFIT="1e9", TRADE_CAPITAL="10000"))
            self.assertTrue(rig.server.wait_for(lambda e: e["kind"] == "trade", 90), agent.stderr())
            with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % harness.CHROME_PORT, timeout=5) as answer:
                pages = [t for t in json.load(answer) if t.get("type") == "page"]
            self.assertEqual(len(pages), 1, pages)
            urllib.request.urlopen("http://127.0.0.1:%d/json/close/%s" % (harness.CHROME_PORT, pages[0]["id"]),
                                   timeout=5).read()
            window = rig.screen.wait_window("Error", 120, agent)
            box_seen = time.time()
            stop = status.wait_for("stop", 10)
            self.assertIsNotNone(stop, "no stop while the box is up")
            self.assertLessEqual(status.writes[stop]["time"], box_seen, "stop was written before the box")
            self.assertEqual(harness.trade_status_of(status.content()), "stop", "while the box is up")
            self.assertEqual(status.statuses(), ["stop"])
            self.assertTrue(agent.stderr().startswith("velmora-agent: "), agent.stderr())
            rig.screen.press(window, "Return")
            self.assertEqual(agent.wait(30), 1, agent.stderr())
            self.assertEqual(status.statuses(), ["stop"], "nothing written after the box")


class RecordsWithoutAConsole(unittest.TestCase):
    """An agent whose standard error is a file, not a console, leaves what a console would have shown:
    agent.log with its lines (the cycle lines and the summary too), and at its end session_summary.txt and
    the journal's report beside the journal."""

    def test_log_summary_and_report_are_left(self):
        with Rig(query="outcomes=LWDW") as rig:
            status = rig.work()
            agent = rig.start_agent(status, dict(BASE_SETTINGS, TARGET_PROFIT="0.9", BOT_TYPE="real"))
            window = rig.screen.wait_window("Status", 180, agent)
            rig.screen.press(window, "Tab", "space")
            self.assertEqual(agent.wait(30), 0, agent.stderr())
            self.assertNotIn("cycle", agent.stderr())  # a pipe or file gets no cycle lines

            with open(os.path.join(status.folder, "agent.log"), encoding="utf-8") as f:
                log = f.read().splitlines()
            cycles = [line for line in log if " velmora-agent: cycle " in line]
            self.assertEqual(len(cycles), 4, log)
            self.assertRegex(cycles[0], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z velmora-agent: cycle 1: call 1\.00 loss")
            self.assertRegex(log[-1], r"velmora-agent: session summary: cycles 4, wins 2, losses 1, draws 1, ")
            for line in agent.stderr().splitlines():
                self.assertTrue(any(entry.endswith(" " + line) for entry in log), line)

            with open(os.path.join(status.folder, "session_summary.txt"), encoding="utf-8") as f:
                summary = dict(line.split(": ", 1) for line in f.read().splitlines())
            # The end row's note says why where the journal records it ("Target profit reached").
            self.assertIn(summary["how_it_ended"], ("orderly end", "orderly end: Target profit reached"))
            self.assertEqual(summary["exit_status"], "0 (the session ended in the orderly way)")
            self.assertEqual((summary["cycles"], summary["wins"], summary["losses"], summary["draws"]),
                             ("4", "2", "1", "1"))
            self.assertEqual(summary["largest_stake"], "1.09")
            self.assertTrue(summary["summary"].startswith("velmora-agent: session summary: cycles 4"), summary)

            with open(os.path.join(status.folder, "trade_journal_report.html"), encoding="utf-8") as f:
                report = f.read()
            self.assertIn("<td>orderly end</td>", report)
            # Kept as test output: the report of a real session against the simulated page.
            kept = os.path.join(harness.BINARY_DIR, "test-output", "report")
            os.makedirs(kept, exist_ok=True)
            with open(os.path.join(kept, "agent_session_report.html"), "w", encoding="utf-8") as f:
                f.write(report)
            self.assertEqual(report.count('data-chart="balance"'), 1)
            self.assertIn('data-trades="4"', report)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)
