#!/usr/bin/env python3
"""The "index" request through the client against the floor of its design (RequestBench.cpp),
as one ratio with its spread.

Each run is one process of qingyu_bench that times the client, the floor and libcurl keeping
its connection, with their repetitions interleaved at random inside it, so that all three
meet the same load; the ratio of a run is the median client time over the median floor time
of that run. Several build folders are interleaved run by run (a tree before a change and one
after). Pin the runs to cores nothing else uses (--cores), and read the spread before a ratio:
the load average at each run is printed beside it.

    bench/request-ratio.py build-release --runs 9 --cores 8-11
    bench/request-ratio.py build-before build-release --runs 9 --cores 8-11
"""
import argparse, json, os, statistics, subprocess, sys

BENCHES = {
    "client": "indexThroughClient/min_time:2.000/real_time",
    "floor": "indexFloorLoadingThread/min_time:2.000/real_time",
    "curl": "indexBareCurlKeptConnection/min_time:2.000/real_time",
}


def one_run(build, cores, repetitions):
    """The medians (real time, main thread's CPU; microseconds) of each benchmark in one process."""
    binary = os.path.join(build, "bench", "qingyu_bench")
    pattern = "|".join("^" + name + "$" for name in BENCHES.values())
    cmd = [binary, "--benchmark_filter=" + pattern, "--benchmark_format=json",
           "--benchmark_repetitions=%d" % repetitions, "--benchmark_enable_random_interleaving=true"]
    if cores:
        cmd = ["taskset", "-c", cores] + cmd
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    times = {key: ([], []) for key in BENCHES}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        for key, name in BENCHES.items():
            if b["run_name"] == name:
                scale = 1000.0 if b["time_unit"] == "ms" else 1.0
                times[key][0].append(b["real_time"] * scale)
                times[key][1].append(b["cpu_time"] * scale)
    if any(not real for real, _ in times.values()):
        raise SystemExit("a benchmark gave no time: " + " ".join(cmd))
    return {key: (statistics.median(real), statistics.median(cpu)) for key, (real, cpu) in times.items()}


def spread(values):
    return "%.3f (%.3f–%.3f)" % (statistics.median(values), min(values), max(values))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("builds", nargs="+")
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--cores", default="")
    ap.add_argument("--repetitions", type=int, default=3)
    args = ap.parse_args()
    results = {build: [] for build in args.builds}
    for run in range(args.runs):
        for build in args.builds:
            load = os.getloadavg()[0]
            r = one_run(build, args.cores, args.repetitions)
            results[build].append((r, load))
            print("%-16s run %d  load %5.1f  client %6.1f µs  floor %6.1f µs  curl %6.1f µs  client/floor %.3f"
                  % (build, run + 1, load, r["client"][0], r["floor"][0], r["curl"][0], r["client"][0] / r["floor"][0]),
                  flush=True)
    print()
    for build, rs in results.items():
        med = lambda key, i: statistics.median(r[key][i] for r, _ in rs)
        print("%s: %d runs, load %.1f–%.1f" % (build, len(rs), min(l for _, l in rs), max(l for _, l in rs)))
        print("  ms/request (median): client %.4f  floor %.4f  libcurl kept %.4f" % (med("client", 0) / 1000, med("floor", 0) / 1000,
                                                                                  med("curl", 0) / 1000))
        print("  main thread's CPU per request (median µs): client %.1f  floor %.1f" % (med("client", 1), med("floor", 1)))
        print("  client/floor  median (min–max): " + spread([r["client"][0] / r["floor"][0] for r, _ in rs]))
        print("  floor/libcurl median (min–max): " + spread([r["floor"][0] / r["curl"][0] for r, _ in rs]))


if __name__ == "__main__":
    sys.exit(main())
