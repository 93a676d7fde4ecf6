#!/usr/bin/python3
"""Where a process's resident memory is right now: in all, anonymous, proportional share, and its largest
mappings by file.
Usage: memory.py PID; prints one JSON object (null when the process is gone)."""

import collections
import json
import sys


def memory_parts(pid):
    sizes, name, anonymous, total, proportional = collections.Counter(), "", 0, 0, 0
    with open("/proc/%s/smaps" % pid) as smaps:
        for line in smaps:
            fields = line.split()
            if not line[0].isupper():  # a mapping's header line: address range, ..., path
                name = fields[5].rsplit("/", 1)[-1] if len(fields) > 5 else "[anonymous]"
            elif fields[0] == "Rss:":
                sizes[name] += int(fields[1])
                total += int(fields[1])
            elif fields[0] == "Pss:":
                proportional += int(fields[1])
            elif fields[0] == "Anonymous:":
                anonymous += int(fields[1])
    return {"rss_kb": total, "anonymous_kb": anonymous, "pss_kb": proportional, "largest": sizes.most_common(40)}


if __name__ == "__main__":
    try:
        print(json.dumps(memory_parts(sys.argv[1])))
    except OSError:
        print("null")
