"""On demand: many seeds of the randomized page, each session held against the page's ledger as chaos.py
holds it, and the counts that matter printed at the end: how many sessions booked something the page's
ledger does not show, and how many ended through the failure path (and why).

    VELMORA_SOURCE_DIR=$PWD VELMORA_BINARY_DIR=$PWD/build VELMORA_AGENT=$PWD/build/velmora-agent \\
        python3 tests/e2e/attribution/chaos_counts.py [--seeds 1-100] [--jobs 1] [--meddle]

Each seed runs as its own chaos.py process; --jobs runs that many at once, each in a network of its own
(tests/support/own-network, as ctest runs the e2e tests where the system makes network namespaces). --meddle runs the meddled sessions (a trade by hand and
a deposit) instead, which must all end at the first cycle after.
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from seeds import seeds_of  # noqa: E402

LEDGER = "against the page's ledger"
SUMMARY = re.compile(r"seed (\d+)(?: meddled \(\w+\))?: (end|failure) after (\d+) trades")


OWN_NETWORK = os.path.join(HERE, "..", "..", "support", "own-network")


def run(seed, meddle, isolated):
    name = ("Meddled%d" if meddle else "Seed%d") % seed
    command = [sys.executable, os.path.join(HERE, "chaos.py"), name]
    done = subprocess.run(([OWN_NETWORK] if isolated else []) + command, capture_output=True, text=True,
                          timeout=900)
    text = done.stdout + done.stderr
    found = SUMMARY.search(text)
    reason = ""
    for line in text.splitlines():
        if line.startswith("velmora-agent: ") and "placing it again" not in line and "cycle " not in line[:22]:
            reason = line
    return {"seed": seed, "passed": done.returncode == 0, "differs": LEDGER in text,
            "ending": found.group(2) if found else "none", "trades": int(found.group(3)) if found else 0,
            "reason": reason, "output": text}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seeds", default=os.environ.get("VELMORA_CHAOS_SEEDS", "1-100"))
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--meddle", action="store_true")
    args = parser.parse_args()
    seeds = seeds_of(args.seeds)
    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for result in pool.map(lambda seed: run(seed, args.meddle, args.jobs > 1), seeds):
            results.append(result)
            print("seed %d: %s after %d trades%s%s" % (
                result["seed"], result["ending"], result["trades"], "" if result["passed"] else ", TEST FAILED",
                ", " + result["reason"] if result["ending"] == "failure" else ""), flush=True)
    differ = [r["seed"] for r in results if r["differs"]]
    failures = [r["seed"] for r in results if r["ending"] == "failure"]
    failed = [r["seed"] for r in results if not r["passed"]]
    print("%d sessions: %d differ from the page's ledger %s, %d end through the failure path %s, %d tests failed %s"
          % (len(results), len(differ), differ, len(failures), failures, len(failed), failed))
    return 0 if not failed else 1


if __name__ == "__main__":
    sys.exit(main())
