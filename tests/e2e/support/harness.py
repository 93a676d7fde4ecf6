"""The end-to-end rig: a virtual screen, Chromium at the Chrome debugger address on the simulated broker
page, a controller stand-in that owns the status file, and the agent as a child process.

Everything started here is stopped by its process id (process group) when the rig closes.
"""

import base64
import ctypes
import json
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zlib

SOURCE_DIR = os.environ.get("VELMORA_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
BINARY_DIR = os.environ.get("VELMORA_BINARY_DIR") or os.path.join(SOURCE_DIR, "build")
AGENT = os.environ.get("VELMORA_AGENT") or os.path.join(BINARY_DIR, "velmora-agent")
CHROME_PORT = 9898
STATUS_NAME = "default_values.txt"
HEARTBEAT = "agent_heartbeat.txt"

# Threads take turns every millisecond rather than every five, so the status file's watcher (below) is not
# kept waiting while the test's own thread polls.
sys.setswitchinterval(0.001)

sys.path.insert(0, os.path.join(SOURCE_DIR, "demo"))
from page_server import PageServer  # noqa: E402


def _stop_group(process, grace=5.0):
    """Stops a child started with its own process group: TERM, then KILL after the grace time."""
    if process is None or process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


def _port_open(port):
    """True when anything listens at the port on either loopback address: "localhost" may mean both."""
    for family, host in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
        try:
            with socket.socket(family) as probe:
                probe.settimeout(0.2)
                if probe.connect_ex((host, port)) == 0:
                    return True
        except OSError:
            pass
    return False


def wait_serving(url, timeout=10):
    """Returns once url answers a GET; raises, naming it, when it does not within timeout seconds."""
    deadline = time.time() + timeout
    while True:
        try:
            urllib.request.urlopen(url, timeout=2).read()
            return
        except OSError as error:
            if time.time() >= deadline:
                raise RuntimeError("nothing answers at %s within %ss: %s" % (url, timeout, error)) from None
            time.sleep(0.05)


def page_targets():
    """The browser's pages, as its DevTools endpoint at the Chrome debugger address lists them."""
    with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % CHROME_PORT, timeout=5) as answer:
        return [t for t in json.load(answer) if t.get("type") == "page"]


def devtools(target, method, params=None):
    """Sends one DevTools command to a page over a minimal WebSocket client (handshake, one masked text
    frame, the reply's frames) and returns the command's result."""
    url = target["webSocketDebuggerUrl"]
    host_port, path = url[len("ws://"):].split("/", 1)
    host, port = host_port.rsplit(":", 1)
    with socket.create_connection((host, int(port)), timeout=10) as ws:
        key = base64.b64encode(os.urandom(16)).decode()
        ws.sendall(("GET /%s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (path, host_port, key)).encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            piece = ws.recv(4096)
            if not piece:
                raise RuntimeError("the DevTools socket closed during the handshake")
            answer += piece
        if b" 101 " not in answer.split(b"\r\n", 1)[0]:
            raise RuntimeError("no WebSocket upgrade: %r" % answer[:200])
        buffered = answer.split(b"\r\n\r\n", 1)[1]

        def read(count):
            nonlocal buffered
            while len(buffered) < count:
                piece = ws.recv(65536)
                if not piece:
                    raise RuntimeError("the DevTools socket closed before the reply to %s" % method)
                buffered += piece
            taken, buffered = buffered[:count], buffered[count:]
            return taken

        payload = json.dumps({"id": 1, "method": method, "params": params or {}}).encode()
        if len(payload) < 126:
            header = bytes([0x81, 0x80 | len(payload)])
        else:
            header = bytes([0x81, 0x80 | 126]) + struct.pack(">H", len(payload))
        mask = os.urandom(4)
        ws.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))
        # The browser's frames are not masked; a long reply may come in fragments.
        message = b""
        while True:
            first, second = read(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", read(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", read(8))[0]
            message += read(length)
            if first & 0x80:
                reply = json.loads(message)
                if reply.get("id") == 1:
                    if "error" in reply:
                        raise RuntimeError("DevTools %s: %s" % (method, reply["error"]))
                    return reply.get("result", {})
                message = b""


