#!/usr/bin/env python3
"""Writes the skeletons the interop stage carries into other tools, as OBJ files in FOLDER:

  tree       chains branching from the middle of earlier chains
  root-star  many chains leaving one root point
  shared     a chain that runs through a point in the middle of another
  separate   several skeletons that share no point
  loop       a closed chain beside an open one
  deep       one chain of 40 segments, deeper than BVH's indentation goes

Usage: make_skeletons.py FOLDER [SEED]. The same seed writes the same files. Every chain turns
by at most 60 degrees at each point, so at a length rate below 1 no child bone starts nearer a
bone's head than its own end (Blender takes a glTF bone's length from its nearest child).
"""
import math
import os
import random
import sys


def unit(v):
    n = math.sqrt(sum(c * c for c in v))
    return [c / n for c in v]


def turn(rng, direction, most=math.radians(60)):
    """A direction within `most` of `direction`."""
    while True:
        d = unit([rng.uniform(-1, 1) for _ in range(3)])
        cos = sum(a * b for a, b in zip(d, direction))
        if cos >= math.cos(most):
            return d


class Obj:
    def __init__(self):
        self.points, self.lines = [], []

    def point(self, p):
        self.points.append([round(c, 4) for c in p])
        return len(self.points)

    def walk(self, rng, start, first, direction, segments):
        """A chain from point `first` (at `start`) of `segments` segments."""
        chain, at = [first], start
        for _ in range(segments):
            direction = turn(rng, direction)
            length = rng.uniform(0.3, 1.5)
            at = [at[i] + direction[i] * length for i in range(3)]
            chain.append(self.point(at))
        return chain, direction

    def write(self, path):
        with open(path, "w") as f:
            for p in self.points:
                f.write("v %g %g %g\n" % tuple(p))
            for line in self.lines:
                f.write("l %s\n" % " ".join(str(i) for i in line))


def tree(rng):
    o = Obj()
    root = o.point([0, 0, 0])
    trunk, _ = o.walk(rng, [0, 0, 0], root, [0, 1, 0], 6)
    o.lines.append(trunk)
    chains = [trunk]
    for _ in range(5):
        parent = rng.choice(chains)
        k = rng.randrange(1, len(parent) - 1)
        at = o.points[parent[k] - 1]
        before = o.points[parent[k - 1] - 1]
        branch, _ = o.walk(rng, at, parent[k], unit([at[i] - before[i] for i in range(3)]), 3)
        o.lines.append(branch)
        chains.append(branch)
    return o


def root_star(rng):
    o = Obj()
    root = o.point([0, 0, 0])
    for i in range(6):
        a = 2 * math.pi * i / 6
        chain, _ = o.walk(rng, [0, 0, 0], root, [math.cos(a), 0.3, math.sin(a)], 3)
        o.lines.append(chain)
    return o


def shared(rng):
    o = Obj()
    first = o.point([0, 0, 0])
    spine, _ = o.walk(rng, [0, 0, 0], first, [0, 1, 0], 5)
    o.lines.append(spine)
    # A chain from outside through the spine's third point and on.
    middle = o.points[spine[2] - 1]
    outside = o.point([middle[0] - 1, middle[1], middle[2]])
    rest, _ = o.walk(rng, middle, spine[2], [1, 0, 0], 2)
    o.lines.append([outside] + rest)
    return o


def separate(rng):
    o = Obj()
    for k in range(3):
        start = [4.0 * k, 0, 0]
        chain, _ = o.walk(rng, start, o.point(start), [0, 1, 0], 4)
        o.lines.append(chain)
        at = o.points[chain[2] - 1]
        branch, _ = o.walk(rng, at, chain[2], [1, 0, 0], 2)
        o.lines.append(branch)
    return o


def loop(rng):
    o = Obj()
    ring = [o.point([math.cos(a), math.sin(a), 0.2 * a])
            for a in (2 * math.pi * i / 5 for i in range(5))]
    o.lines.append(ring + [ring[0]])
    chain, _ = o.walk(rng, [3, 0, 0], o.point([3, 0, 0]), [0, 1, 0], 3)
    o.lines.append(chain)
    return o


def deep(rng):
    o = Obj()
    chain, _ = o.walk(rng, [0, 0, 0], o.point([0, 0, 0]), [0, 1, 0], 40)
    o.lines.append(chain)
    return o


def main():
    folder = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 11
    os.makedirs(folder, exist_ok=True)
    for name, make in (("tree", tree), ("root-star", root_star), ("shared", shared),
                       ("separate", separate), ("loop", loop), ("deep", deep)):
        make(random.Random("%s-%d" % (name, seed))).write(os.path.join(folder, name + ".obj"))


main()
