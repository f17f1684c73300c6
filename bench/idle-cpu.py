#!/usr/bin/env python3
"""The client idle on the home screen: processor time and wake-ups over 20 s.

Takes a fresh home through the start (the tour's first part: guide pages, the located city,
its home screen) headless, then idles on that home screen, headless and (when Xvfb is there)
in a window on a virtual display, and reads the client's /proc/PID/stat (user and system
time of all its threads) and the voluntary context switches of all its threads (each a
wake-up after a sleep) over 20 s. The local service must listen on 8099.

The reference is the same process asleep: a sleeping client takes no processor time and
wakes only for its own timers, so the figures are absolute, not ratios.

    bench/idle-cpu.py BUILD_DIR [--seconds 20] [--runs 3] [--no-window] [--service-url URL]
"""
import os, shutil, subprocess, sys, tempfile, time

from benchproc import arguments, stop

HERE = os.path.dirname(os.path.abspath(__file__))
TICK = os.sysconf("SC_CLK_TCK")
# Seconds from exec to the idle home screen, with a margin for a busy machine: the start
# screen's own 5 s, its requests and the home screen's first replies and frames.
SETTLE = 12

def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime

def wakeups(pid):
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            for line in open(f"/proc/{pid}/task/{tid}/status"):
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total

def measure(cmd, env, settle, seconds):
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    pid = proc.pid
    server = None
    try:
        time.sleep(settle)
        # Under xvfb-run the client and the X server are children of its shell, which leaves
        # the server running when it is stopped: both are ended here.
        if os.path.basename(cmd[0]) == "xvfb-run":
            child = lambda name: subprocess.run(["pgrep", "-P", str(proc.pid), "-x", name], capture_output=True, text=True).stdout.split()
            kids, servers = child("qingyu"), child("Xvfb")
            if servers: server = int(servers[0])
            if not kids: raise RuntimeError("the client did not start under xvfb-run")
            pid = int(kids[0])
        c0, w0, t0 = cpu_seconds(pid), wakeups(pid), time.monotonic()
        time.sleep(seconds)
        c1, w1, t1 = cpu_seconds(pid), wakeups(pid), time.monotonic()
        return 100 * (c1 - c0) / (t1 - t0), (w1 - w0) / (t1 - t0)
    finally:
        if pid != proc.pid:
            try: os.kill(pid, 15)
            except OSError: pass
        stop(proc)
        if server:
            try: os.kill(server, 15)
            except OSError: pass

def main():
    a = arguments(3, seconds=(float, 20), no_window=(bool, False), service_url=(str, None))
    program = os.path.realpath(os.path.join(a.build, "qingyu"))
    service = ["--service-url", a.service_url] if a.service_url else ["--url-type", "1"]
    start = open(os.path.join(HERE, "..", "app", "tour", "10-start.txt")).read()
    tmp = tempfile.mkdtemp(prefix="qingyu-idle-")
    try:
        home, out = os.path.join(tmp, "home"), os.path.join(tmp, "out")
        # The start alone, to a saved city; then the same home idles on its home screen.
        with open(os.path.join(tmp, "start.txt"), "w") as f: f.write(start)
        subprocess.run([program, *service, "--home", home, "--headless", "--out", out,
                        "--script", os.path.join(tmp, "start.txt")], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(tmp, "idle.txt"), "w") as f: f.write(f"wait {SETTLE - 2}\nwait {a.seconds + 30}\n")
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        fronts = [("headless", [program, *service, "--home", home, "--headless", "--out", out,
                                "--script", os.path.join(tmp, "idle.txt")], env)]
        if not a.no_window and shutil.which("xvfb-run"):
            fronts.append(("window", ["xvfb-run", "-a", program, *service, "--home", home], env))
        results = {name: [] for name, _, _ in fronts}
        for _ in range(a.runs):  # interleaved
            for name, cmd, e in fronts:
                results[name].append(measure(cmd, e, SETTLE, a.seconds))
        for name, rs in results.items():
            cpu = sorted(r[0] for r in rs)[len(rs) // 2]
            wk = sorted(r[1] for r in rs)[len(rs) // 2]
            print(f"{name:9} idle CPU {cpu:6.3f} % of a core, {wk:6.1f} wake-ups/s (median of {len(rs)}; "
                  + ", ".join(f"{r[0]:.3f} %/{r[1]:.1f}" for r in rs) + ")")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

if __name__ == "__main__":
    sys.exit(main())
