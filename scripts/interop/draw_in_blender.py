# Draws skeletons in Blender as loose edges, the way an artist draws them, and saves each with
# both of Blender's OBJ exporters, at their defaults and with Up = Z:
#
#   blender -b --factory-startup --python-exit-code 1 --python draw_in_blender.py -- OUTDIR SEED
#
# Writes OUTDIR/NAME-EXPORTER-UP.obj (EXPORTER legacy or new, UP y or z) and OUTDIR/NAME.json,
# the drawing in Blender's own coordinates: {"edges": [[head, tail], ...], "components": N}.
# Every edge points a random way and the points come in a random order (seeded), as they do
# in an artist's file; some objects stand away from the origin, so that their world
# coordinates are what the exporters must write.
import json
import math
import os
import random
import sys

import bpy


def chain(points, names):
    """The edges that join the named points one after the other."""
    return [(names[i], names[i + 1]) for i in range(len(names) - 1)]


def figure(rng, dx=0.0, dy=0.0):
    """A standing figure facing -Y (Blender's front), 22 edges: spine, head, arms, legs."""
    j = lambda: rng.uniform(-0.02, 0.02)
    p = {
        "pelvis": (0, 0, 1.0), "spine": (0, 0.03, 1.2), "chest": (0, 0.03, 1.4),
        "neck": (0, 0.01, 1.55), "head": (0, -0.02, 1.7), "top": (0, 0, 1.85),
        "jaw": (0, -0.1, 1.62),
    }
    for side, s in (("l", 1), ("r", -1)):
        p.update({
            side + "shoulder": (0.18 * s, 0.03, 1.46), side + "elbow": (0.45 * s, 0.06, 1.42),
            side + "wrist": (0.7 * s, 0.0, 1.4), side + "hand": (0.8 * s, -0.03, 1.38),
            side + "hip": (0.1 * s, 0.0, 0.95), side + "knee": (0.12 * s, -0.05, 0.5),
            side + "ankle": (0.12 * s, 0.03, 0.08), side + "toe": (0.12 * s, -0.15, 0.0),
        })
    p = {k: (x + dx + j(), y + dy + j(), z + j()) for k, (x, y, z) in p.items()}
    edges = chain(p, ["pelvis", "spine", "chest", "neck", "head", "top"]) + [("head", "jaw")]
    for s in "lr":
        edges += chain(p, ["chest", s + "shoulder", s + "elbow", s + "wrist", s + "hand"])
        edges += chain(p, ["pelvis", s + "hip", s + "knee", s + "ankle", s + "toe"])
    return p, edges


def animal(rng):
    """A four-legged animal walking towards -Y: spine, neck, head, tail and four legs."""
    p = {
        "hips": (0, 0.4, 0.9), "back": (0, 0, 0.95), "withers": (0, -0.4, 1.0),
        "neck": (0, -0.6, 1.3), "head": (0, -0.8, 1.35), "nose": (0, -1.0, 1.22),
        "tail1": (0, 0.62, 0.86), "tail2": (0.05, 0.8, 0.68),
    }
    for side, s in (("l", 1), ("r", -1)):
        for end, y, base in (("f", -0.4, "withers"), ("b", 0.4, "hips")):
            p[side + end + "top"] = (0.15 * s, y, 0.8)
            p[side + end + "knee"] = (0.15 * s, y + (0.03 if end == "f" else 0.06), 0.45)
            p[side + end + "foot"] = (0.15 * s, y - 0.02, 0.05)
    p = {k: (x + rng.uniform(-0.01, 0.01), y, z) for k, (x, y, z) in p.items()}
    edges = chain(p, ["hips", "back", "withers", "neck", "head", "nose"])
    edges += chain(p, ["hips", "tail1", "tail2"])
    for s in "lr":
        edges += chain(p, ["withers", s + "ftop", s + "fknee", s + "ffoot"])
        edges += chain(p, ["hips", s + "btop", s + "bknee", s + "bfoot"])
    return p, edges


def hand(rng):
    """A right hand, fingers up along +Z, palm towards -Y: a wrist, five fingers."""
    p = {"forearm": (0, 0.02, -0.25), "wrist": (0, 0, 0)}
    edges = [("forearm", "wrist")]
    for f, (x, length) in enumerate(((-0.04, 0.06), (-0.02, 0.09), (0, 0.1), (0.02, 0.09),
                                     (0.04, 0.07))):
        names = ["wrist"]
        at = [x * 0.6, 0, 0.05 if f else 0.02]
        for k in range(4 if f else 3):
            name = "f%d_%d" % (f, k)
            p[name] = tuple(at)
            names.append(name)
            step = length / 2 if k == 0 else length / 3
            at = [at[0] + x * 0.3 + rng.uniform(-0.003, 0.003), at[1] - step * 0.3 * k,
                  at[2] + step]
        edges += chain(p, names)
    return p, edges


