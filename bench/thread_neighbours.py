"""The CPU time one thread's call takes while three other threads of the
process run beside it, each on a processor of its own: what the other
threads' work does to a call's own work, apart from waiting for the GIL
(a thread waiting sleeps, which its CPU time does not count).

    PYTHONPATH=build/python/python /usr/bin/python3 bench/thread_neighbours.py

The neighbours call gil_spin.spin (bench/gil_spin.cpp), which releases the
GIL for 120 µs and does nothing else: alone, after holding the GIL for as
long as making 200 small dicts and lists takes, or after making them (as a
check's dict does); or they make the same call as the measured thread. The
last column puts all four threads on one processor. Prints a Markdown
table: the median over five rounds of the measured thread's CPU time per
call, the columns taken in turn in each round.
"""

import os
import statistics
import sys
import threading
import time

import python_bench
import tovconv

ROUNDS = 5


def objects():
    """200 small dicts and lists, made and freed with the GIL held."""
    made = [{"index": [i], "offset": i, "text": "x"} for i in range(200)]
    del made


def neighbour(kind, work, args, stop, gil_spin, held):
    def spinning():
        while not stop.is_set():
            gil_spin.spin(120e-6)

    def holding():
        while not stop.is_set():
            gil_spin.spin(120e-6, held)

    def allocating():
        while not stop.is_set():
            objects()
            gil_spin.spin(120e-6)

    def calling():
        while not stop.is_set():
            work(*args)

    return {"spinning": spinning, "holding": holding, "allocating": allocating,
            "calling": calling}[kind]


def cpu_per_call(work, args, calls, kind, gil_spin, held):
    """The measured thread's CPU time per call over `calls` calls, with three
    neighbours of `kind` (or none) running meanwhile."""
    stop = threading.Event()
    others = [] if kind is None else [
        threading.Thread(target=neighbour(kind, work, args, stop, gil_spin, held))
        for _ in range(3)]
    for other in others:
        other.start()
    time.sleep(0.02)
    start = time.thread_time()
    for _ in range(calls):
        work(*args)
    spent = (time.thread_time() - start) / calls
    stop.set()
    for other in others:
        other.join()
    return spent


def main():
    gil_spin = python_bench.gil_spin_module()
    if gil_spin is None:
        sys.exit("gil_spin is not built: cmake --build --preset python")
    cases = (("check the sample", tovconv.check, (python_bench.SAMPLE,), 1000),
             ("convert the sample", tovconv.convert, (python_bench.SAMPLE,), 10000))
    held = python_bench.per_call(objects, least_seconds=0.2)
    neighbours = ((None, "none"), ("spinning", "spinning (GIL released 120 µs a call)"),
                  ("holding", f"spinning, the GIL held {held * 1e6:.0f} µs first"),
                  ("allocating", f"making 200 dicts and lists ({held * 1e6:.0f} µs), then "
                                 "spinning"),
                  ("calling", "making the same call"))
    allowed = os.sched_getaffinity(0)
    rows = []
    for what, work, args, calls in cases:
        for _ in range(calls // 10):
            work(*args)
        four, one = python_bench.least_busy_cpus(4), python_bench.least_busy_cpus(1)
        rounds = []
        try:
            # The kinds alternate within each round, so that each round's
            # figures are taken at about the same moment.
            for _ in range(ROUNDS):
                os.sched_setaffinity(0, four)
                cells = [cpu_per_call(work, args, calls, kind, gil_spin, held)
                         for kind, _ in neighbours]
                os.sched_setaffinity(0, one)
                cells.append(cpu_per_call(work, args, calls, "calling", gil_spin, held))
                rounds.append(cells)
        finally:
            os.sched_setaffinity(0, allowed)
        cells = [statistics.median(column) for column in zip(*rounds)]
        rows.append(f"| {what} | " + " | ".join(f"{cell * 1e6:.1f} µs" for cell in cells) + " |")
        print(rows[-1], flush=True)
    header = ["| CPU time of a call, three threads beside it | " +
              " | ".join(label for _, label in neighbours) +
              " | making the same call, all on one processor |",
              "|---|" + "---:|" * (len(neighbours) + 1)]
    print("\n".join(header + rows))
    print(f"\nload average {os.getloadavg()[0]:.1f} after the runs")


if __name__ == "__main__":
    main()
