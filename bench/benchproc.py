"""What the benchmark scripts share: stopping a client they started, and arguments."""
import argparse, subprocess

def stop(proc):
    """Ends a process started with Popen: asked first, killed after 10 s."""
    proc.terminate()
    try: proc.wait(10)
    except subprocess.TimeoutExpired: proc.kill()

def arguments(runs, **more):
    """The parser of a script taking BUILD_DIR and --runs, with further options as name=(type, default)."""
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=runs)
    for name, (kind, default) in more.items():
        if kind is bool: ap.add_argument("--" + name.replace("_", "-"), action="store_true")
        else: ap.add_argument("--" + name.replace("_", "-"), type=kind, default=default)
    return ap.parse_args()
