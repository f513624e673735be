"""Throughput of the Python module against one tovconv process per model,
and of threads against one thread.

    PYTHONPATH=build/python/python /usr/bin/python3 bench/python_bench.py \
        build/python/tovconv [OUT.md]

Prints a Markdown table and a line naming the targets met and missed (and
writes them to OUT.md when given), and exits with status 1 when a target is
missed: in process at least 20 times one process per model for the
conversion and for the check, and 4 threads at least 3 times one thread's
throughput. The thread rows are taken pinned to the 4 processors that were
least busy just before, 1 thread, 4 threads and 4 processes alternately;
with build/python/bench/gil_spin (bench/gil_spin.cpp, built by the python
preset) they end with the ceiling that the interpreter sets for short calls.
"""

import json
import multiprocessing
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import tovconv

ROOT = Path(__file__).resolve().parent.parent
SAMPLE = (ROOT / "examples/TOV.SQN").read_bytes()


def per_call(function, least_seconds=0.5, rounds=5):
    """The median over `rounds` of the mean time per call, each round
    calling for at least `least_seconds`."""
    times = []
    for _ in range(rounds):
        calls, start = 0, time.perf_counter()
        while True:
            function()
            calls += 1
            elapsed = time.perf_counter() - start
            if elapsed >= least_seconds:
                break
        times.append(elapsed / calls)
    return statistics.median(times)


def process_per_model(binary, args, folder):
    """What a script does without the module: write TOV.SQN, run the
    program, read what it left."""
    def run():
        Path(folder, "TOV.SQN").write_bytes(SAMPLE)
        done = subprocess.run([binary, *args], cwd=folder, capture_output=True, check=False)
        if args:
            json.loads(done.stdout)
        else:
            Path(folder, "TOV.INT").read_bytes()
    return run


def least_busy_cpus(count, seconds=0.5):
    """The `count` processors of this process's set that were idle longest
    over `seconds`: the benchmark's "4 cores", as free as the machine has."""
    def idle_times():
        times = {}
        with open("/proc/stat") as stat:
            for line in stat:
                name, *fields = line.split()
                if name.startswith("cpu") and name[3:].isdigit():
                    times[int(name[3:])] = int(fields[3]) + int(fields[4])  # idle, iowait
        return times
    allowed = os.sched_getaffinity(0)
    before = idle_times()
    time.sleep(seconds)
    after = idle_times()
    return sorted(sorted(allowed, key=lambda cpu: before[cpu] - after[cpu])[:count])


def thread_round(threads, work, args, calls):
    """Calls per second of `threads` threads, each calling work(*args)
    `calls` times, and the processors' worth of CPU time the process used
    meanwhile."""
    def share():
        for _ in range(calls):
            work(*args)
    pool = [threading.Thread(target=share) for _ in range(threads)]
    cpu, start = time.process_time(), time.perf_counter()
    for thread in pool:
        thread.start()
    for thread in pool:
        thread.join()
    wall = time.perf_counter() - start
    return threads * calls / wall, (time.process_time() - cpu) / wall


def _process_share(work, args, calls, start_at, results):
    while time.time() < start_at:
        time.sleep(0.0005)
    for _ in range(calls):
        work(*args)
    results.put(time.time())


def process_round(processes, work, args, calls):
    """The same work in `processes` processes of one thread each, which share
    no lock: what the machine gives that many workers at this moment."""
    results = multiprocessing.Queue()
    start_at = time.time() + 0.2
    pool = [multiprocessing.Process(target=_process_share,
                                    args=(work, args, calls, start_at, results))
            for _ in range(processes)]
    for process in pool:
        process.start()
    last = max(results.get() for _ in pool)
    for process in pool:
        process.join()
    return processes * calls / (last - start_at)


def thread_scaling(work, args, calls, rounds=5):
    """1 thread, 4 threads and 4 processes, alternately for `rounds` rounds,
    pinned to the 4 least busy processors: the medians of one thread's and
    four threads' calls per second and of the CPUs busy, and the medians of
    each round's ratios of four threads, and of four processes, to one
    thread (taken at the same moment, so less moved by the machine's load
    than the ratio of the medians)."""
    allowed = os.sched_getaffinity(0)
    os.sched_setaffinity(0, least_busy_cpus(4))
    try:
        ones, fours, busy, threads, processes = [], [], [], [], []
        for _ in range(rounds):
            one, _ = thread_round(1, work, args, calls)
            four, cpus = thread_round(4, work, args, calls)
            apart = process_round(4, work, args, calls)
            ones.append(one)
            fours.append(four)
            busy.append(cpus)
            threads.append(four / one)
            processes.append(apart / one)
    finally:
        os.sched_setaffinity(0, allowed)
    median = statistics.median
    return median(ones), median(fours), median(busy), median(threads), median(processes)


