#!/usr/bin/env python3
"""Launch: from exec to the first frame written, and to the first home frame, beside a plain
cairo/pango process.

First frame: the client runs headless on a fresh home with a script whose first line takes a
shot, so the figure is exec, start-up (libraries, fonts, the packaged lists, the first
screen's views) and the first frame drawn and written as a PNG of 640 x 1136.

First home frame: a home taken once through the first start (the tour's start: guide pages,
the located city) starts again, as a person's phone does every day: the start screen asks
for the start picture, the version and the start-picture check, shows itself for its set
times and opens the home screen; the script waits until the home screen is on screen
("until") and takes a shot. The start screen's own display times (DISPLAY_SECONDS: 3 s after
the start-picture check, then 2 s before the home screen opens, one after the other) are
taken out of the figure, which leaves what the client does to get there.

The reference,
qingyu-launch-reference, is a process that loads the same drawing libraries and fonts, draws a
like screen (20 rows of a picture, a text and a button title) and writes it as a PNG of the
same size: like for like, it is the least a process showing such a frame must do (the same
libraries loaded, fontconfig's start and the same fonts opened, a frame of the same size drawn
with text, pictures and strokes, the same PNG encoder and file write). Both are timed to the
moment their PNG is complete (its end marker written), interleaved (client, known home,
reference, one after the other), medians, each with its spread (lowest to highest). With
--cpus the script and everything it starts run on those processors only (e.g. 4,5), so that
other work on the machine does not move one figure more than the other.

    bench/launch.py BUILD_DIR [--runs 9] [--cpus LIST] [--service-url URL]
"""
import os, shutil, statistics, subprocess, sys, tempfile, time

from benchproc import arguments, stop

HERE = os.path.dirname(os.path.abspath(__file__))

def until_png(cmd, path, limit=30):
    t0 = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while time.monotonic() - t0 < limit:
            try:
                with open(path, "rb") as f:
                    f.seek(-12, os.SEEK_END)
                    if f.read().endswith(b"IEND\xaeB`\x82"):
                        return time.monotonic() - t0
            except OSError:
                pass
            time.sleep(0.0005)
        raise RuntimeError(f"{cmd[0]} wrote no {path}")
    finally:
        stop(proc)

# What the start screen of a known home waits on purpose: LogoVC shows the start picture 3 s
# after the check that names it, and then 2 s more before it opens the home screen.
DISPLAY_SECONDS = 3.0 + 2.0
# A text only the home screen shows (its bottom menu's first title).
HOME_TEXT = "首页"

def main():
    a = arguments(9, service_url=(str, None), cpus=(str, None))
    if a.cpus:
        os.sched_setaffinity(0, {int(c) for c in a.cpus.split(",")})
    client = os.path.realpath(os.path.join(a.build, "qingyu"))
    reference = os.path.realpath(os.path.join(a.build, "bench", "qingyu-launch-reference"))
    service = ["--service-url", a.service_url] if a.service_url else ["--url-type", "1"]
    tmp = tempfile.mkdtemp(prefix="qingyu-launch-")
    try:
        script = os.path.join(tmp, "first.txt")
        with open(script, "w") as f: f.write("shot first.png\n")
        os.environ.pop("DISPLAY", None)
        # The known home: the first start once, to the home screen of a saved city.
        known = os.path.join(tmp, "known")
        start = os.path.join(tmp, "start.txt")
        shutil.copy(os.path.join(HERE, "..", "app", "tour", "10-start.txt"), start)
        subprocess.run([client, *service, "--home", known, "--headless", "--out", os.path.join(tmp, "start-out"),
                        "--script", start], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        home_script = os.path.join(tmp, "home.txt")
        with open(home_script, "w") as f: f.write(f'until "{HOME_TEXT}" 60\nshot home.png\n')
        cs, hs, rs = [], [], []
        for i in range(a.runs):  # interleaved
            home, out = os.path.join(tmp, f"home{i}"), os.path.join(tmp, f"out{i}")
            cs.append(until_png([client, *service, "--home", home, "--headless", "--out", out, "--script", script],
                                os.path.join(out, "first.png")))
            hs.append(until_png([client, *service, "--home", known, "--headless", "--out", out, "--script", home_script],
                                os.path.join(out, "home.png"), 90) - DISPLAY_SECONDS)
            rs.append(until_png([reference, os.path.join(tmp, f"ref{i}.png")], os.path.join(tmp, f"ref{i}.png")))
        c, h, r = statistics.median(cs), statistics.median(hs), statistics.median(rs)
        spread = lambda xs: f"{min(xs) * 1000:.0f}-{max(xs) * 1000:.0f} ms"
        print(f"exec to first frame: client {c * 1000:.1f} ms ({spread(cs)}), plain cairo/pango process "
              f"{r * 1000:.1f} ms ({spread(rs)}), {c / r:.2f}x (medians of {a.runs})")
        print(f"exec to first home frame less {DISPLAY_SECONDS:.0f} s of the start screen's display times: "
              f"client {h * 1000:.1f} ms ({spread(hs)}), plain cairo/pango process {r * 1000:.1f} ms, {h / r:.2f}x "
              f"(medians of {a.runs})")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

if __name__ == "__main__":
    sys.exit(main())
