"""End-to-end scenarios: the agent binary trading on the simulated broker page in a real headless Chromium,
its windows on a virtual screen answered from outside with xdotool, the status file kept by a controller
stand-in.

Run one scenario class with: python3 scenarios.py <ClassName>
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import Rig  # noqa: E402
from scenario_base import END_SEQUENCE, FATAL_SEQUENCE, WINDOW_WAIT, Scenario, settings  # noqa: E402

DIAGNOSTICS = "required_losses_to_switch: 4\nStarting Balance %s\n"


class SessionEnds(Scenario):
    """The three stop tests, each reached on the page: the end window, the closing statuses, exit 0."""

    CASES = [
        # name, page query, settings, image, typed stakes, window texts, starting balance as printed
        ("target profit reached with a loss, a win and a draw on the way",
         "outcomes=LWDW", settings(TARGET_PROFIT="0.9", BOT_TYPE="real"), True,
         ["1.0", "1.09", "1.0", "1.0"], ["Congratulations!", "Target profit reached", "Profit: $0.92"], "10000.0"),
        ("recovery fund used up by four losses, one read from the closed-trades list",
         "outcomes=LlLL", settings(TRADE_CAPITAL="8"), False,
         ["1.0", "1.09", "2.27", "4.73"], ["Trade Ended!", "Out of Recovery Fund", "Profit: $0.00"], "10000.0"),
        ("zero balance after the only stake is lost",
         "outcomes=L&balance=1", settings(TRADE_CAPITAL="1"), True,
         ["1.0"], ["Trade Ended!", "Zero balance", "Profit: $0.00"], "1.0"),
        # The operator's limits end the session before the order that would pass them, a stake met exactly
        # placed.
        ("stake limit before the fourth stake",
         "outcomes=LLL", settings(MAX_STAKE="2.27", BOT_TYPE="real"), True,
         ["1.0", "1.09", "2.27"], ["Trade Ended!", "Stake limit reached", "Profit: $-4.36"], "10000.0",
         "MAX_STAKE 2.27: the session ends before trade 4, whose stake 4.73 is above it\n"),
        ("session loss limit before the third stake",
         "outcomes=LL", settings(MAX_SESSION_LOSS="4.35"), True,
         ["1.0", "1.09"], ["Trade Ended!", "Session loss limit reached", "Profit: $-2.09"], "10000.0",
         "MAX_SESSION_LOSS 4.35: the session ends before trade 3, whose stake 2.27 would, if lost, bring the "
         "session's net loss to 4.36, above it\n"),
    ]

    def test_session_ends(self):
        for name, query, env, image, stakes, texts, balance, *limit_line in self.CASES:
            with self.subTest(name), Rig(query) as rig:
                status = rig.work(image=image)
                agent = rig.start_agent(status, env)
                shown = self.dismiss(rig, agent, "Status", ["Tab", "space"])
                self.assertEnded(agent, 0)

                self.assertEqual(shown[:3], texts)
                self.assertEqual(status.statuses(), END_SEQUENCE)
                self.assertEqual(status.statuses(by=None), END_SEQUENCE)
                self.assertEqual(harness.trade_status_of(status.content()), "active")
                self.assertIn("BOT_NAME: e2e\n", status.content())

                trades = self.trades(rig)
                self.assertEqual([t["text"] for t in trades], stakes)
                self.assertEqual({t["direction"] for t in trades}, {"call"})
                self.assertEqual({t["period"] for t in trades}, {"S5"})
                self.assertJournalMatchesPage(rig, status)

                lines = agent.stdout()
                if image:
                    self.assertEqual(lines, DIAGNOSTICS % balance + "".join(limit_line))
                else:
                    self.assertTrue(lines.startswith(DIAGNOSTICS % balance), lines)
                    rest = lines[len(DIAGNOSTICS % balance):].splitlines()
                    self.assertEqual(len(rest), 1, lines)
                    self.assertTrue(rest[0].startswith("Error loading image: "), lines)

                reloads = [e for e in rig.page("ready") if e["load"] > 1]
                if env["BOT_TYPE"] == "real":
                    self.assertEqual(len(reloads), 1, "one reload before the end window")
                else:
                    self.assertEqual(reloads, [])


class Pause(Scenario):
    """The controller pauses between trades, the notice is acknowledged, and trading waits for resume."""

    def test_pause_and_resume(self):
        with Rig("outcomes=WW") as rig:
            status = rig.work()
            agent = rig.start_agent(status, settings(TARGET_PROFIT="1.5"))
            self.assertTrue(rig.server.wait_for(lambda e: e["kind"] == "trade", WINDOW_WAIT), "no first trade")
            status.write("pause")

            window = rig.screen.wait_window("Trading Paused", WINDOW_WAIT, agent)
            self.assertEqual(rig.screen.wait_texts("Trading Paused"), ["Trading has been paused.", "OK"])
            self.assertEqual(status.statuses(by=None), ["pause", "idle"])
            self.assertEqual(len(self.trades(rig)), 1, "no trade while the notice is up")
            rig.screen.press(window, "Tab", "space")

            self.assertIsNotNone(status.wait_for("hold_pause", 10), "no hold_pause after OK")
            self.assertTrue(status.wait_opens(2, 10), "the hold loop does not read the status file")
            self.assertEqual(len(self.trades(rig)), 1, "no trade while held")
            self.assertEqual(status.statuses(by=None), ["pause", "idle", "hold_pause"])
            resumed_at = time.time()
            status.write("resume")

            self.dismiss(rig, agent, "Status", ["Tab", "space"])
            self.assertEnded(agent, 0)
            self.assertEqual(status.statuses(by=None), ["pause", "idle", "hold_pause", "resume"] + END_SEQUENCE)
            trades = self.trades(rig)
            self.assertEqual([t["text"] for t in trades], ["1.0", "1.0"])
            self.assertGreater(trades[1]["received"], resumed_at, "the second trade comes after the resume")


class CapitalDialog(Scenario):
    """No trade capital: the operator accepts the whole balance once and asks for it to be remembered."""

    MESSAGE = ("Trade Capital is not defined. Your current account balance will be used as stake amount. "
               "Do you want to proceed?")

    def test_dialog_remembered(self):
        with Rig("outcomes=WW") as rig:
            status = rig.work()
            env = settings(TRADE_CAPITAL=None, TARGET_PROFIT="0.5")
            first = rig.start_agent(status, env)
            texts = self.dismiss(rig, first, "Note", ["Tab", "space", "Tab", "space"])
            self.assertEqual(texts, [self.MESSAGE, "Keep choice as default", "OK", "Cancel"])
            self.dismiss(rig, first, "Status", ["Tab", "space"])
            self.assertEnded(first, 0)
            self.assertEqual(status.statuses(), ["idle", "resume"] + END_SEQUENCE)
            with open(os.path.join(status.folder, "stake_dialog_result.json")) as f:
                self.assertEqual(f.read(), "true")

            second = rig.start_agent(status, env)
            self.dismiss(rig, second, "Status", ["Tab", "space"])
            self.assertEnded(second, 0)
            self.assertEqual(status.statuses(), ["idle", "resume"] + END_SEQUENCE + END_SEQUENCE,
                             "the second run asks nothing")
            self.assertEqual(len(self.trades(rig)), 2)


class CapitalAboveBalance(Scenario):
    """A trade capital above the page's balance ends the start-up through the error box."""

    def test_error_box(self):
        with Rig() as rig:
            status = rig.work()
            agent = rig.start_agent(status, settings(TRADE_CAPITAL="20000"))
            texts = self.dismiss(rig, agent, "Trade Capital Error", ["Return"])
            self.assertIn("Trade Capital is larger than available funds. Top up your account or reduce your "
                          "Trade Capital.", texts)
            self.assertEnded(agent, 0)
            self.assertEqual(status.statuses(), FATAL_SEQUENCE)
            self.assertEqual(harness.trade_status_of(status.content()), "none")
            self.assertEqual(self.trades(rig), [])
            self.assertEqual(agent.stdout(), DIAGNOSTICS % "10000.0")


