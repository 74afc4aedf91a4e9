#!/usr/bin/env python3
"""Writes a figure for the binding benchmarks: a mesh of capsules around a skeleton in T pose.

A torso, a head, two arms with hands and fingers, two legs with feet and, for the largest rig,
toes: each straight chain of bones is one closed capsule around it, so the chains' capsules
overlap at the shoulders, hips, wrists and ankles like the parts of a low-poly character. The
capsules are tessellated as finely as it takes to reach about the asked number of vertices.

    python3 bench/bind_figure.py --vertices 20000 --fingers 3 [--toes 0] [--scale 1] -o DIR

writes DIR/figure.obj (vertices and triangles) and DIR/figure.bones (one bone a line: name,
parent's line number from 0 or -1, head x y z, tail x y z). --scale scales both (the figure is
1.95 units tall). The same arguments give the same bytes.
"""

import argparse
import math
import os


def skeleton(fingers, toes):
    bones = []  # (name, parent, head, tail)
    chains = []  # (first bone, last bone, radius): one capsule each

    def chain(name, parent, points, radius):
        first = len(bones)
        for i in range(len(points) - 1):
            bones.append((f"{name}{i}" if len(points) > 2 else name, parent, points[i], points[i + 1]))
            parent = len(bones) - 1
        chains.append((first, len(bones) - 1, radius))
        return len(bones) - 1

    spine = chain("spine", -1, [(0, 1.0, 0), (0, 1.17, 0), (0, 1.34, 0), (0, 1.5, 0)], 0.15)
    chain("head", spine, [(0, 1.5, 0), (0, 1.6, 0), (0, 1.85, 0)], 0.09)
    for side, s in (("l", 1), ("r", -1)):
        hand = chain(f"arm_{side}", spine, [(s * 0.15, 1.45, 0), (s * 0.45, 1.45, 0), (s * 0.72, 1.45, 0),
                                            (s * 0.82, 1.45, 0)], 0.045)
        for f in range(fingers):
            z = 0.0 if fingers == 1 else -0.03 + 0.06 * f / (fingers - 1)
            chain(f"finger{f}_{side}", hand, [(s * 0.835, 1.45, z), (s * 0.87, 1.45, z), (s * 0.90, 1.45, z),
                                               (s * 0.93, 1.45, z)], 0.008)
        ankle = chain(f"leg_{side}", -1, [(s * 0.09, 0.95, 0), (s * 0.09, 0.5, 0), (s * 0.09, 0.08, 0)], 0.065)
        foot = chain(f"foot_{side}", ankle, [(s * 0.09, 0.06, 0), (s * 0.09, 0.04, 0.15)], 0.04)
        for t in range(toes):
            x = s * (0.07 + 0.04 * t / max(1, toes - 1))
            chain(f"toe{t}_{side}", foot, [(x, 0.035, 0.165), (x, 0.035, 0.18), (x, 0.035, 0.195),
                                          (x, 0.035, 0.21)], 0.01)
    return bones, chains


def capsule(a, b, radius, spacing, positions, triangles):
    axis = [b[k] - a[k] for k in range(3)]
    length = math.sqrt(sum(c * c for c in axis))
    axis = [c / length for c in axis]
    helper = (1, 0, 0) if abs(axis[0]) < 0.9 else (0, 1, 0)
    u = [axis[1] * helper[2] - axis[2] * helper[1], axis[2] * helper[0] - axis[0] * helper[2],
         axis[0] * helper[1] - axis[1] * helper[0]]
    ul = math.sqrt(sum(c * c for c in u))
    u = [c / ul for c in u]
    w = [axis[1] * u[2] - axis[2] * u[1], axis[2] * u[0] - axis[0] * u[2], axis[0] * u[1] - axis[1] * u[0]]
    around = max(6, round(2 * math.pi * radius / spacing))
    rings = max(1, round(length / spacing))
    cap = max(2, around // 4)
    profile = [(-radius * math.sin(math.pi / 2 * (1 - i / cap)), radius * math.cos(math.pi / 2 * (1 - i / cap)))
               for i in range(1, cap + 1)]
    profile += [(length * i / rings, radius) for i in range(1, rings)]
    profile += [(length + radius * math.sin(math.pi / 2 * i / cap), radius * math.cos(math.pi / 2 * i / cap))
                for i in range(cap)]
    base = len(positions)

    def at(along, r, angle):
        return tuple(a[k] + axis[k] * along + (u[k] * math.cos(angle) + w[k] * math.sin(angle)) * r for k in range(3))

    positions.append(at(-radius, 0, 0))
    for along, r in profile:
        positions.extend(at(along, r, 2 * math.pi * j / around) for j in range(around))
    positions.append(at(length + radius, 0, 0))
    n = around
    ring = lambda i, j: base + 1 + i * n + j % n
    last = base + 1 + len(profile) * n
    for j in range(n):
        triangles.append((base, ring(0, j + 1), ring(0, j)))
        triangles.append((last, ring(len(profile) - 1, j), ring(len(profile) - 1, j + 1)))
    for i in range(len(profile) - 1):
        for j in range(n):
            triangles.append((ring(i, j), ring(i, j + 1), ring(i + 1, j + 1)))
            triangles.append((ring(i, j), ring(i + 1, j + 1), ring(i + 1, j)))


def mesh(chains, bones, spacing):
    positions, triangles = [], []
    for first, last, radius in chains:
        capsule(bones[first][2], bones[last][3], radius, spacing, positions, triangles)
    return positions, triangles


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--vertices", type=int, required=True)
    parser.add_argument("--fingers", type=int, default=5)
    parser.add_argument("--toes", type=int, default=0)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("-o", dest="out", required=True)
    args = parser.parse_args()
    bones, chains = skeleton(args.fingers, args.toes)
    lo, hi = 1e-4, 1.0  # the spacing of the rings, found by bisection
    for _ in range(40):
        mid = math.sqrt(lo * hi)
        count = len(mesh(chains, bones, mid)[0])
        lo, hi = (mid, hi) if count > args.vertices else (lo, mid)
    positions, triangles = mesh(chains, bones, hi)
    s = args.scale
    positions = [tuple(c * s for c in p) for p in positions]
    bones = [(name, parent, tuple(c * s for c in head), tuple(c * s for c in tail)) for name, parent, head, tail in bones]
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "figure.obj"), "w") as f:
        f.write("# bind_figure.py --vertices %d --fingers %d --toes %d\n" % (args.vertices, args.fingers, args.toes))
        f.writelines("v %.6g %.6g %.6g\n" % p for p in positions)
        f.writelines("f %d %d %d\n" % (t[0] + 1, t[1] + 1, t[2] + 1) for t in triangles)
    with open(os.path.join(args.out, "figure.bones"), "w") as f:
        for name, parent, head, tail in bones:
            f.write("%s %d %.6g %.6g %.6g %.6g %.6g %.6g\n" % ((name, parent) + tuple(head) + tuple(tail)))
    print("%d vertices, %d triangles, %d bones" % (len(positions), len(triangles), len(bones)))


if __name__ == "__main__":
    main()
