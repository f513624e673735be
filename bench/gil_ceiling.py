"""What the interpreter gives 4 threads whose calls do nothing but hold the
GIL for a while and release it for a while (bench/gil_spin.cpp): the ceiling
for the module's short calls, and how fast it falls with the time held.

    PYTHONPATH=build/python/python /usr/bin/python3 bench/gil_ceiling.py

Prints a Markdown table, one row for each pair of times, measured as
python_bench.py measures the module's thread rows.
"""

import os
import sys

import python_bench


def main():
    gil_spin = python_bench.gil_spin_module()
    if gil_spin is None:
        sys.exit("gil_spin is not built: cmake --build --preset python")
    rows = ["| released | held | 1 thread | 4 threads | CPUs busy | 4 threads / 1 | "
            "4 processes / 1 |", "|---:|---:|---:|---:|---:|---:|---:|"]
    for released, held in ((5, 0), (15, 0), (30, 0), (130, 0), (15, 0.5), (15, 1), (15, 1.5),
                           (15, 2), (15, 4), (130, 20), (130, 50)):
        calls = int(0.2 / ((released + held) * 1e-6))
        one, four, cpus, threads, processes = python_bench.thread_scaling(
            gil_spin.spin, (released * 1e-6, held * 1e-6), calls)
        rows.append(f"| {released} µs | {held} µs | {one:.0f}/s | {four:.0f}/s | {cpus:.1f} | "
                    f"{threads:.2f}x | {processes:.2f}x |")
        print(rows[-1] if len(rows) > 3 else "\n".join(rows), flush=True)
    print(f"\nload average {os.getloadavg()[0]:.1f} after the runs")


if __name__ == "__main__":
    main()
