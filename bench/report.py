#!/usr/bin/python3
"""Turns the JSON results that bench/run collected into the table: printed, and written as Markdown with
the machine and the versions.  Usage: report.py RESULTS_FOLDER OUTPUT.md"""

import json
import os
import statistics
import sys


def load(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        return None
    with open(path) as source:
        text = source.read().strip()
    if name.endswith(".jsonl"):
        return [json.loads(line) for line in text.splitlines() if line.strip()]
    return json.loads(text)


def load_turns(folder, prefix):
    """The results of bench/run's turns PREFIX-1.json, PREFIX-2.json, ... merged: lists joined, the rest kept."""
    merged = {}
    for name in sorted(os.listdir(folder)):
        if name.startswith(prefix + "-") and name.endswith(".json"):
            for key, value in (load(folder, name) or {}).items():
                if isinstance(value, list):
                    merged.setdefault(key, []).extend(value)
                else:
                    merged[key] = max(value, merged.get(key, value))
    return merged


def median(values):
    return statistics.median(values) if values else None


def spread(values, unit="ms", digits=1):
    """'12.3 ms (10.1–15.0, n=8)': the median, then the lowest and highest of the runs."""
    if not values:
        return "not measured"
    form = "%%.%df" % digits
    return "%s %s (%s–%s, n=%d)" % (form % median(values), unit, form % min(values), form % max(values), len(values))


def ratio(a, b):
    if a is None or b is None or b == 0:
        return "–"
    return "%.2fx" % (a / b)


def verdict(ok):
    if ok is None:
        return "not measured"
    return "met" if ok else "NOT met"


def build(folder):
    machine = load(folder, "machine.json") or {}
    lines = []
    add = lines.append

    add("# Benchmark results")
    add("")
    add("Run on %s: %s, %s cores, %s, %s (Debian %s); load average %s before, %s after%s." % (
        machine.get("date", "?"), machine.get("cpu", "?"), machine.get("cores", "?"), machine.get("memory", "?"),
        machine.get("system", "?"), machine.get("debian", "?"), machine.get("load_before", "?"),
        machine.get("load_after", "?"), "; a quick run with few repeats" if machine.get("quick") == "1" else ""))
    add("%s; %s; Selenium %s on %s; agent built with %s; %s." % (
        machine.get("chromium", "?"), machine.get("chromedriver", "?"), machine.get("selenium", "?"),
        machine.get("python", "?"), machine.get("compiler", "?"), machine.get("curl", "?")))
    add("")
    add("Medians, with the lowest and highest run in brackets. The floor is the same WebDriver command as a bare "
        "HTTP request over one keep-alive connection (libcurl, prepared body).")
    add("")

    # Per command.
    agent_commands = (load(folder, "commands-agent.json") or {})
    counterpart_commands = (load(folder, "commands-counterpart.json") or {}).get("counterpart", {})
    floor_commands = agent_commands.get("floor", {})
    agent_commands = agent_commands.get("agent", {})
    add("## Per command")
    add("")
    add("| command | agent | Selenium | floor | agent / floor | Selenium / floor |")
    add("| --- | --- | --- | --- | --- | --- |")
    within = []
    for name in ["find", "get text", "property", "script click", "send keys", "element click", "double-click"]:
        a, c, f = agent_commands.get(name), counterpart_commands.get(name), floor_commands.get(name)
        if a and f:
            within.append(median(a) <= 1.15 * median(f))
        add("| %s | %s | %s | %s | %s | %s |" % (
            name, spread(a, digits=2), spread(c, digits=2), spread(f, digits=2), ratio(median(a), median(f)),
            ratio(median(c), median(f))))
    add("")
    add("Selenium's double-click is `ActionChains(driver).double_click(element)`, with its default 250 ms "
        "pointer move; the agent's pointer moves with duration 0.")
    add("")

    # Waits.
    detect_agent = (load(folder, "detect-agent.json") or {}).get("detection_ms")
    detect_counterpart = (load(folder, "detect-counterpart.json") or {}).get("detection_ms")
    wait_agent = load(folder, "wait-agent.json")
    wait_counterpart = load(folder, "wait-counterpart.json")

    def per_second(result):
        return None if not result else result["requests"] / (result["wall_ms"] / 1000.0)

    def per_minute(result, key):
        return None if not result else result[key] * 60000.0 / result["wall_ms"]

    add("## Waiting")
    add("")
    add("| figure | agent | Selenium |")
    add("| --- | --- | --- |")
    add("| presence wait: element inserted at a random moment → wait returns it | %s | %s |" % (
        spread(detect_agent), spread(detect_counterpart)))
    notification_agent = (load(folder, "notification-agent.json") or {}).get("detection_ms")
    add("| result reading: notification inserted at a random moment, earlier ones still shown → payout read | %s | |"
        % spread(notification_agent))
    reading = load(folder, "reading-agent.json") or {}
    for rows in (3, 3000):
        add("| the reading before an order, %s closed trades listed | %s | |"
            % ("{:,}".format(rows), spread(reading.get("reading_ms_%d" % rows), digits=2)))
    fmt = lambda value, form: "–" if value is None else form % value  # noqa: E731
    add("| driver commands per second during a long wait | %s | %s |" % (
        fmt(per_second(wait_agent), "%.2f"), fmt(per_second(wait_counterpart), "%.2f")))
    add("| client CPU time per minute of waiting | %s | %s |" % (
        fmt(per_minute(wait_agent, "client_cpu_ms"), "%.0f ms"),
        fmt(per_minute(wait_counterpart, "client_cpu_ms"), "%.0f ms")))
    add("| chromedriver CPU time per minute of that wait | %s | %s |" % (
        fmt(per_minute(wait_agent, "driver_cpu_ms"), "%.0f ms"),
        fmt(per_minute(wait_counterpart, "driver_cpu_ms"), "%.0f ms")))
    add("")

    # Whole cycles.
    cycle_agent = load_turns(folder, "cycle-agent")
    cycle_counterpart = load_turns(folder, "cycle-counterpart")
    cycle_floor = load_turns(folder, "cycle-floor").get("cycle_ms")
    own_agent, own_counterpart = cycle_agent.get("cycle_ms"), cycle_counterpart.get("cycle_ms")
    add("## Trading cycle")
    add("")
    add("The agent's own time per cycle: from one order to the next on the page's clock, less the 3 s pause "
        "after the order and the rest of the time the page took to show the deal-close notification. The floor "
        "is the sum of the bare round trips of the commands the agent's cycle sends, each wait counted as one "
        "search for an element already there.")
    add("")
    add("| figure | agent | Selenium | floor | agent / floor | agent / Selenium |")
    add("| --- | --- | --- | --- | --- | --- |")
    add("| own time per cycle | %s | %s | %s | %s | %s |" % (
        spread(own_agent), spread(own_counterpart), spread(cycle_floor), ratio(median(own_agent), median(cycle_floor)),
        ratio(median(own_agent), median(own_counterpart))))
    nolist_agent = load_turns(folder, "nolist-cycle-agent").get("cycle_ms")
    nolist_floor = load_turns(folder, "nolist-cycle-floor").get("cycle_ms")
    add("| own time per cycle, the page without its closed-trades list | %s | | %s | %s | |" % (
        spread(nolist_agent), spread(nolist_floor), ratio(median(nolist_agent), median(nolist_floor))))
    add("| no list against the listed page | %s | | | | |" % ratio(median(nolist_agent), median(own_agent)))
    notice_agent, notice_counterpart = cycle_agent.get("detection_ms"), cycle_counterpart.get("detection_ms")
    add("| notification inserted → its value read | %s | %s | | | %s |" % (
        spread(notice_agent), spread(notice_counterpart), ratio(median(notice_agent), median(notice_counterpart))))

    startup = load(folder, "startup.jsonl") or []

    def startup_ms(who):
        return [(e["order"] - e["begun"]) * 1000.0 for e in startup if e["who"] == who and e.get("order")]

    start_agent, start_counterpart = startup_ms("agent"), startup_ms("counterpart")
    add("| start-up: process start → first order, driver in place | %s | %s | | | %s |" % (
        spread(start_agent, digits=0), spread(start_counterpart, digits=0),
        ratio(median(start_agent), median(start_counterpart))))
    not_agent = (load(folder, "not-listening-agent.json") or {}).get("not_listening_ms")
    not_counterpart = (load(folder, "not-listening-counterpart.json") or {}).get("not_listening_ms")
    add("| Chrome not listening: attach gives up, ladder moves on | %s | %s | | | %s |" % (
        spread(not_agent), spread(not_counterpart, digits=0), ratio(median(not_agent), median(not_counterpart))))

    def kb_to_mb(values):
        return [v / 1024.0 for v in values if v]

    rss_no_window = kb_to_mb([e.get("no_window_kb") for e in startup if e["who"] == "agent"])
    rss_window = kb_to_mb([e.get("window_kb") for e in startup if e["who"] == "agent"])
    rss_counterpart = kb_to_mb([e.get("peak_kb") for e in startup if e["who"] == "counterpart"] +
                               [cycle_counterpart.get("peak_rss_kb")])
    add("| peak RSS, no window shown | %s | %s | | | |" % (spread(rss_no_window, "MB"), spread(rss_counterpart, "MB")))
    add("| peak RSS, a window shown | %s | | | | |" % spread(rss_window, "MB"))
    add("")
    add("Peak RSS is the process's VmHWM: the agent's at its first order, and again with the target-profit "
        "window on screen; Selenium's is its Python process's maximum resident size. Start-up is measured to "
        "the moment the page's server receives the order. With Chrome not listening, the agent's figure is "
        "its attach to an address where nothing listens (a free port standing in for Chrome's fixed one, "
        "which tests may hold), up to the moment the ladder moves on to its next step; no Edge is available "
        "here, so the time until an Edge session is attached is not measured. Selenium's figure is "
        "`webdriver.Chrome` with the same address, which waits for the driver's own connection timeout.")
    add("")

    # Where the agent's memory is, with the window shown.
    parts = [e["window_parts"] for e in startup if e["who"] == "agent" and e.get("window_parts")]
    quiet = [e["no_window_parts"] for e in startup if e["who"] == "agent" and e.get("no_window_parts")]
    if parts:
        add("The agent's resident memory by mapping, largest first (the first run; kB now, not peak):")
        add("")
        add("| mapping | no window | window shown |")
        add("| --- | --- | --- |")
        before = dict(quiet[0]["largest"]) if quiet else {}
        for name, kb in parts[0]["largest"][:10]:
            add("| %s | %s | %d |" % (name, before.get(name, "–"), kb))
        add("| all (of which anonymous) | %s | %d (%d) |" % (
            "%d (%d)" % (quiet[0]["rss_kb"], quiet[0]["anonymous_kb"]) if quiet else "–", parts[0]["rss_kb"],
            parts[0]["anonymous_kb"]))
        add("| proportional share (PSS: shared pages divided among the processes that map them) | %s | %s |" % (
            quiet[0].get("pss_kb", "–") if quiet else "–", parts[0].get("pss_kb", "–")))
        add("")

    # Targets.
    add("## Targets")
    add("")
    add("| target | result |")
    add("| --- | --- |")

    def check(condition, *values):
        return None if any(v is None for v in values) else condition

    a_cycle, c_cycle, f_cycle = median(own_agent), median(own_counterpart), median(cycle_floor)
    add("| every command within 1.15x of the floor (median) | %s |" % verdict(all(within) if within else None))
    add("| agent time per cycle within 1.15x of the floor | %s |" % verdict(
        check(a_cycle is not None and f_cycle is not None and a_cycle <= 1.15 * f_cycle, a_cycle, f_cycle)))
    add("| agent time per cycle at most a fifth of Selenium's | %s |" % verdict(
        check(a_cycle is not None and c_cycle is not None and a_cycle <= c_cycle / 5, a_cycle, c_cycle)))
    d_agent = median(detect_agent)
    add("| detection median under 10 ms (presence wait) | %s |" % verdict(check(d_agent is not None and d_agent < 10,
                                                                                   d_agent)))
    n_agent = median(notice_agent)
    add("| detection median under 10 ms (notification in the cycle) | %s |" % verdict(
        check(n_agent is not None and n_agent < 10, n_agent)))
    r_agent = median(notification_agent)
    add("| notification inserted → payout read under 10 ms (result reading) | %s |" % verdict(
        check(r_agent is not None and r_agent < 10, r_agent)))
    s_agent, s_counterpart = median(start_agent), median(start_counterpart)
    add("| start-up at most half of Selenium's | %s |" % verdict(
        check(s_agent is not None and s_counterpart is not None and s_agent <= s_counterpart / 2, s_agent,
              s_counterpart)))
    w_rss = median(rss_window)
    add("| peak RSS under 20 MB with a window shown | %s |" % verdict(check(w_rss is not None and w_rss < 20, w_rss)))
    rate = per_second(wait_agent)
    add("| at most a few driver commands per second during a long wait | %s |" % verdict(
        check(rate is not None and rate <= 3, rate)))
    add("")
    return "\n".join(lines)


def main():
    folder, output = sys.argv[1], sys.argv[2]
    text = build(folder)
    with open(output, "w") as target:
        target.write(text + "\n")
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
