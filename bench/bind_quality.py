#!/usr/bin/env python3
"""Compares sets of skin weights on the same mesh and bones by what they do to the mesh.

    python3 bench/bind_quality.py MESH.obj BONES REFERENCE.weights NAME=OTHER.weights...

Poses the rig at random 20 times (each bone turned about a random axis by up to 45 degrees
relative to its parent, fixed seed), deforms the mesh by linear blend skinning with each set
of weights, and measures each vertex's distance to where the reference weights put it, relative
to the mesh's bounding-box diagonal: mean, 99th percentile and share above 1 %. Also, for each
set: vertices with no weight, the mean L1 distance of its weight rows to the reference's, and
the share of vertices whose strongest bone is the reference's. Plain Python (Blender's Python
runs it too); the files are those of bench/bind_weights.cc and bench/bind_blender.py.
"""

import math
import sys

MASK = (1 << 64) - 1
POSES = 20
MAX_ANGLE = math.radians(45)


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK

    def uniform(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return ((z ^ (z >> 31)) >> 11) / float(1 << 53)


def read_mesh(path):
    positions = []
    with open(path) as f:
        for line in f:
            if line.startswith("v "):
                positions.append(tuple(float(x) for x in line.split()[1:4]))
    return positions


def read_bones(path):
    with open(path) as f:
        return [(int(w[1]), tuple(map(float, w[2:5]))) for w in (line.split() for line in f) if w]


def read_weights(path):
    rows = []
    with open(path) as f:
        for line in f:
            w = line.split()
            rows.append({int(w[i]): float(w[i + 1]) for i in range(0, len(w), 2)})
    return rows


def rotation(axis, angle):
    x, y, z = axis
    c, s = math.cos(angle), math.sin(angle)
    t = 1 - c
    return ((t * x * x + c, t * x * y - s * z, t * x * z + s * y),
            (t * x * y + s * z, t * y * y + c, t * y * z - s * x),
            (t * x * z - s * y, t * y * z + s * x, t * z * z + c))


def compose(a, b):
    """a after b, for (rotation, translation) pairs."""
    ra, ta = a
    rb, tb = b
    r = tuple(tuple(sum(ra[i][k] * rb[k][j] for k in range(3)) for j in range(3)) for i in range(3))
    t = tuple(sum(ra[i][k] * tb[k] for k in range(3)) + ta[i] for i in range(3))
    return r, t


def poses(bones, seed=20270102):
    """For each pose, each bone's transform of rest positions (parents come before children)."""
    g = SplitMix64(seed)
    result = []
    for _ in range(POSES):
        world = []
        for parent, head in bones:
            while True:
                axis = [2 * g.uniform() - 1 for _ in range(3)]
                n = math.sqrt(sum(c * c for c in axis))
                if 1e-3 < n <= 1:
                    break
            r = rotation([c / n for c in axis], MAX_ANGLE * g.uniform())
            # Turn about the head at rest: x -> r (x - head) + head.
            local = (r, tuple(head[i] - sum(r[i][k] * head[k] for k in range(3)) for i in range(3)))
            world.append(compose(world[parent], local) if parent >= 0 else local)
        result.append(world)
    return result


def skin(p, row, transforms):
    out = [0.0, 0.0, 0.0]
    for b, w in row.items():
        r, t = transforms[b]
        for i in range(3):
            out[i] += w * (r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2] + t[i])
    return out


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    positions = read_mesh(sys.argv[1])
    bones = read_bones(sys.argv[2])
    reference = read_weights(sys.argv[3])
    others = [(a.split("=", 1)[0], read_weights(a.split("=", 1)[1])) for a in sys.argv[4:]]
    for name, rows in [("reference", reference)] + others:
        if len(rows) != len(positions):
            sys.exit("bind_quality: %s has %d rows for %d vertices" % (name, len(rows), len(positions)))
    lo = [min(p[k] for p in positions) for k in range(3)]
    hi = [max(p[k] for p in positions) for k in range(3)]
    diagonal = math.sqrt(sum((hi[k] - lo[k]) ** 2 for k in range(3)))
    all_poses = poses(bones)
    empty_ref = sum(1 for row in reference if not row)
    print("bind_quality: %d vertices, %d bones, %d poses; reference %s (%d vertices without weights)" %
          (len(positions), len(bones), POSES, sys.argv[3], empty_ref))
    print("  %-10s %10s %10s %10s %8s %8s %10s" % ("weights", "mean", "p99", ">1%", "empty", "L1", "strongest"))
    for name, rows in others:
        distances = []
        for transforms in all_poses:
            for p, a, b in zip(positions, rows, reference):
                if not a or not b:  # an empty row leaves the vertex where it is
                    pa = p if not a else skin(p, a, transforms)
                    pb = p if not b else skin(p, b, transforms)
                else:
                    pa, pb = skin(p, a, transforms), skin(p, b, transforms)
                distances.append(math.dist(pa, pb) / diagonal)
        distances.sort()
        mean = sum(distances) / len(distances)
        p99 = distances[min(len(distances) - 1, int(0.99 * len(distances)))]
        above = sum(1 for d in distances if d > 0.01) / len(distances)
        l1 = sum(sum(abs(a.get(k, 0) - b.get(k, 0)) for k in set(a) | set(b)) for a, b in zip(rows, reference))
        strongest = sum(1 for a, b in zip(rows, reference)
                        if a and b and max(a, key=lambda k: (a[k], -k)) == max(b, key=lambda k: (b[k], -k)))
        print("  %-10s %9.3f%% %9.3f%% %9.2f%% %8d %8.3f %9.1f%%" %
              (name, 100 * mean, 100 * p99, 100 * above, sum(1 for r in rows if not r), l1 / len(rows),
               100 * strongest / len(rows)))


if __name__ == "__main__":
    main()
