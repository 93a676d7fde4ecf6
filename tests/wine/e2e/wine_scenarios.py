"""End-to-end scenarios of the Windows build: the packaged velmora-agent.exe under Wine trading on the
simulated broker page in Linux Chromium, its windows answered with xdotool, the status file kept by a
controller stand-in that writes CR LF.

Run one scenario class with: python3 wine_scenarios.py <ClassName>
"""

import os
import subprocess
import sys
import time
import types
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "..", "e2e", "support"))
import harness  # noqa: E402
from scenario_base import END_SEQUENCE, FATAL_SEQUENCE, Scenario, settings  # noqa: E402
from wine_rig import WineRig  # noqa: E402

# Wine's first window of a prefix is slow to come: its desktop and services start with it.
AGENT_END = 60


class TargetProfit(Scenario):
    """Ten trades to the target profit: the end window, the closing statuses in CR LF, the journal."""

    def test_target_profit(self):
        with WineRig("outcomes=LWDWWWWWWW") as rig:
            status = rig.work()
            agent = rig.start_agent(status, settings(TARGET_PROFIT="6", BOT_TYPE="real"))
            # The widget texts are read through Tk's send, which a Windows Tk does not answer: the window
            # is known by its title, the outcome by the journal and the page.
            self.dismiss(rig, agent, "Status", ["Tab", "space"])
            self.assertEnded(agent, 0, AGENT_END)

            self.assertEqual(status.statuses(), END_SEQUENCE)
            self.assertEqual(status.statuses(by=None), END_SEQUENCE)
            self.assertEqual(status.raw(), b"BOT_NAME: e2e\r\nTRADE_STATUS: active\r\n")
            self.assertEqual(len(self.trades(rig)), 10)
            self.assertJournalMatchesPage(rig, status)
            self.assertEqual(len([e for e in rig.page("ready") if e["load"] > 1]), 1, "one reload")


class Pause(Scenario):
    """The controller pauses between trades; the notice is acknowledged and trading waits for resume."""

    def test_pause_and_resume(self):
        with WineRig("outcomes=WW") as rig:
            status = rig.work()
            agent = rig.start_agent(status, settings(TARGET_PROFIT="1.5"))
            self.assertTrue(rig.server.wait_for(lambda e: e["kind"] == "trade", AGENT_END), "no first trade")
            status.write("pause")
            window = rig.screen.wait_window("Trading Paused", AGENT_END, agent)
            self.assertIsNotNone(status.wait_for("idle", 15), "no idle with the notice")
            self.assertEqual(status.statuses(by=None), ["pause", "idle"])
            self.assertEqual(len(self.trades(rig)), 1, "no trade while the notice is up")
            rig.screen.press(window, "Tab", "space")

            self.assertIsNotNone(status.wait_for("hold_pause", 15), "no hold_pause after OK")
            # Under Wine the agent's write is followed by its own open to set the last-write time: one more.
            self.assertTrue(status.wait_opens(3, 15), "the hold loop does not read the status file")
            self.assertEqual(len(self.trades(rig)), 1, "no trade while held")
            status.write("resume")

            self.dismiss(rig, agent, "Status", ["Tab", "space"])
            self.assertEnded(agent, 0, AGENT_END)
            self.assertEqual(status.statuses(by=None), ["pause", "idle", "hold_pause", "resume"] + END_SEQUENCE)
            self.assertEqual(status.raw(), b"BOT_NAME: e2e\r\nTRADE_STATUS: active\r\n")
            self.assertEqual(len(self.trades(rig)), 2)


