"""Throughput of the Python module against one tovconv process per model,
and of threads against one thread.

    PYTHONPATH=build/python/python /usr/bin/python3 bench/python_bench.py \
        build/python/tovconv [OUT.md]

Prints a Markdown table and a line naming the targets met and missed (and
writes them to OUT.md when given), and exits with status 1 when a target is
missed: in process at least 20 times one process per model for the
conversion and for the check, and 4 threads at least 3 times one thread's
throughput.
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


def throughput(threads, work, text, calls):
    """Models per second of `threads` threads, each calling work(text)
    `calls` times, and the processors' worth of CPU time the process used
    meanwhile; medians of five rounds."""
    def share():
        for _ in range(calls):
            work(text)

    def one_round():
        pool = [threading.Thread(target=share) for _ in range(threads)]
        cpu, start = time.process_time(), time.perf_counter()
        for thread in pool:
            thread.start()
        for thread in pool:
            thread.join()
        wall = time.perf_counter() - start
        return threads * calls / wall, (time.process_time() - cpu) / wall
    rounds = [one_round() for _ in range(5)]
    return (statistics.median(r[0] for r in rounds), statistics.median(r[1] for r in rounds))


def _process_share(work_name, text, calls, start_at, results):
    work = getattr(tovconv, work_name)
    while time.time() < start_at:
        time.sleep(0.0005)
    for _ in range(calls):
        work(text)
    results.put(time.time())


def process_throughput(processes, work_name, text, calls):
    """The same work in `processes` processes of one thread each, which share
    no lock: what the machine gives four workers at this moment."""
    def one_round():
        results = multiprocessing.Queue()
        start_at = time.time() + 0.2
        pool = [multiprocessing.Process(target=_process_share,
                                        args=(work_name, text, calls, start_at, results))
                for _ in range(processes)]
        for process in pool:
            process.start()
        last = max(results.get() for _ in pool)
        for process in pool:
            process.join()
        return processes * calls / (last - start_at)
    return statistics.median(one_round() for _ in range(5))


def main():
    binary = str(Path(sys.argv[1]).resolve())
    out = Path(sys.argv[2]) if len(sys.argv) > 2 else None
    rows, thread_rows, met, missed = [], [], [], []

    with tempfile.TemporaryDirectory() as folder:
        for what, args, call in (
                ("convert the sample", [], lambda: tovconv.convert(SAMPLE)),
                ("check the sample", ["--check", "--json"], lambda: tovconv.check(SAMPLE))):
            inside = per_call(call)
            outside = per_call(process_per_model(binary, args, folder))
            ratio = outside / inside
            rows.append((what, f"{inside * 1e6:.1f} µs", f"{outside * 1e6:.0f} µs",
                         f"{ratio:.0f}x", "20x"))
            (met if ratio >= 20 else missed).append(what)

    # Models big enough that the library's work, not Python's, is timed: the
    # sample with 200 KB or 2 MB of comment lines before its last section.
    def padded(lines):
        return SAMPLE.replace(b"[rec=16]", b"comment line of filler text\n" * lines + b"[rec=16]")
    for what, work, text, calls, target in (
            ("convert, 2 MB model", "convert", padded(70000), 40, 3),
            ("check, 2 MB model", "check", padded(70000), 20, 3),
            ("convert, 200 KB model", "convert", padded(7000), 200, None),
            ("check, 200 KB model", "check", padded(7000), 100, None),
            ("convert, the sample", "convert", SAMPLE, 5000, None),
            ("check, the sample", "check", SAMPLE, 500, None)):
        one, _ = throughput(1, getattr(tovconv, work), text, calls)
        four, cpus = throughput(4, getattr(tovconv, work), text, calls)
        processes = process_throughput(4, work, text, calls)
        thread_rows.append((what, f"{one:.0f} models/s", f"{four:.0f} models/s", f"{cpus:.1f}",
                            f"{four / one:.2f}x", f"{processes / one:.2f}x",
                            f"{target}x" if target else ""))
        if target:
            (met if four / one >= target else missed).append(f"threads: {what}")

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
