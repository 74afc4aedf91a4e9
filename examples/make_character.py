#!/usr/bin/env python3
"""Writes the bundled character: a figure's mesh and its skeleton in one file, as OBJ and LWO2.

    python3 examples/make_character.py [FOLDER]

character.obj holds the skeleton as the object "Skeleton" (one line per chain) and the mesh as
the object "Figure", a group per part: Torso, Head, Eyes, ArmL, ArmR, LegL, LegR. The limbs and
the torso are tubes with texture coordinates (a seam where u goes round from 1 to 0) and
octagon caps; the head is a box with its own normals; the eyes are two small boxes in the head.

character.lwo holds the same figure as an LWO2 object: the mesh on layer 1 (its parts as PTAG
PART, surface "Figure", the tubes' texture coordinates as a TXUV VMAP with the seam's corners in
a VMAD), the skeleton on layer 2 (surface "Skeleton"). Its points are the OBJ
file's with z negated, since an LWO file's frame is left-handed; each polygon keeps its point
order, which so faces the same way. Every coordinate is a multiple of 1/1024, exact as a
32-bit float and in decimal.

    rigmint convert character.obj --select Skeleton --mesh-select Figure -o character.glb
    rigmint convert character.lwo --layer 2 --mesh-layer 1 -o character.glb
"""

import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Joints of a figure standing on the ground (y = 0), facing +z, arms spread. Metres.
JOINTS = {
    "pelvis": (0, 1.0, 0), "chest": (0, 1.375, 0), "neck": (0, 1.5625, 0),
    "headtop": (0, 1.875, 0),
    "shoulderL": (0.1875, 1.4375, 0), "elbowL": (0.4375, 1.4375, -0.03125),
    "wristL": (0.6875, 1.4375, 0),
    "shoulderR": (-0.1875, 1.4375, 0), "elbowR": (-0.4375, 1.4375, -0.03125),
    "wristR": (-0.6875, 1.4375, 0),
    "hipL": (0.125, 0.9375, 0), "kneeL": (0.125, 0.5, 0.03125), "ankleL": (0.125, 0.0625, 0),
    "hipR": (-0.125, 0.9375, 0), "kneeR": (-0.125, 0.5, 0.03125), "ankleR": (-0.125, 0.0625, 0),
}
CHAINS = [
    ["pelvis", "chest", "neck", "headtop"],
    ["chest", "shoulderL", "elbowL", "wristL"],
    ["chest", "shoulderR", "elbowR", "wristR"],
    ["pelvis", "hipL", "kneeL", "ankleL"],
    ["pelvis", "hipR", "kneeR", "ankleR"],
]
# Parts drawn as tubes: the joints they run along, their radius.
TUBES = [
    ("Torso", ["pelvis", "chest", "neck"], 0.140625),
    ("ArmL", ["shoulderL", "elbowL", "wristL"], 0.046875),
    ("ArmR", ["shoulderR", "elbowR", "wristR"], 0.046875),
    ("LegL", ["hipL", "kneeL", "ankleL"], 0.0625),
    ("LegR", ["hipR", "kneeR", "ankleR"], 0.0625),
]
SIDES = 8
RINGS_PER_SEGMENT = 4


def snap(v):
    return round(v * 1024) / 1024


