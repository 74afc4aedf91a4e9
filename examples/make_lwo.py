#!/usr/bin/env python3
"""Writes the bundled LWO object files (LWOB and LWO2) from the OBJ skeletons beside this script.

    python3 examples/make_lwo.py

hand_lwo2.lwo and hand_lwob.lwo hold hand.obj, in the two generations of the format;
biped.lwo holds biped.obj as layer 1 and a staff as layer 2. An OBJ group line
"g SURFACE [PART]" gives the chains below it their surface and part. Every coordinate
must be exact as a 32-bit float, so that the LWO files hold the OBJ files' numbers exactly.
The numbers are copied as they stand: in the LWO's left-handed frame that is the OBJ drawing
mirrored front to back (rigmint reads an OBJ point (x, y, z) at (x, y, -z)).
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Layer 2 of the biped: a staff standing beside the right hand.
STAFF = """
g Prop Staff
v -0.6875 0.5 0.125
v -0.6875 1.5 0.125
v -0.6875 2.25 0.125
l 1 2 3
"""


class Skeleton:
    def __init__(self, name):
        self.name = name
        self.points = []    # (x, y, z)
        self.chains = []    # ([0-based point indices], surface, part)


def parse_obj(text, name):
    """The OBJ subset the examples use: v, l, o and g lines, comments."""
    skeleton = Skeleton(name)
    surface, part = "Default", ""
    for number, line in enumerate(text.splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        keyword, args = words[0], words[1:]
        if keyword == "v":
            point = tuple(float(a) for a in args[:3])
            for c in point:
                if struct.unpack(">f", struct.pack(">f", c))[0] != c:
                    sys.exit(f"{name}:{number}: {c} is not exact as a 32-bit float")
            skeleton.points.append(point)
        elif keyword == "l":
            skeleton.chains.append(([int(a) - 1 for a in args], surface, part))
        elif keyword == "g":
            surface = args[0] if args else "Default"
            part = args[1] if len(args) > 1 else ""
        elif keyword != "o":
            sys.exit(f"{name}:{number}: unexpected '{keyword}'")
    return skeleton


def chunk(tag, body):
    data = tag.encode() + struct.pack(">I", len(body)) + body
    return data + b"\0" if len(body) % 2 else data


def s0(text):
    data = text.encode() + b"\0"
    return data + b"\0" if len(data) % 2 else data


def vx(index):
    return struct.pack(">H", index) if index < 0xFF00 else struct.pack(">I", index | 0xFF000000)


def form(kind, chunks):
    body = kind + b"".join(chunks)
    return b"FORM" + struct.pack(">I", len(body)) + body


def points_chunk(skeleton):
    return chunk("PNTS", b"".join(struct.pack(">3f", *p) for p in skeleton.points))


def lwo2(layers):
    """One layer per skeleton, numbered from 0; surfaces and parts as polygon tags."""
    tags = []
    for skeleton in layers:
        for _, surface, part in skeleton.chains:
            tags += [t for t in (surface, part) if t and t not in tags]
    chunks = [chunk("TAGS", b"".join(s0(t) for t in tags))]
    for number, skeleton in enumerate(layers):
        chunks.append(chunk("LAYR", struct.pack(">HH3f", number, 0, 0, 0, 0) + s0(skeleton.name)))
        chunks.append(points_chunk(skeleton))
        low = [min(p[i] for p in skeleton.points) for i in range(3)]
        high = [max(p[i] for p in skeleton.points) for i in range(3)]
        chunks.append(chunk("BBOX", struct.pack(">6f", *low, *high)))
        chunks.append(chunk("POLS", b"FACE" + b"".join(
            struct.pack(">H", len(c)) + b"".join(vx(i) for i in c) for c, _, _ in skeleton.chains)))
        for kind, field in (("SURF", 1), ("PART", 2)):
            pairs = [vx(n) + struct.pack(">H", tags.index(c[field]))
                     for n, c in enumerate(skeleton.chains) if c[field]]
            if pairs:
                chunks.append(chunk("PTAG", kind.encode() + b"".join(pairs)))
    surfaces = [t for t in tags if any(c[1] == t for s in layers for c in s.chains)]
    chunks += [chunk("SURF", s0(t) + s0("")) for t in surfaces]
    return form(b"LWO2", chunks)


def lwob(skeleton):
    """The older generation: one layer, surfaces by 1-based index, no parts."""
    surfaces = []
    for _, surface, _ in skeleton.chains:
        if surface not in surfaces:
            surfaces.append(surface)
    polygons = b"".join(
        struct.pack(">H", len(c)) + b"".join(struct.pack(">H", i) for i in c)
        + struct.pack(">h", surfaces.index(s) + 1) for c, s, _ in skeleton.chains)
    return form(b"LWOB", [points_chunk(skeleton), chunk("SRFS", b"".join(s0(s) for s in surfaces)),
                          chunk("POLS", polygons)])


def read(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        return parse_obj(f.read(), name)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
    print(f"wrote examples/{name}: {len(data)} bytes")


def main():
    hand = read("hand.obj")
    hand.name = "Hand"
    biped = read("biped.obj")
    biped.name = "Body"
    staff = parse_obj(STAFF, "staff")
    staff.name = "Staff"
    write("hand_lwo2.lwo", lwo2([hand]))
    write("hand_lwob.lwo", lwob(hand))
    write("biped.lwo", lwo2([biped, staff]))


if __name__ == "__main__":
    main()