def wait_until(predicate, timeout, interval=0.05):
    """Polls predicate until it holds (True) or timeout seconds have passed (False)."""
    deadline = time.time() + timeout
    while True:
        if predicate():
            return True
        if time.time() >= deadline:
            return False
        time.sleep(interval)


def write_png(path, width=400, height=200, rgb=(0x52, 0x55, 0x61)):
    """A plain one-colour PNG, enough for a window background."""
    row = b"\x00" + bytes(rgb) * width
    raw = zlib.compress(row * height)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", raw))
        out.write(chunk(b"IEND", b""))


def trade_status_of(content):
    """The value of the first TRADE_STATUS line of a status file's text, or None."""
    for line in content.splitlines():
        key, _, value = line.partition(":")
        if key.strip() == "TRADE_STATUS":
            return value[1:] if value.startswith(" ") else value
    return None


def heartbeat_of(text):
    """The heartbeat's KEY: value lines as a dict."""
    entries = {}
    for line in text.splitlines():
        key, _, value = line.partition(": ")
        entries[key] = value
    return entries


def read_heartbeat(folder):
    try:
        with open(os.path.join(folder, HEARTBEAT)) as f:
            return heartbeat_of(f.read())
    except OSError:
        return None


class Display:
    """Xvfb on a display number of its own choosing, with a cookie so that Tk's send works."""

    def __init__(self, folder):
        self.auth = os.path.join(folder, "Xauthority")
        cookie = os.urandom(16)
        name = b"MIT-MAGIC-COOKIE-1"
        # A wildcard entry (any address, any display number), so the cookie fits whatever display Xvfb picks.
        with open(self.auth, "wb") as out:
            out.write(struct.pack(">H", 0xFFFF))
            for field in (b"", b"", name, cookie):
                out.write(struct.pack(">H", len(field)) + field)
        read_end, write_end = os.pipe()
        with open(os.path.join(folder, "xvfb.log"), "w") as log:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-auth", self.auth, "-screen", "0", "1920x1080x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=log, start_new_session=True)
        os.close(write_end)
        number = b""
        deadline = time.time() + 20
        while not number.endswith(b"\n") and time.time() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.5)
            if ready:
                piece = os.read(read_end, 16)
                if not piece:
                    break
                number += piece
        os.close(read_end)
        if not number.strip():
            _stop_group(self.process)
            raise RuntimeError("Xvfb did not start (see xvfb.log)")
        self.name = ":" + number.decode().strip()
        self.env = {"DISPLAY": self.name, "XAUTHORITY": self.auth}

    def close(self):
        _stop_group(self.process)


_WIDGETS_SCRIPT = r"""
wm withdraw .
proc json_text {s} { return "\"[string map [list \\ \\\\ \" \\\" \n \\n \r \\r \t \\t] $s]\"" }
set walker {
  proc ::e2e_walk {w top} {
    set out {}
    foreach c [winfo children $w] {
      if {[winfo toplevel $c] eq $c} { set t $c } else { set t $top }
      if {[catch {$c cget -text} text]} { set text "" }
      set title ""
      catch {set title [wm title $t]}
      lappend out [list $t $title [winfo ismapped $t] [winfo class $c] $text]
      lappend out {*}[::e2e_walk $c $t]
    }
    return $out
  }
  ::e2e_walk . .
}
set first 1
puts "\["
foreach app [winfo interps] {
  if {$app eq [tk appname]} continue
  if {[catch {send $app $walker} rows]} continue
  foreach row $rows {
    lassign $row top title mapped class text
    if {!$first} { puts "," }
    set first 0
    puts "{\"interp\": [json_text $app], \"toplevel\": [json_text $top], \"title\": [json_text $title], \"mapped\": $mapped, \"class\": [json_text $class], \"text\": [json_text $text]}"
  }
}
puts "\]"
exit 0
"""