class Model:
    def __init__(self):
        self.points = []   # (x, y, z), right-handed y-up
        self.uvs = []
        self.normals = []
        self.parts = []    # (name, [polygons]); a polygon is [(point, uv or None, normal or None)]

    def point(self, p):
        self.points.append(tuple(snap(c) for c in p))
        return len(self.points) - 1

    def uv(self, u, v):
        self.uvs.append((snap(u), snap(v)))
        return len(self.uvs) - 1

    def normal(self, n):
        self.normals.append(n)
        return len(self.normals) - 1


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def unit(a):
    n = math.sqrt(sum(x * x for x in a))
    return tuple(x / n for x in a)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def tube(model, name, joints, radius):
    centres = []
    path = [JOINTS[j] for j in joints]
    for a, b in zip(path, path[1:]):
        for k in range(RINGS_PER_SEGMENT):
            t = k / RINGS_PER_SEGMENT
            centres.append(tuple(x + (y - x) * t for x, y in zip(a, b)))
    centres.append(path[-1])
    axis = unit(sub(path[-1], path[0]))
    side = (0, 0, 1) if abs(axis[2]) < 0.9 else (1, 0, 0)
    e1 = unit(cross(axis, side))
    e2 = cross(axis, e1)   # e1, e2, axis right-handed: the rings turn counter-clockwise about axis
    rings = []
    for i, c in enumerate(centres):
        ring = []
        for s in range(SIDES):
            angle = 2 * math.pi * s / SIDES
            p = tuple(c[k] + radius * (math.cos(angle) * e1[k] + math.sin(angle) * e2[k])
                      for k in range(3))
            ring.append(model.point(p))
        rings.append(ring)
    # Texture coordinates: u round the tube, v along it; column SIDES is the seam, at u = 1.
    uv = [[model.uv(s / SIDES, i / (len(rings) - 1)) for s in range(SIDES + 1)]
          for i in range(len(rings))]
    polygons = []
    for i in range(len(rings) - 1):
        for s in range(SIDES):
            t = s + 1
            # Counter-clockwise seen from outside: along the ring, then up the tube.
            polygons.append([(rings[i][s], uv[i][s], None), (rings[i][t % SIDES], uv[i][t], None),
                             (rings[i + 1][t % SIDES], uv[i + 1][t], None),
                             (rings[i + 1][s], uv[i + 1][s], None)])
    # Octagon caps, facing away from the tube.
    polygons.append([(p, None, None) for p in reversed(rings[0])])
    polygons.append([(p, None, None) for p in rings[-1]])
    model.parts.append((name, polygons))


def box(model, centre, half):
    """The six faces of a box, counter-clockwise from outside, each with its own normal."""
    corners = {}
    for sx in (-1, 1):
        for sy in (-1, 1):
            for sz in (-1, 1):
                corners[(sx, sy, sz)] = model.point(
                    (centre[0] + sx * half[0], centre[1] + sy * half[1], centre[2] + sz * half[2]))
    faces = []
    for axis in range(3):
        for sign in (-1, 1):
            n = [0, 0, 0]
            n[axis] = sign
            normal = model.normal(tuple(n))
            u, v = (axis + 1) % 3, (axis + 2) % 3
            square = [(-1, -1), (1, -1), (1, 1), (-1, 1)]
            if sign < 0:
                square.reverse()
            face = []
            for a, b in square:
                key = [0, 0, 0]
                key[axis], key[u], key[v] = sign, a, b
                face.append((corners[tuple(key)], None, normal))
            faces.append(face)
    return faces


def build():
    model = Model()
    for name, joints, radius in TUBES:
        tube(model, name, joints, radius)
    model.parts.append(("Head", box(model, (0, 1.71875, 0), (0.109375, 0.15625, 0.109375))))
    eyes = box(model, (0.046875, 1.75, 0.078125), (0.015625, 0.015625, 0.015625))
    eyes += box(model, (-0.046875, 1.75, 0.078125), (0.015625, 0.015625, 0.015625))
    model.parts.append(("Eyes", eyes))
    return model


def number(v):
    return repr(float(v)).rstrip("0").rstrip(".") if "." in repr(float(v)) else repr(float(v))


