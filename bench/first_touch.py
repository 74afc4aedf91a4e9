#!/usr/bin/env python3
"""How long this machine takes to give a program fresh memory: maps MB megabytes of new
anonymous memory (in transparent huge pages where the kernel gives them on request), writes one
byte in every 4 KiB page, and prints the milliseconds that took, ROUNDS times with a second
between. On a virtual machine the host may have to back each page first, and how long that
takes can change from one minute to the next; the conversion benchmarks' spread follows it.

    python3 bench/first_touch.py [--mb 100] [--rounds 8]
"""

import argparse
import mmap
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--mb", type=int, default=100)
    parser.add_argument("--rounds", type=int, default=8)
    args = parser.parse_args()
    size = args.mb << 20
    times = []
    for _ in range(args.rounds):
        memory = mmap.mmap(-1, size, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)
        if hasattr(mmap, "MADV_HUGEPAGE"):
            memory.madvise(mmap.MADV_HUGEPAGE)
        start = time.perf_counter()
        for at in range(0, size, 4096):
            memory[at] = 1
        times.append((time.perf_counter() - start) * 1000)
        memory.close()
        time.sleep(1)
    print("first touch of %d MB: %s ms (least %.0f, most %.0f)" %
          (args.mb, " ".join("%.0f" % t for t in times), min(times), max(times)))


if __name__ == "__main__":
    main()