class Screen:
    """What an operator sees and does: windows found by title, their texts, key presses after focusing."""

    def __init__(self, display, folder):
        self.env = dict(os.environ, **display.env)
        self.script = os.path.join(folder, "widgets.tcl")
        with open(self.script, "w") as out:
            out.write(_WIDGETS_SCRIPT)
        self.shots = folder

    def _xdotool(self, *args, timeout=10):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=timeout)

    def visible(self, title):
        """Ids of the visible windows whose title is exactly title."""
        found = self._xdotool("search", "--onlyvisible", "--name", "^%s$" % title.replace(".", "\\."))
        return [line for line in found.stdout.split() if line]

    def wait_window(self, title, timeout, agent=None):
        """Waits for a visible window of that title; fails early when the agent has ended meanwhile."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            ids = self.visible(title)
            if ids:
                return ids[-1]
            if agent is not None and agent.process.poll() is not None:
                raise AssertionError("the agent ended (status %s) before a window %r appeared; stdout:\n%s\nstderr:\n%s"
                                     % (agent.process.returncode, title, agent.stdout(), agent.stderr()))
            time.sleep(0.1)
        raise AssertionError("no window %r within %ss; visible: %s" % (title, timeout, self.titles()))

    def titles(self):
        found = self._xdotool("search", "--onlyvisible", "--name", ".")
        names = []
        for window in found.stdout.split():
            name = self._xdotool("getwindowname", window).stdout.strip()
            if name:
                names.append(name)
        return names

    def widgets(self):
        """Every Tk widget of every other Tk application on the screen, with its toplevel's title and text."""
        result = subprocess.run(["wish", self.script], env=self.env, capture_output=True, text=True, timeout=20)
        return json.loads(result.stdout or "[]")

    def texts(self, title):
        """The widget texts of the mapped toplevels titled title, in creation order."""
        return [w["text"] for w in self.widgets() if w["title"] == title and w["mapped"] and w["text"]]

    def wait_texts(self, title, timeout=10):
        """The texts of the window titled title once it has finished drawing: two reads in a row that agree
        and are not empty (or the last read, at the time limit)."""
        deadline = time.time() + timeout
        last = None
        while True:
            texts = self.texts(title)
            if (texts and texts == last) or time.time() >= deadline:
                return texts
            last = texts
            time.sleep(0.05)

    def screenshot(self, window, name):
        path = os.path.join(self.shots, name + ".png")
        subprocess.run(["import", "-window", window, path], env=self.env, capture_output=True, timeout=20)
        return path

    def press(self, window, *keys):
        """Focuses the window, then presses the keys one after another."""
        self._xdotool("windowfocus", "--sync", window)
        for key in keys:
            self._xdotool("key", key)
            time.sleep(0.15)


class _InotifyEvent:
    __slots__ = ("mask", "cookie", "name")

    def __init__(self, mask, cookie, name):
        self.mask, self.cookie, self.name = mask, cookie, name


