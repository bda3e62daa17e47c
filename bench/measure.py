#!/usr/bin/env python3
"""Times commands in alternation and prints medians, for bench/run.

    measure.py RUNS LABEL=COMMAND [LABEL=COMMAND ...]

Each round runs every command once, in the order given, so that a machine
that grows busier or quieter during the measurement weighs on all of them
alike. A command runs through the shell; its wall, user and system times are
taken from the clock and from the children's resource use. Prints one line
per command: label, median wall, median user, median system (seconds).
"""
import os
import resource
import statistics
import subprocess
import sys
import time


def run_once(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, after.ru_utime - before.ru_utime, after.ru_stime - before.ru_stime


def main():
    runs = int(sys.argv[1])
    commands = [arg.split("=", 1) for arg in sys.argv[2:]]
    for _, command in commands:
        run_once(command)  # warm the caches once
    times = {label: [] for label, _ in commands}
    for _ in range(runs):
        for label, command in commands:
            times[label].append(run_once(command))
    for label, _ in commands:
        walls, users, systems = zip(*times[label])
        print(label, *(f"{statistics.median(v):.4f}" for v in (walls, users, systems)))


if __name__ == "__main__":
    main()
