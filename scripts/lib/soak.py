#!/usr/bin/env python3
"""Samples the processes of a soak run and judges them.

  soak.py sample RUN SECONDS NAME:PID...
      once a second for SECONDS: each process's resident memory (VmRSS),
      open descriptors and CPU ticks (utime+stime) into RUN/samples.csv;
      RUN/procs.csv names the processes
  soak.py verdict RUN
      the table per process into RUN/verdict.txt and standard output; exit
      status 1 on any FAIL

A process passes when it lived to the end, stopped cleanly, left no
sanitizer report (RUN/san/*.PID, or a report in its output ROOT/tmp/NAME.out)
and its memory and descriptors stayed flat after the first minute: the
smallest value of the last 10 seconds is at most 1 MB (memory) or 2
(descriptors) above the largest of the 10 seconds before the one-minute mark.
Taking the smallest at the end and the largest at the start keeps passing
peaks from counting as growth, while steady growth still shows.
"""
import csv
import os
import re
import sys
import time

RSS_LIMIT_KB = 1024
FD_LIMIT = 2
BASE_FROM, BASE_TO = 50, 60  # seconds: the end of the first minute
TAIL = 10                    # seconds at the end


def read_proc(pid):
    """(rss_kb, fds, cpu_ticks), or None when the process is gone or a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] in ("Z", "X"):
            return None
        cpu = int(fields[11]) + int(fields[12])  # utime, stime
        rss = 0
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
        fds = len(os.listdir(f"/proc/{pid}/fd"))
        return rss, fds, cpu
    except (FileNotFoundError, ProcessLookupError, ValueError, IndexError):
        return None


def sample(run, seconds, procs):
    named = [p.rsplit(":", 1) for p in procs]
    with open(os.path.join(run, "procs.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["name", "pid"])
        w.writerows(named)
    start = time.monotonic()
    with open(os.path.join(run, "samples.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["second", "name", "pid", "alive", "rss_kb", "fds", "cpu_ticks"])
        for second in range(seconds + 1):
            delay = start + second - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            for name, pid in named:
                got = read_proc(pid)
                w.writerow([second, name, pid] + ([1, *got] if got else [0, "", "", ""]))
            f.flush()


def sanitizer_reports(run, root):
    """pid -> list of report files; pid 0 holds reports of unknown origin."""
    found = {}
    san = os.path.join(run, "san")
    for name in sorted(os.listdir(san)) if os.path.isdir(san) else []:
        path = os.path.join(san, name)
        if os.path.getsize(path) == 0:
            continue
        m = re.search(r"\.(\d+)$", name)
        found.setdefault(m.group(1) if m else "0", []).append(path)
    return found


def output_has_report(path):
    try:
        with open(path, errors="replace") as f:
            text = f.read()
    except FileNotFoundError:
        return False
    return "Sanitizer" in text or "runtime error:" in text


def verdict(run):
    root = os.path.join(run, "root")
    with open(os.path.join(run, "procs.csv")) as f:
        procs = [(r["name"], r["pid"]) for r in csv.DictReader(f)]
    rows = {}
    last_second = 0
    with open(os.path.join(run, "samples.csv")) as f:
        for r in csv.DictReader(f):
            rows.setdefault(r["pid"], []).append(r)
            last_second = max(last_second, int(r["second"]))
    stops = {}
    try:
        with open(os.path.join(run, "stop.csv")) as f:
            stops = {r["pid"]: r["status"] for r in csv.DictReader(f)}
    except FileNotFoundError:
        pass
    reports = sanitizer_reports(run, root)
    hz = os.sysconf("SC_CLK_TCK")

    head = ("process", "pid", "RSS@1min MB", "RSS end MB", "fds@1min", "fds end",
            "CPU %", "stop", "verdict")
    table = []
    failed = False
    for name, pid in procs:
        samples = rows.get(pid, [])
        alive = [s for s in samples if s["alive"] == "1"]
        why = []
        died = [s for s in samples if s["alive"] != "1"]
        if died:
            why.append(f"died by second {died[0]['second']}")
        base = [s for s in alive if BASE_FROM <= int(s["second"]) < BASE_TO]
        tail = [s for s in alive if int(s["second"]) > last_second - TAIL]
        rss0 = max((int(s["rss_kb"]) for s in base), default=None)
        rss1 = min((int(s["rss_kb"]) for s in tail), default=None)
        fd0 = max((int(s["fds"]) for s in base), default=None)
        fd1 = min((int(s["fds"]) for s in tail), default=None)
        if None in (rss0, rss1, fd0, fd1):
            if not died:
                why.append("no samples at the one-minute mark and the end")
        else:
            if rss1 - rss0 > RSS_LIMIT_KB:
                why.append(f"memory grew {(rss1 - rss0) / 1024:.1f} MB")
            if fd1 - fd0 > FD_LIMIT:
                why.append(f"descriptors grew by {fd1 - fd0}")
        cpu = ""
        if len(alive) >= 2:
            secs = int(alive[-1]["second"]) - int(alive[0]["second"])
            ticks = int(alive[-1]["cpu_ticks"]) - int(alive[0]["cpu_ticks"])
            cpu = f"{100.0 * ticks / hz / secs:.1f}" if secs else ""
        for path in reports.pop(pid, []):
            why.append(f"sanitizer report {os.path.relpath(path, run)}")
        if output_has_report(os.path.join(root, "tmp", f"{name}.out")):
            why.append(f"sanitizer report in root/tmp/{name}.out")
        stop = stops.get(pid, "?")
        # 143: ended by the signal itself; 0: handled it and returned.
        if stop not in ("0", "143"):
            why.append(f"stop status {stop}")
        mb = lambda kb: "" if kb is None else f"{kb / 1024:.1f}"
        table.append((name, pid, mb(rss0), mb(rss1), "" if fd0 is None else str(fd0),
                      "" if fd1 is None else str(fd1), cpu, stop,
                      "FAIL: " + "; ".join(why) if why else "PASS"))
        failed = failed or bool(why)
    # Reports of the short-lived programs the run calls (confdb, panpost, ...).
    others = [os.path.relpath(p, run) for ps in reports.values() for p in ps]
    if others:
        failed = True
        table.append(("other programs", "", "", "", "", "", "", "",
                      "FAIL: sanitizer report " + ", ".join(others)))

    widths = [max(len(head[i]), *(len(r[i]) for r in table)) for i in range(len(head) - 1)]
    lines = ["  ".join(c.ljust(w) for c, w in zip(r, widths)) + "  " + r[-1]
             for r in [head] + table]
    lines.append(f"soak over {last_second} s after start-up: " + ("FAIL" if failed else "PASS"))
    text = "\n".join(lines) + "\n"
    with open(os.path.join(run, "verdict.txt"), "w") as f:
        f.write(text)
    sys.stdout.write(text)
    return 1 if failed else 0


def main(argv):
    if len(argv) >= 4 and argv[1] == "sample":
        sample(argv[2], int(argv[3]), argv[4:])
        return 0
    if len(argv) == 3 and argv[1] == "verdict":
        return verdict(argv[2])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
