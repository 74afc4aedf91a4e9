#!/usr/bin/env python3
"""Writes a deterministic skeleton of a given number of segments as an OBJ file.

The skeleton is a tree of chains of about ten segments each. The first chain starts at a
point of its own; every later chain starts on a point of an earlier chain, at its root or
anywhere along it, middle included, so many chains branch off the middle of others and some
share a root. Each chain is one `l` element; the elements are written in a shuffled order, as
a modeler would hand over polygons drawn in any order. Coordinates are multiples of 0.1 and
no segment has zero length.

Other shapes (--shape), for the shapes the plug-in handles in near-linear time and every
command must as well: `star`, every segment a polygon of its own from one point; `chain`, one
polygon of all the segments, a hierarchy as deep as it is long; `spine`, the same segments as
two-point polygons written from the far end; `points`, one-point polygons all on one point (as
many as --segments; they make a single bone); `forest`, chains of about ten segments each
starting at a point of its own, a hierarchy apiece.

The same arguments always give the same bytes: the random numbers come from a generator of
our own (splitmix64), not from the `random` module, whose algorithms may change between
Python versions.

    python3 bench/make_skeleton.py --segments 200000 [--shape tree] [--seed 1] [--format obj] -o FILE
"""

import argparse
import sys

MASK = (1 << 64) - 1


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def below(self, n):
        """A whole number in [0, n); the slight bias of the modulo does not matter here."""
        return self.next() % n


def build(segments, seed):
    """Returns (points, chains): points as integer tenths (x, y, z), chains as lists of
    0-based point indices."""
    rng = SplitMix64(seed)
    points = [(0, 0, 0)]
    chains = []
    left = segments
    while left > 0:
        length = min(left, 8 + rng.below(5))  # 8 to 12 segments
        left -= length
        if not chains:
            start = 0
        else:
            parent = chains[rng.below(len(chains))]
            # About one chain in six shares its parent's root; the others start anywhere on it.
            if rng.below(6) == 0:
                start = parent[0]
            else:
                start = parent[rng.below(len(parent))]
        chain = [start]
        x, y, z = points[start]
        for _ in range(length):
            while True:
                dx, dy, dz = rng.below(7) - 3, rng.below(7) - 3, rng.below(7) - 3
                if dx or dy or dz:
                    break
            x, y, z = x + dx, y + dy, z + dz
            chain.append(len(points))
            points.append((x, y, z))
        chains.append(chain)
    # Fisher-Yates with the same generator: the order the polygons are written in.
    for i in range(len(chains) - 1, 0, -1):
        j = rng.below(i + 1)
        chains[i], chains[j] = chains[j], chains[i]
    return points, chains


def step(rng):
    """A step of the walk a chain takes: a random one that always climbs, so that no two
    points of a chain fall together."""
    return rng.below(7) - 3, 1 + rng.below(3), rng.below(7) - 3


def walk(rng, points, start, length):
    """Appends `length` points walking from point `start`; returns the chain of indices."""
    chain = [start]
    x, y, z = points[start]
    for _ in range(length):
        dx, dy, dz = step(rng)
        x, y, z = x + dx, y + dy, z + dz
        chain.append(len(points))
        points.append((x, y, z))
    return chain


def build_shape(shape, segments, seed):
    """Returns (points, chains) of one of the other shapes."""
    rng = SplitMix64(seed)
    points = [(0, 0, 0)]
    if shape == "star":
        # Ends on a grid of 100 x 100 columns, one tenth apart, climbing layer by layer.
        for k in range(segments):
            points.append((k % 100 - 50, 1 + k // 10000, k // 100 % 100 - 50))
        return points, [[0, k + 1] for k in range(segments)]
    if shape == "points":
        return points, [[0] for _ in range(segments)]
    if shape in ("chain", "spine"):
        chain = walk(rng, points, 0, segments)
        if shape == "chain":
            return points, [chain]
        return points, [[chain[i], chain[i + 1]] for i in range(segments - 1, -1, -1)]
    # forest
    chains = []
    left = segments
    while left > 0:
        length = min(left, 8 + rng.below(5))
        left -= length
        if chains:
            x, _, z = points[chains[-1][0]]
            points.append((x + 100, 0, z) if len(chains) % 100 else (0, 0, z + 100))
        chains.append(walk(rng, points, len(points) - 1, length))
    return points, chains


def tenths(v):
    sign = "-" if v < 0 else ""
    v = abs(v)
    return "%s%d.%d" % (sign, v // 10, v % 10) if v % 10 else "%s%d" % (sign, v // 10)


def write_obj(points, chains, out):
    lines = ["# rigmint benchmark skeleton: %d points, %d chains\n" % (len(points), len(chains))]
    lines.extend("v %s %s %s\n" % (tenths(x), tenths(y), tenths(z)) for x, y, z in points)
    lines.extend("l " + " ".join(str(i + 1) for i in chain) + "\n" for chain in chains)
    out.write("".join(lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--segments", type=int, required=True, help="number of segments, >= 1")
    parser.add_argument("--shape", choices=["tree", "star", "chain", "spine", "points", "forest"],
                        default="tree", help="shape of the skeleton (default tree)")
    parser.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    parser.add_argument("--format", choices=["obj"], default="obj", help="file format (obj)")
    parser.add_argument("-o", dest="output", required=True, help="file to write")
    args = parser.parse_args()
    if args.segments < 1:
        parser.error("--segments must be at least 1")
    if args.shape == "tree":
        points, chains = build(args.segments, args.seed)
    else:
        points, chains = build_shape(args.shape, args.segments, args.seed)
    with open(args.output, "w", encoding="ascii", newline="\n") as out:
        write_obj(points, chains, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