class StatusFile:
    """The controller stand-in: keeps default_values.txt, writes pause and resume into it, and records
    every write of it with its author and TRADE_STATUS value.

    Writes are watched with inotify. The agent replaces the file through a temporary file beside it; the
    watcher opens that temporary file as soon as it is created, so even a value that stands only for a
    moment is read exactly from the version that was written. Opens of the file are counted too: while
    nobody writes it, they are the agent's reads (the hold loop's polls).

    line_end ends the TRADE_STATUS line that the controller writes: "\n" here, "\r\n" for the Windows
    controller of the Wine rig."""

    IN_OPEN, IN_CLOSE_WRITE, IN_MOVED_FROM, IN_MOVED_TO, IN_CREATE = 0x20, 0x8, 0x40, 0x80, 0x100
    CONTROLLER_PREFIX = ".controller-"

    def __init__(self, folder, content, line_end="\n"):
        self.folder = folder
        self.line_end = line_end
        self.path = os.path.join(folder, STATUS_NAME)
        with open(self.path, "w") as out:
            out.write(content)
        self.writes = []
        self.opens = 0
        self._lock = threading.Condition()
        self._own = {}
        self._counter = 0
        libc = ctypes.CDLL(None, use_errno=True)
        self._fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self._fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        mask = self.IN_OPEN | self.IN_CLOSE_WRITE | self.IN_MOVED_FROM | self.IN_MOVED_TO | self.IN_CREATE
        if libc.inotify_add_watch(self._fd, folder.encode(), mask) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")
        self._running = True
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def close(self):
        self._running = False
        self._thread.join()
        os.close(self._fd)

    def content(self):
        with open(self.path) as f:
            return f.read()

    def raw(self):
        with open(self.path, "rb") as f:
            return f.read()

    def write(self, status):
        """Writes status as the controller does: the whole file, replaced in one step, the other lines
        byte for byte."""
        lines = self.raw().decode().splitlines(keepends=True)
        out = []
        for line in lines:
            if line.partition(":")[0].strip() == "TRADE_STATUS":
                out.append("TRADE_STATUS: %s%s" % (status, self.line_end))
            else:
                out.append(line)
        with self._lock:
            self._counter += 1
            temp = "%s%d" % (self.CONTROLLER_PREFIX, self._counter)
            self._own[temp] = status
        with open(os.path.join(self.folder, temp), "wb") as f:
            f.write("".join(out).encode())
        os.rename(os.path.join(self.folder, temp), self.path)

    def statuses(self, by="agent"):
        with self._lock:
            return [w["status"] for w in self.writes if by is None or w["by"] == by]

    def wait_for(self, status, timeout, by="agent", after=0):
        """Waits for a write of status by that author, among the writes from index after on."""
        deadline = time.time() + timeout
        with self._lock:
            while True:
                for index, w in enumerate(self.writes[after:], start=after):
                    if w["status"] == status and (by is None or w["by"] == by):
                        return index
                left = deadline - time.time()
                if left <= 0:
                    return None
                self._lock.wait(left)

    def wait_opens(self, count, timeout):
        """Waits until the file has been opened count more times; False when it was not within timeout.
        Only the watcher itself reads the file when someone writes it, so with no write meanwhile these
        are the agent's reads."""
        deadline = time.time() + timeout
        with self._lock:
            wanted = self.opens + count
            while self.opens < wanted:
                left = deadline - time.time()
                if left <= 0:
                    return False
                self._lock.wait(left)
            return True

    def _events(self, data):
        offset = 0
        while offset + 16 <= len(data):
            _, mask, cookie, length = struct.unpack_from("iIII", data, offset)
            name = data[offset + 16: offset + 16 + length].split(b"\0", 1)[0].decode()
            offset += 16 + length
            yield _InotifyEvent(mask, cookie, name)

    def _record(self, by, content, exact):
        with self._lock:
            self.writes.append({"by": by, "status": trade_status_of(content), "content": content, "exact": exact,
                                "time": time.time()})
            self._lock.notify_all()

    def _watch(self):
        # The agent's temporary file lives a few milliseconds, and between two writes that follow each
        # other at once ("none", then "active" at a stop test's end) the version in place lives no longer:
        # on a machine busy with other tests the watcher must get the processor as soon as its event
        # comes. A real-time thread preempts every test process at once; it only ever waits in select, so
        # it cannot hold the processor. Without the right to it, a raised priority is the next best.
        me = threading.get_native_id()
        try:
            os.sched_setscheduler(me, os.SCHED_FIFO, os.sched_param(10))
        except (OSError, AttributeError):
            try:
                os.setpriority(os.PRIO_PROCESS, me, -10)
            except OSError:
                pass  # not allowed for this user: the interpreter's quicker switching still helps
        temps = {}
        moved_from = {}
        # The content an agent's replace just brought in: on Windows the agent then sets the file's last-write
        # time, which Wine carries out through a descriptor open for writing, so a close-after-write of the
        # same bytes follows. That is the same write seen twice, not a second one.
        replaced = None
        while self._running:
            ready, _, _ = select.select([self._fd], [], [], 0.1)
            if not ready:
                continue
            try:
                data = os.read(self._fd, 65536)
            except BlockingIOError:
                continue
            for event in self._events(data):
                if event.mask & self.IN_OPEN:
                    if event.name == STATUS_NAME:
                        with self._lock:
                            self.opens += 1
                            self._lock.notify_all()
                    continue
                if event.mask & self.IN_CREATE and event.name.startswith("." + STATUS_NAME):
                    try:
                        temps[event.name] = os.open(os.path.join(self.folder, event.name), os.O_RDONLY)
                    except OSError:
                        pass
                elif event.mask & self.IN_MOVED_FROM:
                    moved_from[event.cookie] = event.name
                elif event.mask & self.IN_MOVED_TO and event.name == STATUS_NAME:
                    source = moved_from.pop(event.cookie, "")
                    if source.startswith(self.CONTROLLER_PREFIX):
                        with self._lock:
                            status = self._own.pop(source, None)
                        self._record("controller", "TRADE_STATUS: %s\n" % status, True)
                        continue
                    fd = temps.pop(source, None)
                    if fd is not None:
                        content = os.pread(fd, 1 << 20, 0).decode(errors="replace")
                        os.close(fd)
                        self._record("agent", content, True)
                    else:
                        content = self._read_now()
                        self._record("agent", content, False)
                    replaced = content
                    continue
                elif event.mask & self.IN_CLOSE_WRITE and event.name == STATUS_NAME:
                    content = self._read_now()
                    # _read_now reads as text: its line ends come back as "\n".
                    if replaced is None or content != replaced.replace("\r\n", "\n"):
                        # Someone rewrote the file in place rather than replacing it.
                        self._record("agent", content, False)
                if not event.mask & self.IN_CREATE:
                    replaced = None

    def _read_now(self):
        try:
            with open(self.path) as f:
                return f.read()
        except OSError:
            return ""