class Editions(Scenario):
    """Edition steps on the page: amber switches to the top pair when the rate is off +92%; cobalt books
    its profits at the rate read from the page."""

    CASES = [
        # edition, page rate, pairs of the two trades, pair switches, profit line
        ("amber", 85, ["AUD/CAD OTC", "EUR/USD OTC"], ["EUR/USD OTC"], "Profit: $1.84"),
        ("amber", 92, ["AUD/CAD OTC", "AUD/CAD OTC"], [], "Profit: $1.84"),
        ("cobalt", 85, ["AUD/CAD OTC", "AUD/CAD OTC"], [], "Profit: $1.70"),
    ]

    def test_editions(self):
        for edition, rate, pairs, switches, profit in self.CASES:
            with self.subTest(edition=edition, rate=rate), Rig("outcomes=WW&rate=%d" % rate) as rig:
                status = rig.work()
                agent = rig.start_agent(status, settings(BOT_VERSION=edition, TARGET_PROFIT="1.5"))
                texts = self.dismiss(rig, agent, "Status", ["Tab", "space"])
                self.assertEnded(agent, 0)
                self.assertEqual(texts[:3], ["Congratulations!", "Target profit reached", profit])
                self.assertEqual([t["pair"] for t in self.trades(rig)], pairs)
                self.assertEqual([p["name"] for p in rig.page("pair")], switches)
                if switches:
                    # The chooser is opened, its top label chosen, and Escape closes it, in that order.
                    detail = {"click": "target", "pair": "name", "key": "key"}
                    steps = [(e["kind"], e[detail[e["kind"]]]) for e in rig.page() if e["kind"] in detail]
                    start = steps.index(("click", "pair"))
                    self.assertEqual(steps[start:start + 3],
                                     [("click", "pair"), ("pair", "EUR/USD OTC"), ("key", "Escape")])
                self.assertEqual(status.statuses(), END_SEQUENCE)


