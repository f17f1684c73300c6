#!/usr/bin/env python3
"""Peak resident size of the headless tour, with where it goes at the peak.

Runs the client's headless tour the way ./run does (a fresh home, the local development
service, which must already listen on 8099) under /usr/bin/time -v, samples the client's
/proc/PID/smaps while it runs and prints the peak with the mappings' share of it:
shared libraries, the program, fonts, other files, the heap and other anonymous memory.
The page processes the client starts (web-page) are processes of their own: their peak
is sampled and printed apart (the largest one, and all of them together at one moment).

    bench/tour-memory.py BUILD_DIR [--out DIR] [--runs N] [--libs] [--service-url URL]
"""
import argparse, os, re, shutil, subprocess, sys, tempfile, time

def read_smaps(pid):
    try:
        with open(f"/proc/{pid}/smaps") as f:
            text = f.read()
    except OSError:
        return None
    maps, cur = [], None
    for line in text.splitlines():
        if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
            parts = line.split(None, 5)
            cur = {"path": parts[5] if len(parts) > 5 else "", "rss": 0, "anon": 0}
            maps.append(cur)
        elif cur is not None and line.startswith("Rss:"):
            cur["rss"] = int(line.split()[1])
        elif cur is not None and line.startswith("Anonymous:"):
            cur["anon"] = int(line.split()[1])
    return maps

def classify(path, program):
    if path == "[heap]": return "heap"
    if not path or path.startswith("["): return "other anonymous"
    if os.path.realpath(path) == program: return "program"
    if re.search(r"\.(ttf|otf|ttc|pcf)(\.gz)?$", path, re.I): return "fonts"
    if re.search(r"\.so(\.|$)", path): return "shared libraries"
    return "other files"

def children(pid):
    # Children of every thread: the page processes are started by threads other than the main one.
    kids = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return kids
    for task in tasks:
        try:
            kids += open(f"/proc/{pid}/task/{task}/children").read().split()
        except OSError:
            pass
    return kids

def rss_of(pid):
    maps = read_smaps(pid)
    return sum(m["rss"] for m in maps) if maps else 0

def run_once(build, out, home, service_url=None):
    program = os.path.realpath(os.path.join(build, "qingyu"))
    service = ["--service-url", service_url] if service_url else ["--url-type", "1"]
    cmd = ["/usr/bin/time", "-v", program, *service, "--home", home, "--headless", "--out", out]
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    child = None
    best, best_maps, best_after = 0, None, ""
    page_one, page_all = 0, 0
    while proc.poll() is None:
        if child is None:
            try:
                kids = open(f"/proc/{proc.pid}/task/{proc.pid}/children").read().split()
                child = kids[0] if kids else None
            except OSError:
                pass
        if child:
            pages = [rss_of(p) for p in children(child)]
            if pages:
                page_one, page_all = max(page_one, max(pages)), max(page_all, sum(pages))
            maps = read_smaps(child)
            if maps:
                total = sum(m["rss"] for m in maps)
                if total > best:
                    best, best_maps = total, maps
                    shots = [e for e in os.scandir(out) if e.name.endswith(".png")]
                    best_after = max(shots, key=lambda e: e.stat().st_mtime).name if shots else "(start)"
        time.sleep(0.02)
    err = proc.stderr.read()
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", err)
    if proc.returncode != 0 or not m:
        sys.stderr.write(err[-2000:])
        raise SystemExit(f"tour failed (exit {proc.returncode})")
    groups, libs, files_total, anon_total = {}, {}, 0, 0
    for mp in best_maps or []:
        g = classify(mp["path"], program)
        groups[g] = groups.get(g, 0) + mp["rss"]
        anon_total += mp["anon"]
        if g == "shared libraries":
            libs[mp["path"]] = libs.get(mp["path"], 0) + mp["rss"]
    return int(m.group(1)), best, anon_total, groups, libs, best_after, page_one, page_all

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--out", default=None)
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--service-url", help="another service than the development one on 8099")
    ap.add_argument("--libs", action="store_true", help="list the shared libraries at the peak")
    a = ap.parse_args()
    for i in range(a.runs):
        home = tempfile.mkdtemp(prefix="tour-home-")
        out = a.out or tempfile.mkdtemp(prefix="tour-out-")
        os.makedirs(out, exist_ok=True)
        try:
            peak, sampled, anon, groups, libs, after, page_one, page_all = run_once(a.build, out, home, a.service_url)
        finally:
            shutil.rmtree(home, ignore_errors=True)
            if not a.out: shutil.rmtree(out, ignore_errors=True)
        print(f"run {i + 1}: peak RSS {peak / 1024:.2f} MB (time -v); sampled peak {sampled / 1024:.2f} MB, "
              f"of it anonymous {anon / 1024:.2f} MB, file-backed {(sampled - anon) / 1024:.2f} MB; "
              f"sampled peak after {after}; page processes (apart): the largest {page_one / 1024:.2f} MB, "
              f"all at once {page_all / 1024:.2f} MB")
        for g, kb in sorted(groups.items(), key=lambda x: -x[1]):
            print(f"    {g:18s} {kb / 1024:7.2f} MB" + (f" ({len(libs)} files)" if g == "shared libraries" else ""))
        if a.libs:
            for p, kb in sorted(libs.items(), key=lambda x: -x[1]):
                print(f"        {kb:6d} kB {p}")

main()
