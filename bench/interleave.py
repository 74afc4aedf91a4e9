#!/usr/bin/env python3
"""Times commands side by side: each round runs every command once, in turn, so that a change in
the machine's load falls on all of them alike. Prints one line per command:

    LABEL MEDIAN_S MIN_S MAX_S CPU_S

the wall-clock seconds of its runs (the median, the least and the most) and the median of the
processor time they took (user and system, the command and its children), which leaves out
waiting for the disk.

    python3 bench/interleave.py --runs 5 \\
        --label convert --remove out.lws -- rigmint convert in.obj -o out.lws \\; \\
        --label cp --remove copy.lws -- cp out.lws copy.lws

With --settle (before the first --label), every run starts once the files written before it are
on the disk: the system's write-back of earlier runs' files (gigabytes, for large scenes) would
otherwise fall on whichever runs it overlaps, more on the longer ones. The flush is outside the
timed part; what a run writes itself is still left to the system, as always.

With --ratio A/B (before the first --label, as often as wanted) it also prints a line

    A_over_B MEDIAN MIN MAX 0

of the ratios of A's time to B's within each round: how much longer A takes than B under the
same conditions, with a change in the machine between rounds cancelled out.

Each command is LABEL, then options, then -- and the command, ended by a lone ';' or the end of
the arguments. The options, each outside the timed part:

  --remove PATH   a file or folder deleted before every run of the command, so that each run
                  writes new files;
  --discard PATH  the same, deleted after every run as well: the rounds then leave no more
                  files about than one run writes (a machine short of free memory reclaims the
                  system's cache while a run writes, and slows it);
  --warm PATH     a file read through before every run, so that the run finds it in the
                  system's cache (some machines drop files from it that were not read for a
                  while, and a run would then wait on the disk);
  --shell         the words after -- are one shell command line instead of a program and its
                  arguments.

A command that fails stops everything.
"""

import os
import shutil
import statistics
import subprocess
import sys
import time


def parse(argv):
    runs = 3
    settle = False
    ratios = []
    commands = []
    i = 0
    while i < len(argv):
        word = argv[i]
        if word == "--runs":
            runs = int(argv[i + 1])
            i += 2
        elif word == "--ratio":
            a, _, b = argv[i + 1].partition("/")
            if not a or not b:
                sys.exit("interleave: --ratio needs A/B")
            ratios.append((a, b))
            i += 2
        elif word == "--settle":
            settle = True
            i += 1
        elif word == "--label":
            command = {"label": argv[i + 1], "remove": [], "discard": [], "warm": [],
                       "shell": False}
            i += 2
            while argv[i] != "--":
                if argv[i] == "--remove":
                    command["remove"].append(argv[i + 1])
                    i += 2
                elif argv[i] in ("--discard", "--warm"):
                    command[argv[i][2:]].append(argv[i + 1])
                    i += 2
                elif argv[i] == "--shell":
                    command["shell"] = True
                    i += 1
                else:
                    sys.exit("interleave: unknown option " + argv[i])
            i += 1
            end = argv.index(";", i) if ";" in argv[i:] else len(argv)
            command["argv"] = argv[i:end]
            if not command["argv"]:
                sys.exit("interleave: no command after --label " + command["label"])
            commands.append(command)
            i = end + 1
        else:
            sys.exit("interleave: unexpected " + word + " (try --help)")
    if runs < 1 or not commands:
        sys.exit("interleave: needs --runs >= 1 and at least one --label")
    labels = {c["label"] for c in commands}
    for a, b in ratios:
        if a not in labels or b not in labels:
            sys.exit("interleave: --ratio %s/%s names a label that is not there" % (a, b))
    return runs, settle, commands, ratios


def remove(paths):
    for path in paths:
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        elif os.path.lexists(path):
            os.unlink(path)


def run_once(command, settle):
    remove(command["remove"] + command["discard"])
    for path in command["warm"]:
        with open(path, "rb") as f:
            while f.read(1 << 20):
                pass
    if settle:
        os.sync()
    argv = command["argv"]
    if command["shell"]:
        argv = ["/bin/sh", "-c", " ".join(argv)]
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    remove(command["discard"])
    if status != 0:
        sys.exit("interleave: %s failed (status %d): %s" % (command["label"], status, " ".join(argv)))
    return seconds, usage.ru_utime + usage.ru_stime


def main():
    if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0
    runs, settle, commands, ratios = parse(sys.argv[1:])
    times = {c["label"]: [] for c in commands}
    cpu = {c["label"]: [] for c in commands}
    for _ in range(runs):
        for command in commands:
            seconds, processor = run_once(command, settle)
            times[command["label"]].append(seconds)
            cpu[command["label"]].append(processor)
    for command in commands:
        t = times[command["label"]]
        print("%s %.6f %.6f %.6f %.6f" % (command["label"], statistics.median(t), min(t), max(t),
                                          statistics.median(cpu[command["label"]])))
    for a, b in ratios:
        r = [x / y for x, y in zip(times[a], times[b])]
        print("%s_over_%s %.6f %.6f %.6f 0" % (a, b, statistics.median(r), min(r), max(r)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