class RefusingProxy:
    """An HTTP proxy on a loopback port that notes each request line and then hangs up: the agent's way
    out to the network, closed, with a record of where it tried to go."""

    def __init__(self):
        self.requests = []
        self._socket = socket.socket()
        self._socket.bind(("127.0.0.1", 0))
        self._socket.listen(8)
        self.url = "http://127.0.0.1:%d" % self._socket.getsockname()[1]
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while True:
            try:
                connection, _ = self._socket.accept()
            except OSError:
                return
            with connection:
                connection.settimeout(5)
                try:
                    line = connection.recv(4096).split(b"\r\n", 1)[0].decode(errors="replace")
                except OSError:
                    line = ""
                self.requests.append(line)

    def environment(self):
        loopback = "localhost,127.0.0.1,::1"
        return {"https_proxy": self.url, "HTTPS_PROXY": self.url, "http_proxy": self.url, "HTTP_PROXY": self.url,
                "no_proxy": loopback, "NO_PROXY": loopback}

    def close(self):
        self._socket.close()


class Agent:
    """The agent as a child process in its own process group, its output kept in files."""

    def __init__(self, env, work, folder, label):
        self.out_path = os.path.join(folder, label + ".stdout")
        self.err_path = os.path.join(folder, label + ".stderr")
        with open(self.out_path, "w") as out, open(self.err_path, "w") as err:
            self.process = subprocess.Popen([AGENT], cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                            stderr=err, start_new_session=True)

    def stdout(self):
        with open(self.out_path) as f:
            return f.read()

    def stderr(self):
        with open(self.err_path) as f:
            return f.read()

    def wait(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the agent did not end within %ss; stdout:\n%s\nstderr:\n%s"
                                 % (timeout, self.stdout(), self.stderr()))

    def stop(self):
        _stop_group(self.process, grace=3)


# Settings for short, predictable sessions: five-second trades, the direction kept until four losses.
BASE_SETTINGS = {
    "TIME_PERIOD": "S5",
    "TRADE_AMOUNT": "1",
    "TRADE_TYPE": "call",
    "TRADE_STYLE": "Slide",
    "STACK_METHOD": "Nuvra",
    "TRADE_CAPITAL": "100",
    "TARGET_PROFIT": "1",
    "BOT_TYPE": "demo",
}