class HeaderCovered(Scenario):
    """A banner over the site header: the expiry check cannot click it and stops the session."""

    LINE = "module_functions time_period_check(): element not reachable!"

    def test_page_failure_stop(self):
        with Rig("cover=1") as rig:
            status = rig.work()
            agent = rig.start_agent(status, settings())
            window = rig.screen.wait_window("Error", WINDOW_WAIT, agent)
            self.assertIn(self.LINE, rig.screen.wait_texts("Error"))
            self.assertEqual(status.statuses(by=None), [], "nothing is written while the box is up")
            rig.screen.press(window, "Return")
            self.assertEnded(agent, 0)
            self.assertEqual(status.statuses(), ["stop"])
            self.assertEqual(agent.stdout(), DIAGNOSTICS % "10000.0" + self.LINE + "\n")
            self.assertEqual(self.trades(rig), [])
            self.assertEqual([e["code"] for e in rig.page("expiry")], ["S5"], "the expiry was set before the header")


class BadSetting(Scenario):
    """A setting that cannot be used (a number that does not parse, or a value its rule refuses) ends the
    start-up with status 2, one line naming it, no page action, and leaves the file alone."""

    CASES = [
        ("TRADE_AMOUNT", "abc"),
        ("PROFIT_PERCENT", ""),
        ("TARGET_PROFIT", "1,5"),
        ("TRADE_CAPITAL", "ten"),
        ("MARTINGALE_PROFIT", "0.5x"),
        ("TRADE_AMOUNT", "-5"),
        ("TRADE_AMOUNT", "1e-320"),
        ("PROFIT_PERCENT", "92"),
        ("TARGET_PROFIT", "inf"),
        ("TRADE_STYLE", "oscillate"),
        ("TIME_PERIOD", "1m"),
        ("TRADE_AMOUNT", "1.0000001"),
        ("MAX_STAKE", "0"),
        ("MAX_SESSION_LOSS", "0.5"),
        ("MIN_PAYOUT_RATE", "80"),
    ]

    def test_bad_numbers(self):
        with Rig() as rig:
            status = rig.work()
            before = status.content()
            for name, value in self.CASES:
                with self.subTest(name=name, value=value):
                    agent = rig.start_agent(status, settings(**{name: value}), label=name)
                    self.assertEnded(agent, 2, timeout=60)
                    lines = agent.stderr().splitlines()
                    self.assertEqual(len(lines), 1, agent.stderr())
                    self.assertTrue(lines[0].startswith('velmora-agent: %s is set to "%s"' % (name, value)), lines)
                    self.assertEqual(status.content(), before)
                    self.assertEqual(status.statuses(by=None), [])
            self.assertEqual(self.trades(rig), [])
            self.assertEqual([e["kind"] for e in rig.page()], ["ready"], "the page was never touched")
            self.assertEqual(rig.screen.titles(), [])