class LinkedStatusFile(Scenario):
    """The controller keeps its status file in a folder of its own and links it into the agent's folder:
    the agent writes through the link, so the pause and its release still meet and the link stays."""

    def test_pause_and_resume_through_a_link(self):
        with WineRig("outcomes=WW") as rig:
            status = rig.work("controller", image=False)
            work = rig.path("work")
            os.makedirs(work, exist_ok=True)
            harness.write_png(os.path.join(work, "image_bg.png"))
            linked = os.path.join(work, "default_values.txt")
            os.symlink(os.path.relpath(status.path, work), linked)
            agent = rig.start_agent(types.SimpleNamespace(folder=work), settings(TARGET_PROFIT="1.5"))
            self.assertTrue(rig.server.wait_for(lambda e: e["kind"] == "trade", AGENT_END), "no first trade")
            status.write("pause")
            window = rig.screen.wait_window("Trading Paused", AGENT_END, agent)
            rig.screen.press(window, "Tab", "space")
            self.assertIsNotNone(status.wait_for("hold_pause", 15), "no hold_pause through the link")
            status.write("resume")

            self.dismiss(rig, agent, "Status", ["Tab", "space"])
            self.assertEnded(agent, 0, AGENT_END)
            self.assertEqual(status.statuses(by=None), ["pause", "idle", "hold_pause", "resume"] + END_SEQUENCE)
            self.assertTrue(os.path.islink(linked), "the link was replaced by a file")
            for folder in (work, status.folder):
                self.assertEqual([n for n in os.listdir(folder) if n.startswith(".default_values.txt")], [],
                                 "a temporary file was left in " + folder)
            self.assertEqual(len(self.trades(rig)), 2)


class BadNumbers(Scenario):
    """A number setting that does not parse: exit status 2 naming it, the status file byte for byte as it was."""

    CASES = [("TRADE_AMOUNT", "abc"), ("TARGET_PROFIT", "1,5"), ("TRADE_CAPITAL", "ten")]

    def test_bad_numbers(self):
        with WineRig() as rig:
            status = rig.work()
            before = status.raw()
            for name, value in self.CASES:
                with self.subTest(name=name, value=value):
                    agent = rig.start_agent(status, settings(**{name: value}), label=name)
                    self.assertEnded(agent, 2, AGENT_END)
                    self.assertIn(name, agent.stderr())
                    self.assertEqual(status.raw(), before)
                    self.assertEqual(status.statuses(by=None), [])
            self.assertEqual(self.trades(rig), [])


class CapitalDialog(Scenario):
    """No trade capital: the operator accepts the whole balance once, ticked to be remembered; the next
    run in the same folder asks nothing."""

    def test_dialog_remembered(self):
        with WineRig("outcomes=WW") as rig:
            status = rig.work()
            env = settings(TRADE_CAPITAL=None, TARGET_PROFIT="0.5")
            first = rig.start_agent(status, env)
            self.dismiss(rig, first, "Note", ["Tab", "space", "Tab", "space"])
            self.dismiss(rig, first, "Status", ["Tab", "space"])
            self.assertEnded(first, 0, AGENT_END)
            self.assertEqual(status.statuses(), ["idle", "resume"] + END_SEQUENCE)
            with open(os.path.join(status.folder, "stake_dialog_result.json"), "rb") as f:
                self.assertEqual(f.read(), b"true")

            second = rig.start_agent(status, env)
            self.dismiss(rig, second, "Status", ["Tab", "space"])
            self.assertEnded(second, 0, AGENT_END)
            self.assertEqual(status.statuses(), ["idle", "resume"] + END_SEQUENCE + END_SEQUENCE,
                             "the second run asks nothing")
            self.assertEqual(len(self.trades(rig)), 2)


class PageFailure(Scenario):
    """A banner over the site header: the expiry check cannot click it; the error box, then "stop"."""

    LINE = "module_functions time_period_check(): element not reachable!"

    def test_page_failure_stop(self):
        with WineRig("cover=1") as rig:
            status = rig.work()
            agent = rig.start_agent(status, settings())
            window = rig.screen.wait_window("Error", AGENT_END, agent)
            self.assertEqual(status.statuses(by=None), [], "nothing is written before the box")
            pressed = time.time()
            rig.screen.press(window, "Return")
            self.assertEnded(agent, 0, AGENT_END)
            self.assertEqual(status.statuses(), ["stop"])
            self.assertGreaterEqual(status.writes[0]["time"], pressed, "nothing is written while the box is up")
            self.assertEqual(status.raw(), b"BOT_NAME: e2e\r\nTRADE_STATUS: stop\r\n")
            self.assertIn(self.LINE, agent.stdout().splitlines())
            self.assertEqual(self.trades(rig), [])


