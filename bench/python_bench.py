"""Throughput of the Python module against one tovconv process per model,
and of threads against one thread.

    PYTHONPATH=build/python/python /usr/bin/python3 bench/python_bench.py \
        build/python/tovconv [OUT.md]

Prints a Markdown table (and writes it to OUT.md when given) and exits with
status 1 when a target is missed: in process at least 20 times one process
per model for the conversion and for the check, and 4 threads at least 3
times one thread's throughput.
"""

import json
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
    `calls` times; the median of five rounds."""
    def share():
        for _ in range(calls):
            work(text)

    def one_round():
        pool = [threading.Thread(target=share) for _ in range(threads)]
        start = time.perf_counter()
        for thread in pool:
            thread.start()
        for thread in pool:
            thread.join()
        return threads * calls / (time.perf_counter() - start)
    return statistics.median(one_round() for _ in range(5))


def main():
    binary = str(Path(sys.argv[1]).resolve())
    out = Path(sys.argv[2]) if len(sys.argv) > 2 else None
    rows, thread_rows, missed = [], [], []

    with tempfile.TemporaryDirectory() as folder:
        for what, args, call in (
                ("convert the sample", [], lambda: tovconv.convert(SAMPLE)),
                ("check the sample", ["--check", "--json"], lambda: tovconv.check(SAMPLE))):
            inside = per_call(call)
            outside = per_call(process_per_model(binary, args, folder))
            ratio = outside / inside
            rows.append((what, f"{inside * 1e6:.1f} µs", f"{outside * 1e6:.0f} µs",
                         f"{ratio:.0f}x", "20x"))
            if ratio < 20:
                missed.append(what)

    # A model big enough that the library's work, not Python's, is timed: the
    # sample with 200 KB of comment lines before its last section.
    large = SAMPLE.replace(b"[rec=16]", b"comment line of filler text\n" * 7000 + b"[rec=16]")
    for what, work, text, calls, target in (
            ("convert, 200 KB model", tovconv.convert, large, 200, 3),
            ("check, 200 KB model", tovconv.check, large, 100, 3),
            ("convert, the sample", tovconv.convert, SAMPLE, 5000, None),
            ("check, the sample", tovconv.check, SAMPLE, 500, None)):
        one = throughput(1, work, text, calls)
        four = throughput(4, work, text, calls)
        thread_rows.append((what, f"{one:.0f} models/s", f"{four:.0f} models/s",
                            f"{four / one:.2f}x", f"{target}x" if target else ""))
        if target and four / one < target:
            missed.append(f"threads: {what}")

    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                if line.startswith("model name")), platform.processor())
    load = os.getloadavg()[0]
    table = ["| per model | in process | one tovconv process | ratio | target |",
             "|---|---:|---:|---:|---:|"]
    table += ["| " + " | ".join(row) + " |" for row in rows]
    table += ["", "| threads | 1 thread | 4 threads | ratio | target |", "|---|---:|---:|---:|---:|"]
    table += ["| " + " | ".join(row) + " |" for row in thread_rows]
    text = "\n".join([
        f"Python {platform.python_version()}, {os.cpu_count()} CPUs ({cpu}), "
        f"load average {load:.1f} after the runs.",
        "", *table, ""])
    print(text)
    if out:
        out.write_text(text)
    if missed:
        print("missed:", ", ".join(missed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