def tree(rng, edges_wanted=24):
    """A random tree growing up from the origin: each point sends out one to three branches."""
    p = {"p0": (0.0, 0.0, 0.0)}
    edges = []
    tips = ["p0"]
    while len(edges) < edges_wanted:
        base = tips.pop(rng.randrange(len(tips))) if len(tips) > 1 else tips[0]
        for _ in range(rng.randint(1, 3)):
            if len(edges) == edges_wanted:
                break
            theta, phi = rng.uniform(0, 2 * math.pi), rng.uniform(0, math.pi / 2.5)
            length = rng.uniform(0.15, 0.5)
            x, y, z = p[base]
            name = "p%d" % len(p)
            p[name] = (x + length * math.sin(phi) * math.cos(theta),
                       y + length * math.sin(phi) * math.sin(theta), z + length * math.cos(phi))
            edges.append((base, name))
            tips.append(name)
    return p, edges


def two_figures(rng):
    a, ea = figure(rng)
    b, eb = figure(rng, dx=1.2, dy=0.4)
    p = {"a" + k: v for k, v in a.items()}
    p.update({"b" + k: v for k, v in b.items()})
    return p, [("a" + s, "a" + t) for s, t in ea] + [("b" + s, "b" + t) for s, t in eb]


def components(points, edges):
    parent = {k: k for k in points}

    def find(k):
        while parent[k] != k:
            k = parent[k]
        return k

    for s, t in edges:
        parent[find(s)] = find(t)
    return len({find(k) for k in points})


def build(name, points, edges, rng, location):
    """The drawing as a mesh object of loose edges, its points in a random order and each
    edge pointing a random way."""
    names = list(points)
    rng.shuffle(names)
    index = {n: i for i, n in enumerate(names)}
    drawn = []
    for s, t in edges:
        if rng.random() < 0.5:
            s, t = t, s
        drawn.append((index[s], index[t]))
    rng.shuffle(drawn)
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata([points[n] for n in names], drawn, [])
    mesh.update()
    obj = bpy.data.objects.new(name, mesh)
    obj.location = location
    bpy.context.scene.collection.objects.link(obj)
    bpy.context.view_layer.update()
    world = [tuple(obj.matrix_world @ v.co) for v in mesh.vertices]
    return [[list(world[e.vertices[0]]), list(world[e.vertices[1]])] for e in mesh.edges]


EXPORTS = {
    "legacy-y": lambda f: bpy.ops.export_scene.obj(filepath=f),
    "legacy-z": lambda f: bpy.ops.export_scene.obj(filepath=f, axis_forward="Y", axis_up="Z"),
    "new-y": lambda f: bpy.ops.wm.obj_export(filepath=f),
    "new-z": lambda f: bpy.ops.wm.obj_export(filepath=f, forward_axis="Y", up_axis="Z"),
}


def main():
    out, seed = sys.argv[sys.argv.index("--") + 1:][:2]
    rng = random.Random(int(seed))
    os.makedirs(out, exist_ok=True)
    drawings = [
        ("figure", figure(rng), (0, 0, 0)),
        ("animal", animal(rng), (0, 0, 0)),
        ("hand", hand(rng), (0, 0, 0)),
        ("tree1", tree(rng), (0, 0, 0)),
        ("tree2", tree(rng, 40), (0.5, -0.25, 0.125)),
        ("two-figures", two_figures(rng), (-0.3, 0.2, 0)),
    ]
    for name, (points, edges), location in drawings:
        for o in list(bpy.data.objects):
            bpy.data.objects.remove(o, do_unlink=True)
        drawn = build(name, points, edges, rng, location)
        for kind, export in EXPORTS.items():
            export(os.path.join(out, "%s-%s.obj" % (name, kind)))
        with open(os.path.join(out, name + ".json"), "w") as f:
            json.dump({"edges": drawn, "components": components(points, edges)}, f)
        print("drew %s: %d edges, %d drawings" % (name, len(drawn), components(points, edges)))


main()