def write_obj(model, path):
    lines = ["# A figure and its skeleton in one file: written by examples/make_character.py.",
             "# rigmint convert character.obj --select Skeleton --mesh-select Figure -o character.glb"]
    lines += [f"v {number(p[0])} {number(p[1])} {number(p[2])}" for p in model.points]
    names = list(JOINTS)
    lines += [f"v {number(c)} {number(c2)} {number(c3)}" for c, c2, c3 in JOINTS.values()]
    lines += [f"vt {number(u)} {number(v)}" for u, v in model.uvs]
    lines += [f"vn {number(n[0])} {number(n[1])} {number(n[2])}" for n in model.normals]
    lines.append("o Figure")
    for name, polygons in model.parts:
        lines.append(f"g {name}")
        for polygon in polygons:
            words = []
            for p, uv, n in polygon:
                word = str(p + 1)
                if uv is not None or n is not None:
                    word += "/" + ("" if uv is None else str(uv + 1))
                if n is not None:
                    word += "/" + str(n + 1)
                words.append(word)
            lines.append("f " + " ".join(words))
    lines.append("o Skeleton")
    base = len(model.points) + 1
    for chain in CHAINS:
        lines.append("l " + " ".join(str(base + names.index(j)) for j in chain))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def chunk(tag, body):
    data = tag.encode() + struct.pack(">I", len(body)) + body
    return data + (b"\0" if len(body) % 2 else b"")


def s0(text):
    data = text.encode() + b"\0"
    return data + (b"\0" if len(data) % 2 else b"")


def vx(index):
    return struct.pack(">H", index) if index < 0xFF00 else struct.pack(">I", index | 0xFF000000)


def texture_maps(uvs, polygons):
    """The TXUV VMAP (a point's first texture coordinates) and VMAD (a corner's other ones) of
    polygons given as [(point, uv or None, normal or None)]."""
    first = {}
    vmap = vmad = b""
    for i, polygon in enumerate(polygons):
        for p, uv, _ in polygon:
            if uv is None:
                continue
            value = struct.pack(">ff", *uvs[uv])
            if p not in first:
                first[p] = uv
                vmap += vx(p) + value
            elif uvs[first[p]] != uvs[uv]:
                vmad += vx(p) + vx(i) + value
    head = b"TXUV" + struct.pack(">H", 2) + s0("UVs")
    return chunk("VMAP", head + vmap) + (chunk("VMAD", head + vmad) if vmad else b"")


def lwo_layer(number, points, polygons, tags, maps=b""):
    """LAYR, PNTS, POLS and the PTAG chunks of one layer: polygons are (points, surface, part)."""
    body = chunk("LAYR", struct.pack(">HH", number, 0) + struct.pack(">fff", 0, 0, 0) + s0(""))
    body += chunk("PNTS", b"".join(struct.pack(">fff", x, y, -z) for x, y, z in points))
    pols = b"FACE"
    for p, _, _ in polygons:
        pols += struct.pack(">H", len(p)) + b"".join(vx(i) for i in p)
    body += chunk("POLS", pols) + maps
    for slot, tag in ((1, b"SURF"), (2, b"PART")):
        ptag = tag
        for i, polygon in enumerate(polygons):
            if polygon[slot]:
                ptag += vx(i) + struct.pack(">H", tags.index(polygon[slot]))
        body += chunk("PTAG", ptag)
    return body


def write_lwo(model, path):
    tags = ["Figure", "Skeleton"] + [name for name, _ in model.parts]
    mesh = [([p for p, _, _ in polygon], "Figure", name)
            for name, polygons in model.parts for polygon in polygons]
    names = list(JOINTS)
    skeleton = [([names.index(j) for j in chain], "Skeleton", "") for chain in CHAINS]
    body = b"LWO2" + chunk("TAGS", b"".join(s0(t) for t in tags))
    corners = [polygon for _, polygons in model.parts for polygon in polygons]
    body += lwo_layer(0, model.points, mesh, tags, texture_maps(model.uvs, corners))
    body += lwo_layer(1, list(JOINTS.values()), skeleton, tags)
    with open(path, "wb") as f:
        f.write(b"FORM" + struct.pack(">I", len(body)) + body)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else HERE
    model = build()
    write_obj(model, os.path.join(folder, "character.obj"))
    write_lwo(model, os.path.join(folder, "character.lwo"))


if __name__ == "__main__":
    main()