class NonAsciiFolders(Scenario):
    """A working folder and a user profile folder with letters outside ASCII: the driver is found in the
    profile, the status file, the journal and the remembered answer are written in the working folder."""

    def test_non_ascii_folders(self):
        with WineRig("outcomes=WW") as rig:
            status = rig.work(name="Arbeit Zoë Ärnström")
            profile = rig.path("Zoë-Ärnström-Øre")
            agent = rig.start_agent(status, settings(TRADE_CAPITAL=None, TARGET_PROFIT="0.5"), profile=profile)
            self.dismiss(rig, agent, "Note", ["Tab", "space", "Tab", "space"])
            self.dismiss(rig, agent, "Status", ["Tab", "space"])
            self.assertEnded(agent, 0, AGENT_END)
            self.assertEqual(status.statuses(), ["idle", "resume"] + END_SEQUENCE)
            self.assertEqual(status.raw(), b"BOT_NAME: e2e\r\nTRADE_STATUS: active\r\n")
            self.assertEqual(len(self.trades(rig)), 1)
            self.assertJournalMatchesPage(rig, status)
            with open(os.path.join(status.folder, "stake_dialog_result.json"), "rb") as f:
                self.assertEqual(f.read(), b"true")
            self.assertTrue(os.path.isdir(os.path.join(profile, "AppData", "Roaming", "Velmora", "Drivers",
                                                       "msedgedriver")), "the driver folder made in the profile")


class StatusFileHeldOpen(Scenario):
    """A Windows controller holds the status file open for reading while the agent writes "active" after
    the fatal box. Wine refuses to replace a file that is open anywhere, whatever sharing its reader allows
    (FILE_SHARE_DELETE included): the agent retries, and replaces the file once a short-lived reader lets
    go; past two seconds it rewrites the file in place, which a reader that shares writing allows."""

    CASES = [
        # sharing allowed, milliseconds held, the file replaced (else rewritten in place)
        ("read", 1000, True),
        ("read-write", 5000, False),
        ("all", 5000, False),
    ]

    def test_writes_past_a_reader(self):
        for share, held_for, replaced in self.CASES:
            with self.subTest(share=share, held_for=held_for), WineRig() as rig:
                status = rig.work()
                agent = rig.start_agent(status, settings(TRADE_CAPITAL="20000"))
                window = rig.screen.wait_window("Trade Capital Error", AGENT_END, agent)
                self.assertEqual(status.statuses(), ["idle", "idle"])
                # Held here so that its inode number is not given to a later version once the agent has
                # replaced it: the comparison below tells versions apart only while both exist.
                first_version = os.open(status.path, os.O_RDONLY)
                self.addCleanup(os.close, first_version)
                inode = os.fstat(first_version).st_ino
                holder = rig.run_windows("status_holder", rig.windows_path(status.path), share, str(held_for),
                                         stdout=subprocess.PIPE, text=True)
                self.addCleanup(holder.stdout.close)
                self.assertEqual(holder.stdout.readline().strip(), "held")
                pressed = time.time()
                rig.screen.press(window, "Return")
                index = status.wait_for("active", 15)
                self.assertIsNotNone(index, "no active written")
                self.assertEqual(holder.stdout.readline().strip(), "released")
                released = time.time()
                self.assertEnded(agent, 0, AGENT_END)
                write = status.writes[index]

                self.assertEqual(status.statuses(), FATAL_SEQUENCE)
                self.assertEqual(status.raw(), b"BOT_NAME: e2e\r\nTRADE_STATUS: none\r\n")
                self.assertEqual(write["exact"], replaced, "replaced through a temporary file")
                if replaced:
                    self.assertNotEqual(os.stat(status.path).st_ino, inode)
                    self.assertGreaterEqual(write["time"], released - 0.5, "the replace waited for the reader")
                else:
                    self.assertGreaterEqual(write["time"], pressed + 1.9, "two seconds of retries first")
                    self.assertLess(write["time"], released, "rewritten while the reader still held the file")
                leftovers = [n for n in os.listdir(status.folder) if n.startswith(".default_values.txt")]
                self.assertEqual(leftovers, [], "no temporary file left beside the status file")


