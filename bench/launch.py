#!/usr/bin/env python3
"""Launch: from exec to the first frame written, beside a plain cairo/pango process.

The client runs headless on a fresh home with a script whose first line takes a shot, so the
figure is exec, start-up (libraries, fonts, the packaged lists, the first screen's views) and
the first frame drawn and written as a PNG of 640 x 1136. The reference,
qingyu-launch-reference, is a process that loads the same drawing libraries and fonts, draws a
like screen (20 rows of a picture, a text and a button title) and writes it as a PNG of the
same size: like for like, it is the least a process showing such a frame must do. Both are
timed to the moment their PNG is complete (its end marker written), interleaved, medians.

    bench/launch.py BUILD_DIR [--runs 9] [--service-url URL]
"""
import os, shutil, statistics, subprocess, sys, tempfile, time

from benchproc import arguments, stop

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

def main():
    a = arguments(9, service_url=(str, None))
    client = os.path.realpath(os.path.join(a.build, "qingyu"))
    reference = os.path.realpath(os.path.join(a.build, "bench", "qingyu-launch-reference"))
    service = ["--service-url", a.service_url] if a.service_url else ["--url-type", "1"]
    tmp = tempfile.mkdtemp(prefix="qingyu-launch-")
    try:
        script = os.path.join(tmp, "first.txt")
        with open(script, "w") as f: f.write("shot first.png\n")
        os.environ.pop("DISPLAY", None)
        cs, rs = [], []
        for i in range(a.runs):
            home, out = os.path.join(tmp, f"home{i}"), os.path.join(tmp, f"out{i}")
            cs.append(until_png([client, *service, "--home", home, "--headless", "--out", out, "--script", script],
                                os.path.join(out, "first.png")))
            rs.append(until_png([reference, os.path.join(tmp, f"ref{i}.png")], os.path.join(tmp, f"ref{i}.png")))
        c, r = statistics.median(cs), statistics.median(rs)
        print(f"exec to first frame: client {c * 1000:.1f} ms, plain cairo/pango process {r * 1000:.1f} ms, "
              f"{c / r:.2f}x (medians of {a.runs})")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

if __name__ == "__main__":
    sys.exit(main())