class Rig:
    """Display, page server and Chromium for one test; agents are started on it one after another."""

    # What ends each line of the status files the controller stand-in keeps.
    STATUS_LINE_END = "\n"

    def __init__(self, query="", keep=None, browser=True):
        """browser=False leaves Chromium to a later start_browser(), as a controller that starts it late."""
        self.query = query
        self.browser = browser
        self.keep = os.environ.get("VELMORA_E2E_KEEP") == "1" if keep is None else keep
        self.folder = tempfile.mkdtemp(prefix="velmora-e2e-")
        self.display = self.server = self.chromium = None
        self.agents = []
        self.status_files = []

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        if not os.path.exists(AGENT):
            raise RuntimeError("no agent binary at %s" % AGENT)
        # The port may still be held for a moment by the Chromium of the test before, or by a program
        # outside this test run.
        deadline = time.time() + 120
        while _port_open(CHROME_PORT) and time.time() < deadline:
            time.sleep(0.5)
        if _port_open(CHROME_PORT):
            raise RuntimeError("something else listens at port %d" % CHROME_PORT)
        self.display = Display(self.folder)
        self.screen = Screen(self.display, self.folder)
        self.server = PageServer().start()
        wait_serving(self.server.url())
        if self.browser:
            self.start_browser()

    def start_browser(self):
        """Starts Chromium at the Chrome debugger address on the simulated page; returns once it has loaded."""
        profile = os.path.join(self.folder, "chromium-profile")
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                 "--window-size=1280,800", "--remote-debugging-port=%d" % CHROME_PORT]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        query = "report=1" + ("&" + self.query if self.query else "")
        with open(os.path.join(self.folder, "chromium.log"), "w") as log:
            self.chromium = subprocess.Popen(["chromium", *flags, self.server.url(query)], stdin=subprocess.DEVNULL,
                                             stdout=subprocess.DEVNULL, stderr=log, start_new_session=True)
        if not self.server.wait_for(lambda e: e["kind"] == "ready", 60):
            raise RuntimeError("the simulated page did not load in Chromium")
        deadline = time.time() + 30
        while time.time() < deadline:
            try:
                urllib.request.urlopen("http://127.0.0.1:%d/json/version" % CHROME_PORT, timeout=2).read()
                break
            except OSError:
                time.sleep(0.1)
        time.sleep(0.5)  # a page attached the moment it has loaded now and then refuses the driver's renderer

    def __exit__(self, *exc):
        for agent in self.agents:
            agent.stop()
        for status in self.status_files:
            status.close()
        _stop_group(self.chromium)
        if self.server:
            self.server.stop()
        if self.display:
            self.display.close()
        if self.keep or (exc and exc[0] is not None and os.environ.get("VELMORA_E2E_KEEP_FAILED") == "1"):
            print("e2e files kept in", self.folder)
        else:
            shutil.rmtree(self.folder, ignore_errors=True)
        return False

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def work(self, name="work", status="resume", image=True, extra_lines=("BOT_NAME: e2e",)):
        """A working folder with the controller's status file, and the end windows' picture if asked."""
        folder = self.path(name)
        os.makedirs(folder, exist_ok=True)
        end = self.STATUS_LINE_END
        content = "".join(line + end for line in extra_lines) + "TRADE_STATUS: %s%s" % (status, end)
        status_file = StatusFile(folder, content, end)
        self.status_files.append(status_file)
        if image:
            write_png(os.path.join(folder, "image_bg.png"))
        return status_file

    def home(self, name="home", driver=True):
        """A home folder whose driver folder holds the system's chromedriver, or nothing."""
        home = self.path(name)
        drivers = os.path.join(home, "AppData", "Roaming", "Velmora", "Drivers")
        if driver:
            os.makedirs(os.path.join(drivers, "chromedriver"), exist_ok=True)
            link = os.path.join(drivers, "chromedriver", "chromedriver")
            if not os.path.exists(link):
                os.symlink(shutil.which("chromedriver") or "/usr/bin/chromedriver", link)
        else:
            os.makedirs(home, exist_ok=True)
        return home

    def start_agent(self, status_file, settings, home=None, extra_env=None, label=None):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home or self.home(), "LANG": "C.UTF-8"}
        env.update(self.display.env)
        env.update(settings)
        env.update(extra_env or {})
        agent = Agent(env, status_file.folder, self.folder, label or "agent%d" % (len(self.agents) + 1))
        self.agents.append(agent)
        return agent

    def page(self, kind=None):
        return self.server.snapshot(kind)
