"""The end-to-end rig for the Windows build: the Linux rig's screen, page server and Chromium, plus a
throw-away Wine prefix in which the packaged velmora-agent.exe runs. The prefix's driver folder holds the
system's Linux chromedriver as chromedriver.exe (Wine starts it from CreateProcessW), and the controller
stand-in writes the status file with CR LF, as a Windows program does.

Wine hands the agent no process handle for a Linux driver, so such a driver outlives the agent: the rig
finds it by its executable in this prefix and stops it by its process id.
"""

import getpass
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e", "support"))
import harness  # noqa: E402

PACKAGE = os.environ.get("VELMORA_WINDOWS_PACKAGE") or os.path.join(harness.SOURCE_DIR, "dist",
                                                                     "velmora-agent-windows")
# The cross build, whose tests/wine holds the scenarios' own Windows programs.
WINDOWS_BUILD = os.environ.get("VELMORA_WINDOWS_BUILD") or os.path.join(harness.SOURCE_DIR, "build-windows")


class WineAgent(harness.Agent):
    """wine velmora-agent.exe in its own process group, its output kept in files."""

    def __init__(self, env, work, folder, label, command):
        self.out_path = os.path.join(folder, label + ".stdout")
        self.err_path = os.path.join(folder, label + ".stderr")
        with open(self.out_path, "w") as out, open(self.err_path, "w") as err:
            self.process = subprocess.Popen(["wine", *command], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=err, start_new_session=True)


class WineRig(harness.Rig):
    # The controller stand-in writes as a Windows program does: every line ends with CR LF.
    STATUS_LINE_END = "\r\n"

    def __init__(self, query="", keep=None):
        super().__init__(query, keep)
        self.prefix = self.path("prefix")
        self.openbox = None
        self.program = None
        self.helpers = []

    def _wine_env(self):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.environ.get("HOME", "/root"),
               "LANG": "C.UTF-8", "WINEPREFIX": self.prefix, "WINEDEBUG": "-all", "WINEARCH": "win64",
               "WINEDLLOVERRIDES": "mscoree,mshtml="}
        env.update(self.display.env)
        return env

    def _start(self):
        if not os.path.exists(os.path.join(PACKAGE, "velmora-agent.exe")):
            raise RuntimeError("no packaged velmora-agent.exe in %s (run scripts/windows-build)" % PACKAGE)
        real_agent = harness.AGENT
        harness.AGENT = os.path.join(PACKAGE, "velmora-agent.exe")  # the Linux rig checks it exists
        try:
            super()._start()
        finally:
            harness.AGENT = real_agent
        # Without a window manager every hidden window costs Wine seconds.
        self.openbox = subprocess.Popen(["openbox"], env=dict(os.environ, **self.display.env),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        subprocess.run(["wineboot", "-i"], env=self._wine_env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
        subprocess.run(["wineserver", "-w"], env=self._wine_env(), timeout=120)
        self.program_folder = self.path("velmora")
        shutil.copytree(PACKAGE, self.program_folder)
        self.program = os.path.join(self.program_folder, "velmora-agent.exe")

    def profile(self):
        """The Windows user profile folder of the prefix, as a Linux path."""
        return os.path.join(self.prefix, "drive_c", "users", getpass.getuser())

    def windows_path(self, path):
        return subprocess.run(["winepath", "-w", path], env=self._wine_env(), capture_output=True,
                              text=True, check=True).stdout.strip()

    def windows_program(self, name):
        """One of the scenarios' own Windows programs, copied beside the agent."""
        found = os.path.join(WINDOWS_BUILD, "tests", "wine", name + ".exe")
        if not os.path.exists(found):
            raise RuntimeError("no %s (build the target %s of the Windows build)" % (found, name))
        copy = os.path.join(self.program_folder, name + ".exe")
        if not os.path.exists(copy):
            shutil.copy2(found, copy)
        return copy

    def run_windows(self, program, *args, **popen):
        """A Windows program of ours in the prefix, in its own process group; stopped with the prefix."""
        process = subprocess.Popen(["wine", self.windows_program(program), *args], env=self._wine_env(),
                                   stdin=subprocess.DEVNULL, start_new_session=True, **popen)
        self.helpers.append(process)
        return process

    def place_driver(self, profile=None, driver=None):
        """The driver folder of the profile (the prefix's own by default) with the Linux chromedriver as
        chromedriver.exe, or the given program."""
        drivers = os.path.join(profile or self.profile(), "AppData", "Roaming", "Velmora", "Drivers",
                               "chromedriver")
        os.makedirs(drivers, exist_ok=True)
        target = os.path.join(drivers, "chromedriver.exe")
        source = driver or os.path.realpath(shutil.which("chromedriver") or "/usr/bin/chromedriver")
        if driver or not os.path.exists(target):
            shutil.copy2(source, target)
        return target

    def start_agent(self, status_file, settings, extra_env=None, label=None, profile=None, driver=None):
        """The agent in the status file's folder. Wine sets USERPROFILE itself, so another profile folder
        reaches the agent through cmd, whose children keep the environment it sets."""
        self.place_driver(profile, driver)
        env = self._wine_env()
        env.update(settings)
        env.update(extra_env or {})
        command = [self.program]
        if profile:
            command = ["cmd", "/c", "set USERPROFILE=%s&& %s" % (self.windows_path(profile),
                                                                self.windows_path(self.program))]
        agent = WineAgent(env, status_file.folder, self.folder, label or "agent%d" % (len(self.agents) + 1),
                          command)
        self.agents.append(agent)
        return agent

    def drivers_running(self):
        """Process ids of the Linux drivers started from this rig's driver folders."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                exe = os.readlink(os.path.join("/proc", entry, "exe"))
            except OSError:
                continue
            if exe.startswith(self.folder + os.sep) and exe.endswith("chromedriver.exe"):
                found.append(int(entry))
        return found

    def __exit__(self, *exc):
        for agent in self.agents:
            agent.stop()
        for helper in self.helpers:
            harness._stop_group(helper, grace=2)
        for pid in self.drivers_running():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if os.path.isdir(self.prefix):
            subprocess.run(["wineserver", "-k"], env=self._wine_env() if self.display else None,
                           stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=self._wine_env() if self.display else None,
                           stderr=subprocess.DEVNULL)
        harness._stop_group(self.openbox)
        return super().__exit__(*exc)
