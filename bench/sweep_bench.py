#!/usr/bin/env python3
"""The sweep's speed: runs per second per core on the sample history, the speed-up from 1 to N
workers on the local pool (threads and processes) and on a local Dask cluster, and what a task
pays on Dask beside the run itself. Interleaved rounds in one process; medians and spread.

    /usr/bin/python3 bench/sweep_bench.py [--rounds 3] [--runs 48] [--workers 1,2,4,8]

Needs the native build (libvaldrem_tool.so) and, for the Dask part, Debian's python3-distributed
(run it with /usr/bin/python3); without Dask that part is left out.
"""

import argparse
import os
import resource
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "python"))
os.environ.setdefault("VALDREM_TOOL_LIBRARY",
                      os.path.join(ROOT, "build", "native", "replay", "libvaldrem_tool.so"))
import valdrem  # noqa: E402
from valdrem import sweep_run  # noqa: E402
from valdrem.engine import rates_of  # noqa: E402

HISTORY = os.path.join(ROOT, "replay", "samples", "eurusd_h1.csv")
SETTINGS = os.path.join(ROOT, "replay", "samples", "eurusd_h1.settings")


def grid(runs):
    """The sample's settings with limitOffset swept over `runs` values."""
    with open(SETTINGS, encoding="utf-8") as f:
        lines = [line for line in f.read().splitlines() if not line.startswith("limitOffset")]
    return "limitOffset = 1..%d\n" % runs + "\n".join(lines) + "\n"


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def cpu_seconds():
    """CPU time of this process and of its children that have ended (a pool's processes)."""
    own = resource.getrusage(resource.RUSAGE_SELF)
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return own.ru_utime + own.ru_stime + children.ru_utime + children.ru_stime


def spread(values):
    return "median %.3f (min %.3f, max %.3f)" % (statistics.median(values), min(values),
                                                  max(values))


class DaskCluster:
    def __init__(self, workers):
        import distributed
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        self.address = "tcp://127.0.0.1:%d" % port
        env = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "python"))
        dask = shutil.which("dask")
        self.processes = [subprocess.Popen(
            [dask, "scheduler", "--host", "127.0.0.1", "--port", str(port), "--no-dashboard"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
        self.processes += [subprocess.Popen(
            [dask, "worker", self.address, "--host", "127.0.0.1", "--nthreads", "1",
             "--no-dashboard"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(workers)]
        self.client = distributed.Client(self.address, timeout=60)
        self.client.wait_for_workers(workers, timeout=60)

    def close(self):
        self.client.close()
        for p in self.processes:
            p.send_signal(signal.SIGTERM)
        for p in self.processes:
            p.wait()


def memory():
    """The Python memory a sweep of 800 settings (1,600 runs with a split) keeps and peaks at,
    per run."""
    import tracemalloc
    history = valdrem.read_history(HISTORY)
    text = grid(40).replace("spreadPoints = 8\n", "") + "spreadPoints = 1..20\n"
    tracemalloc.start()
    result = valdrem.optimise(history, text, split="2022-09-01", progress=False)
    kept, peak = tracemalloc.get_traced_memory()
    runs = 2 * len(result.rows)
    print("%d runs: the result keeps %.1f KB per run, the sweep peaked at %.1f KB per run"
          % (runs, kept / runs / 1024, peak / runs / 1024))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--runs", type=int, default=48)
    parser.add_argument("--workers", default="1,2,4,8")
    parser.add_argument("--memory", action="store_true",
                        help="only the memory a sweep holds per run (800 settings, split)")
    args = parser.parse_args()
    if args.memory:
        return memory()
    counts = [int(w) for w in args.workers.split(",")]
    text = grid(args.runs)
    history = valdrem.read_history(HISTORY)
    rates = rates_of(history)
    print("machine: %d cores, load average %s at the start" % (os.cpu_count(), load()))

    # One run: wall and CPU time, on one thread.
    single = sweep_run.summary(rates, text.replace("1..%d" % args.runs, "2"))
    print("one run: %d bars, %d ticks, %d closed orders" % (single["bars"], single["ticks"],
                                                          single["closed"]))

    try:
        import distributed  # noqa: F401
        dask_ok = shutil.which("dask") is not None
    except ImportError:
        dask_ok = False
    clusters = {}
    if dask_ok:
        for n in counts:
            clusters[n] = DaskCluster(n)

    configs = [("serial", 1)] + [("threads", n) for n in counts]
    configs += [("processes", n) for n in counts]
    configs += [("dask", n) for n in clusters]
    if clusters:
        configs.append(("dask, one run per task", 1))
    times = {c: [] for c in configs}
    cpu = {c: [] for c in configs}  # CPU seconds per run, this process and its pool's
    cpu_per_run = []
    overhead = []
    try:
        for r in range(args.rounds):
            start_cpu = time.process_time()
            for _ in range(5):
                sweep_run.summary(rates, text.replace("1..%d" % args.runs, "2"))
            cpu_per_run.append((time.process_time() - start_cpu) / 5)
            for config in configs:
                kind, n = config
                cpu_before = cpu_seconds()
                started = time.perf_counter()
                if kind.startswith("dask"):
                    valdrem.optimise(history, text, scheduler=clusters[n].client, progress=False,
                                     batch_size=1 if "one run" in kind else None)
                else:
                    valdrem.optimise(history, text, pool=kind, workers=n, progress=False)
                times[config].append(time.perf_counter() - started)
                cpu[config].append((cpu_seconds() - cpu_before) / args.runs)
            if clusters:
                # A task's cost on Dask: on one worker, a run per task against the same runs in
                # this process one after another.
                overhead.append((times[("dask, one run per task", 1)][-1]
                                 - times[("serial", 1)][-1]) / args.runs)
            print("round %d done, load average %s" % (r + 1, load()), flush=True)
    finally:
        for c in clusters.values():
            c.close()

    run_cpu = statistics.median(cpu_per_run)
    print("\nCPU time of one run: %s s; %.1f runs per second per core"
          % (spread(cpu_per_run), 1 / run_cpu))
    for kind in ("serial", "threads", "processes", "dask", "dask, one run per task"):
        base = [t for (k, n), ts in times.items() if k == kind and n == 1 for t in ts]
        for (k, n), ts in times.items():
            if k != kind:
                continue
            rates_s = [args.runs / t for t in ts]
            speedups = [b / t for b, t in zip(base, ts)] if base else []
            line = "%s, %d workers: %s runs/s" % (kind, n, spread(rates_s))
            if not kind.startswith("dask"):
                line += "; CPU per run %s s" % spread(cpu[(k, n)])
            if speedups:
                line += "; speed-up over 1 worker %s (%.2f of linear)" % (
                    spread(speedups), statistics.median(speedups) / n)
            print(line)
    if overhead:
        print("dask: a task's cost beside its run (one worker, one run per task, against the "
              "serial runs) %s s, %.0f%% of a run's CPU time" % (
                  spread(overhead), 100 * statistics.median(overhead) / run_cpu))
    print("load average at the end: %s" % load())


if __name__ == "__main__":
    main()
