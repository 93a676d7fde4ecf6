#!/usr/bin/python3
"""The measuring stick: the agent's cycle on the simulated broker page, written with Selenium's Python
client the way Selenium code usually is (WebDriverWait with presence_of_element_located at its default
polling, ActionChains with their default pointer durations, execute_script clicks, send_keys).

Each mode prints one JSON object, like velmora-bench.
"""

import argparse
import json
import os
import random
import resource
import socket
import sys
import time

from selenium import webdriver
from selenium.common.exceptions import TimeoutException, WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

PAUSE_AFTER_ORDER = 3.0
CYCLE_QUERY = "?period=S5&expiry=4&miss=0&seed="


def now_ms():
    return time.monotonic() * 1000.0


def options_for(debugger_address):
    options = webdriver.ChromeOptions()
    options.debugger_address = debugger_address
    return options


def attach(args):
    return webdriver.Remote(command_executor=args.driver, options=options_for(args.debugger))


def page_clock_offset(driver):
    """The page's performance.now() minus our monotonic clock, from the quickest of a few round trips."""
    best = None
    for _ in range(7):
        before = now_ms()
        page = driver.execute_script("return performance.now();")
        after = now_ms()
        if best is None or after - before < best[0]:
            best = (after - before, page - (before + after) / 2)
    return best[1]