class DriverDiesWithAgent(Scenario):
    """A controller kills the agent with TerminateProcess while the agent waits for its driver (a Windows
    stand-in that never answers): the stand-in, in the agent's job, goes with it. The Linux driver of the
    other scenarios is the one child Wine gives no handle for; those scenarios show the agent runs it
    without a job."""

    def test_driver_ends_with_the_agent(self):
        with WineRig() as rig:
            status = rig.work()
            beat_file = rig.path("stand-in.beat")
            agent = rig.start_agent(status, settings(), driver=rig.windows_program("driver_stand_in"),
                                    extra_env={"VELMORA_STAND_IN_FILE": rig.windows_path(beat_file)})

            def beat():
                try:
                    with open(beat_file) as f:
                        words = f.read().split()
                    return int(words[1]), int(words[3])
                except (OSError, IndexError, ValueError):
                    return None

            deadline = time.time() + AGENT_END
            while beat() is None and time.time() < deadline:
                time.sleep(0.1)
            self.assertIsNotNone(beat(), "the agent never started the stand-in driver")
            parent, first = beat()
            deadline = time.time() + 10
            while (beat() or (parent, first))[1] <= first and time.time() < deadline:
                time.sleep(0.1)
            self.assertGreater(beat()[1], first, "the stand-in beats while the agent runs")

            killer = rig.run_windows("driver_stand_in", "terminate", str(parent))
            self.assertEqual(killer.wait(30), 0)
            self.assertIsNotNone(agent.process.wait(30), "the agent was terminated")

            # The stand-in beats every 100 ms: no beat for half a second means it has ended.
            def beats_stopped():
                before = beat()[1]
                time.sleep(0.5)
                return beat()[1] == before

            self.assertTrue(harness.wait_until(beats_stopped, 15), "the stand-in driver outlived the agent")
            self.assertEqual(status.statuses(by=None), [])


class Preflight(Scenario):
    """velmora-check.exe beside the agent, started as the controller starts the agent: every check passes on a
    ready set-up, and the page, the status file and the driver folder are left as they were."""

    def test_ready(self):
        with WineRig() as rig:
            status = rig.work()
            driver = rig.place_driver()
            with open(driver, "rb") as f:
                driver_bytes = f.read()
            before = status.raw()
            env = rig._wine_env()
            env.update(settings())
            check = os.path.join(rig.program_folder, "velmora-check.exe")
            # Output into files: the Linux driver that the check starts outlives it and keeps its handles.
            out_path = rig.path("check.stdout")
            with open(out_path, "w") as out:
                returncode = subprocess.run(["wine", check], cwd=status.folder, env=env, stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=subprocess.STDOUT, timeout=120,
                                            start_new_session=True).returncode
            with open(out_path) as f:
                output = f.read().replace("\r\n", "\n")
            self.assertEqual(returncode, 0, output)
            self.assertEqual(output.splitlines()[-1], "ready: every check passed", output)
            self.assertIn('[ ok ] status file: TRADE_STATUS "resume", UTF-8, line ends CR LF', output)
            self.assertIn("[ ok ] page element: call button (.btn-call): found", output)
            self.assertIn('[ ok ] balance: "10,000.00" reads as 10000.00', output)
            self.assertEqual(status.raw(), before)
            with open(driver, "rb") as f:
                self.assertEqual(f.read(), driver_bytes)
            self.assertEqual([e["kind"] for e in rig.page()], ["ready"], "the check acted on the page")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)