def gil_spin_module():
    """The benchmark's own module beside the package (bench/gil_spin.cpp),
    or None where it was not built."""
    sys.path.insert(0, str(Path(tovconv.__file__).resolve().parent.parent / "bench"))
    try:
        import gil_spin
    except ImportError:
        return None
    finally:
        sys.path.pop(0)
    return gil_spin


def main():
    binary = str(Path(sys.argv[1]).resolve())
    out = Path(sys.argv[2]) if len(sys.argv) > 2 else None
    rows, thread_rows, met, missed = [], [], [], []
    per_call_of = {}

    with tempfile.TemporaryDirectory() as folder:
        for what, args, call in (
                ("convert the sample", [], lambda: tovconv.convert(SAMPLE)),
                ("check the sample", ["--check", "--json"], lambda: tovconv.check(SAMPLE))):
            inside = per_call_of[what] = per_call(call)
            outside = per_call(process_per_model(binary, args, folder))
            ratio = outside / inside
            rows.append((what, f"{inside * 1e6:.1f} µs", f"{outside * 1e6:.0f} µs",
                         f"{ratio:.1f}x", "20x"))
            (met if ratio >= 20 else missed).append(what)

    # Models big enough that the library's work, not Python's, is timed: the
    # sample with 200 KB or 2 MB of comment lines before its last section.
    # Each round of one thread takes about 0.2 s.
    def padded(lines):
        return SAMPLE.replace(b"[rec=16]", b"comment line of filler text\n" * lines + b"[rec=16]")
    cases = [
        ("convert, 2 MB model", tovconv.convert, (padded(70000),), 800, 3),
        ("check, 2 MB model", tovconv.check, (padded(70000),), 200, 3),
        ("convert, 200 KB model", tovconv.convert, (padded(7000),), 4000, 3),
        ("check, 200 KB model", tovconv.check, (padded(7000),), 400, 3),
        ("convert, the sample", tovconv.convert, (SAMPLE,), 10000, 3),
        ("check, the sample", tovconv.check, (SAMPLE,), 600, 3)]
    # The ceiling: what the interpreter gives threads whose call releases the
    # GIL for as long as a whole call on the sample takes, and does nothing
    # else.
    gil_spin = gil_spin_module()
    if gil_spin:
        for what, seconds, calls in (("convert", per_call_of["convert the sample"], 10000),
                                     ("check", per_call_of["check the sample"], 600)):
            cases.append((f"ceiling: the GIL released for {seconds * 1e6:.0f} µs "
                          f"(a {what} of the sample), nothing else",
                          gil_spin.spin, (seconds,), calls, None))
    for what, work, args, calls, target in cases:
        one, four, cpus, threads, processes = thread_scaling(work, args, calls)
        unit = "models/s" if target else "calls/s"
        thread_rows.append((what, f"{one:.0f} {unit}", f"{four:.0f} {unit}", f"{cpus:.1f}",
                            f"{threads:.2f}x", f"{processes:.2f}x",
                            f"{target}x" if target else ""))
        if target:
            (met if threads >= target else missed).append(f"threads: {what}")

    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                if line.startswith("model name")), platform.processor())
    load = os.getloadavg()[0]  # after the runs: what else the machine did meanwhile
    table = ["| per model | in process | one tovconv process | ratio | target |",
             "|---|---:|---:|---:|---:|"]
    table += ["| " + " | ".join(row) + " |" for row in rows]
    table += ["", "| threads | 1 thread | 4 threads | CPUs busy (4 threads) | 4 threads / 1 | "
              "4 processes / 1 | target |", "|---|---:|---:|---:|---:|---:|---:|"]
    table += ["| " + " | ".join(row) + " |" for row in thread_rows]
    targets = (f"Targets met: {', '.join(met) or 'none'}; "
               f"missed: {', '.join(missed) or 'none'}.")
    text = "\n".join([
        f"Python {platform.python_version()}, {os.cpu_count()} CPUs ({cpu}), "
        f"load average {load:.1f} after the runs.",
        "", *table, "", targets, ""])
    print(text)
    if out:
        out.write_text(text)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