def driver_cpu_ms(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")


def peak_rss_kb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def timed(work):
    start = now_ms()
    work()
    return now_ms() - start


def bench_commands(args):
    driver = attach(args)
    driver.get(args.page)
    field = driver.find_element(By.CLASS_NAME, "value__val input")
    expiry = driver.find_element(By.CLASS_NAME, "value__val")
    header = driver.find_element(By.CLASS_NAME, "site-header")
    estimated = driver.find_element(By.CLASS_NAME, "estimated-profit-block__percent")
    commands = [
        ("find", lambda: driver.find_element(By.CLASS_NAME, "btn-call")),
        ("get text", lambda: expiry.text),
        ("property", lambda: field.get_property("value")),
        ("script click", lambda: driver.execute_script("arguments[0].click();", estimated)),
        ("send keys", lambda: field.send_keys(Keys.BACKSPACE + "1")),
        ("element click", lambda: header.click()),
        ("double-click", lambda: ActionChains(driver).double_click(field).perform()),
    ]
    times = {name: [] for name, _ in commands}
    for _ in range(args.rounds):
        for name, work in commands:
            times[name].append(timed(work))
    return {"counterpart": times}


def bench_detection(args):
    driver = attach(args)
    driver.get(args.page)
    dice = random.Random(7)
    latencies = []
    for round_number in range(args.rounds):
        mark = "bench-mark-%d" % round_number
        driver.execute_script(
            "const mark = arguments[0];"
            "setTimeout(() => { const d = document.createElement('div'); d.className = mark;"
            " document.body.appendChild(d); window.__benchInserted = performance.now(); }, arguments[1]);",
            mark, dice.randint(100, 600))
        WebDriverWait(driver, 10).until(EC.presence_of_element_located((By.CLASS_NAME, mark)))
        returned = now_ms()
        offset = page_clock_offset(driver)
        inserted = driver.execute_script("return window.__benchInserted;")
        latencies.append(returned + offset - inserted)
    return {"detection_ms": latencies}


def place_order(driver):
    control = WebDriverWait(driver, 6).until(EC.presence_of_element_located((By.CLASS_NAME, "value__val")))
    if control.text != "00:00:05":
        raise RuntimeError("the page shows the expiry %r" % control.text)
    driver.find_element(By.CLASS_NAME, "site-header").click()
    field = WebDriverWait(driver, 60).until(EC.presence_of_element_located((By.CLASS_NAME, "value__val input")))
    ActionChains(driver).double_click(field).perform()
    held = len(field.get_property("value"))
    if held:
        field.send_keys(Keys.BACKSPACE * held)
    field.send_keys("1")
    block = WebDriverWait(driver, 20).until(
        EC.presence_of_element_located((By.CLASS_NAME, "estimated-profit-block__percent")))
    ActionChains(driver).move_to_element(block).click().perform()
    driver.execute_script("arguments[0].click();", driver.find_element(By.CLASS_NAME, "btn-call"))
    time.sleep(PAUSE_AFTER_ORDER)


def read_result(driver):
    notification = WebDriverWait(driver, 6).until(
        EC.presence_of_element_located((By.CLASS_NAME, "deals-noty--close-success")))
    value = notification.find_element(By.CLASS_NAME, "deals-noty__value").text
    read_at = now_ms()
    WebDriverWait(driver, 20).until(EC.presence_of_element_located((By.CLASS_NAME, "value__val-start"))).text
    return value, read_at


def bench_cycle(args):
    driver = attach(args)
    driver.get(args.page + CYCLE_QUERY + "21")
    offset = page_clock_offset(driver)
    read_at = []
    for cycle in range(args.rounds + 1):
        place_order(driver)
        if cycle == args.rounds:
            break  # the last order only ends the cycle before it
        read_at.append(read_result(driver)[1] + offset)
    log = json.loads(driver.execute_script("return window.__logJson();"))
    orders = [e["t"] for e in log if e["kind"] == "trade"]
    closed = {e["id"]: e["t"] for e in log if e["kind"] == "closed"}
    cycles, detection = [], []
    for i in range(args.rounds):
        order, notice = orders[i], closed[i + 1]
        wall = orders[i + 1] - order
        pause = PAUSE_AFTER_ORDER * 1000
        cycles.append(wall - pause - max(0.0, notice - order - pause))
        detection.append(read_at[i] - notice)
    return {"cycle_ms": cycles, "detection_ms": detection, "peak_rss_kb": peak_rss_kb()}


def bench_long_wait(args):
    driver = attach(args)
    driver.get(args.page)
    sent = [0]
    execute = driver.execute

    def counting(*command, **options):
        sent[0] += 1
        return execute(*command, **options)

    driver.execute = counting
    cpu_before, driver_before, start = time.process_time(), driver_cpu_ms(args.driver_pid), now_ms()
    try:
        WebDriverWait(driver, args.seconds).until(EC.presence_of_element_located((By.CLASS_NAME, "never-there")))
        raise RuntimeError("the element that never comes was found")
    except TimeoutException:
        pass
    return {"wall_ms": now_ms() - start, "client_cpu_ms": (time.process_time() - cpu_before) * 1000.0,
            "driver_cpu_ms": driver_cpu_ms(args.driver_pid) - driver_before, "requests": sent[0]}


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def bench_not_listening(args):
    service = Service(executable_path=args.chromedriver)
    start = now_ms()
    try:
        webdriver.Chrome(service=service, options=options_for("localhost:%d" % free_port()))
        raise RuntimeError("an attach succeeded with nothing listening")
    except WebDriverException:
        pass
    finally:
        service.stop()
    return {"not_listening_ms": [now_ms() - start]}


def bench_startup(args):
    """From here (the process's start, as near as Python lets us) to the first order on the page."""
    service = Service(executable_path=args.chromedriver)
    driver = webdriver.Chrome(service=service, options=options_for(args.debugger))
    try:
        place_order(driver)
    finally:
        service.stop()
    return {"peak_rss_kb": peak_rss_kb()}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("mode", choices=["commands", "detect", "cycle", "wait", "not-listening", "startup"])
    parser.add_argument("--driver", help="the chromedriver's URL")
    parser.add_argument("--debugger", help="the browser's debugger address")
    parser.add_argument("--page", help="the broker page's URL")
    parser.add_argument("--chromedriver", help="the chromedriver executable, for modes that start their own")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--driver-pid", type=int, default=0)
    args = parser.parse_args()
    modes = {"commands": bench_commands, "detect": bench_detection, "cycle": bench_cycle, "wait": bench_long_wait,
             "not-listening": bench_not_listening, "startup": bench_startup}
    print(json.dumps(modes[args.mode](args)), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
