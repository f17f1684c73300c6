#!/usr/bin/env python3
"""System time and page faults per screen change in the running client.

Takes a fresh home through the start (the tour's first part), opens the settings tab and then
opens and leaves the about screen ROUNDS times (two screen changes a round, a shot after each,
as the tour takes them), headless, and reads the client's /proc/PID/stat (minor faults, user
and system time) from the first round's shot to the last one. The local service must listen
on 8099. The reference is the same loop's user time: the system time should be a small part.

    bench/screen-change-faults.py BUILD_DIR [--rounds 20] [--runs 3] [--service-url URL]
"""
import os, shutil, statistics, subprocess, sys, tempfile, time

from benchproc import arguments

HERE = os.path.dirname(os.path.abspath(__file__))
TICK = os.sysconf("SC_CLK_TCK")

def stat(pid):
    f = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(f[7]), int(f[11]) / TICK, int(f[12]) / TICK  # minflt, utime, stime

def run(program, service, rounds, tmp, i):
    home, out = os.path.join(tmp, f"home{i}"), os.path.join(tmp, f"out{i}")
    script = open(os.path.join(HERE, "..", "app", "tour", "10-start.txt")).read()
    script += "\ntap 280 543\nwait 1\nshot first.png\n"
    for r in range(rounds):
        script += f'tap "关于晴屿"\nwait 1\nshot about-{r}.png\ntap 25 42\nwait 1\nshot settings-{r}.png\n'
    # The client stays a moment after the last shot, so its figures are read before it exits.
    script += "wait 2\n"
    path = os.path.join(tmp, f"script{i}.txt")
    with open(path, "w") as f: f.write(script)
    proc = subprocess.Popen([program, *service, "--home", home, "--headless", "--out", out, "--script", path],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    first, last = os.path.join(out, "first.png"), os.path.join(out, f"settings-{rounds - 1}.png")
    a = b = None
    while proc.poll() is None:
        if a is None and os.path.exists(first): a = stat(proc.pid)
        if a is not None and os.path.exists(last):
            b = stat(proc.pid)
            break
        time.sleep(0.005)
    proc.wait()
    if a is None or b is None: raise RuntimeError("the loop did not run to its end")
    n = 2 * rounds
    return (b[0] - a[0]) / n, 1000 * (b[2] - a[2]) / n, 1000 * (b[1] - a[1]) / n

def main():
    a = arguments(3, rounds=(int, 20), service_url=(str, None))
    program = os.path.realpath(os.path.join(a.build, "qingyu"))
    os.environ.pop("DISPLAY", None)
    tmp = tempfile.mkdtemp(prefix="qingyu-faults-")
    try:
        service = ["--service-url", a.service_url] if a.service_url else ["--url-type", "1"]
        rs = [run(program, service, a.rounds, tmp, i) for i in range(a.runs)]
        med = lambda k: statistics.median(r[k] for r in rs)
        print(f"per screen change: {med(0):.0f} minor faults, {med(1):.2f} ms system, {med(2):.2f} ms user "
              f"(medians of {a.runs} runs of {2 * a.rounds} changes; "
              + ", ".join(f"{r[0]:.0f}/{r[1]:.2f}/{r[2]:.2f}" for r in rs) + ")")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

if __name__ == "__main__":
    sys.exit(main())