class AgentKilled(Scenario):
    """A controller that kills the agent outright (SIGKILL, no clean-up of its own) leaves no chromedriver."""

    @staticmethod
    def children(pid):
        found = []
        for entry in os.listdir("/proc"):
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except (OSError, IndexError):
                continue
            if fields[0] != "Z" and int(fields[1]) == pid:
                found.append(int(entry))
        return found

    @staticmethod
    def running(pid):
        """A process that has ended but not been reaped yet is a zombie ("Z"): it no longer runs."""
        try:
            with open("/proc/%d/stat" % pid) as f:
                return f.read().rsplit(")", 1)[1].split()[0] != "Z"
        except OSError:
            return False

    def test_killed_agent_takes_its_driver(self):
        with Rig("outcomes=WWWWWWWWWW") as rig:
            status = rig.work()
            agent = rig.start_agent(status, settings(TARGET_PROFIT="9"))
            self.assertTrue(rig.server.wait_for(lambda e: e["kind"] == "trade", WINDOW_WAIT), "no first trade")
            drivers = self.children(agent.process.pid)
            self.assertEqual(len(drivers), 1, "one driver child of the agent")
            agent.process.kill()
            agent.process.wait(10)
            deadline = time.time() + 5
            while any(self.running(pid) for pid in drivers) and time.time() < deadline:
                time.sleep(0.1)
            for pid in drivers:
                self.assertFalse(self.running(pid), "the driver %d outlived the agent" % pid)


class DriverMissing(Scenario):
    """No driver in the driver folder and no way out to the network: the Chrome ladder's download fails,
    the Edge ladder finds nothing listening and fetches nothing, and the agent ends with status 1 after
    telling the operator what stopped Chrome."""

    def test_no_driver_no_network(self):
        with Rig() as rig:
            status = rig.work()
            home = rig.home("bare-home", driver=False)
            proxy = harness.RefusingProxy()
            try:
                agent = rig.start_agent(status, settings(), home=home, extra_env=proxy.environment())
                texts = self.dismiss(rig, agent, "Error", ["Return"])
                self.assertEnded(agent, 1, timeout=60)
            finally:
                proxy.close()
            # Chrome's download page only: a download cannot make the silent Edge listen.
            self.assertEqual(proxy.requests, ["CONNECT googlechromelabs.github.io:443 HTTP/1.1"])
            self.assertTrue(any("googlechromelabs.github.io" in text for text in texts), texts)
            self.assertEqual(len(agent.stderr().splitlines()), 1, agent.stderr())
            self.assertIn("googlechromelabs.github.io", agent.stderr())
            self.assertEqual(status.statuses()[-1:], ["stop"])
            drivers = os.path.join(home, "AppData", "Roaming", "Velmora", "Drivers")
            self.assertTrue(os.path.isdir(os.path.join(drivers, "msedgedriver")), "driver folder laid out")
            self.assertFalse(os.path.exists(os.path.join(drivers, "chromedriver", "chromedriver")))
            self.assertEqual(self.trades(rig), [])
            self.assertEqual([e["kind"] for e in rig.page()], ["ready"], "the page was never touched")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
