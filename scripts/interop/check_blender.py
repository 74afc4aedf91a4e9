# Imports an exported rig into Blender and checks the armature against the scene it was made
# from, read here on its own:
#
#   blender -b --factory-startup --python-exit-code 1 --python check_blender.py -- EXPORT SCENE
#
# EXPORT is a .gltf, .glb or .bvh written by rigmint from SCENE, a scene the plug-in wrote. The
# check: a bone for every segment (transform bone of non-zero length) named as the export names
# it, its head and tail at the segment's ends in Blender's axes (the scene's (x, y, z) shows at
# (x, z, y)) within 1e-5 of the rig's size, its parent the bone of the segment leading into its
# start, and nothing else but the skeleton root (BVH of several hierarchies) and the tips of
# glTF; in glTF, every joint's roll follows its parent's (no twist). Prints one line and exits 1
# on any difference.
import math
import os
import sys

import bpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blender_fixes import patch_blender_3_4  # noqa: E402


def number(text):
    if text in ("-1.#IND00", "1.#IND00"):
        return math.nan
    if text.endswith("#INF00"):
        return -math.inf if text.startswith("-") else math.inf
    return float(text)


def read_scene(path):
    """The bones of the scene in file order: name, rest position, direction, length, parent."""
    bones = []
    with open(path, "rb") as f:
        for raw in f.read().decode("latin-1").splitlines():
            words = raw.split()
            if not words:
                continue
            key = words[0]
            if key == "AddBone":
                bones.append({"parent": -1})
            elif not bones:
                continue
            elif key == "BoneName":
                bones[-1]["name"] = raw.split(" ", 1)[1]
            elif key == "BoneRestPosition":
                bones[-1]["position"] = [number(w) for w in words[1:4]]
            elif key == "BoneRestDirection":
                bones[-1]["direction"] = [number(w) for w in words[1:4]]
            elif key == "BoneRestLength":
                bones[-1]["length"] = number(words[1])
            elif key == "ParentObject":
                bones[-1]["parent"] = int(words[1]) - 1
    return bones


def add(a, b):
    return [a[i] + b[i] for i in range(3)]


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def dist(a, b):
    return math.sqrt(sum((a[i] - b[i]) ** 2 for i in range(3)))


def expected_armature(bones):
    """Segments and their parents as the export rules have them, worked out from the scene."""
    control = [b["name"].startswith("CONTROL") for b in bones]
    for b in bones:  # world positions: control bones carry no rotation in Rigmint's scenes
        parent = bones[b["parent"]] if b["parent"] >= 0 else None
        b["start"] = add(parent["start"], b["position"]) if parent else list(b["position"])
        h, p = (math.radians(a) for a in b["direction"][:2])
        if b["length"] == 0 or math.isnan(p):
            b["end"] = list(b["start"])
        else:
            axis = [math.sin(h) * math.cos(p), -math.sin(p), math.cos(h) * math.cos(p)]
            b["end"] = [b["start"][i] + axis[i] * b["length"] for i in range(3)]
    extent = max([1.0] + [abs(c) for b in bones for c in b["start"] + b["end"]])
    tolerance = 1e-5 * extent

    # Each control bone's incoming segment: the nearest segment from its parent control bone.
    segment_end = {}
    for i, b in enumerate(bones):
        if not control[i] and b["parent"] >= 0 and control[b["parent"]]:
            segment_end[i] = sub(add(b["start"], b["end"]), bones[b["parent"]]["start"])
    taken, incoming = set(), {}
    for i, b in enumerate(bones):
        if not control[i] or b["parent"] < 0 or not control[b["parent"]]:
            continue
        best = None
        for t, e in segment_end.items():
            if t in taken or bones[t]["parent"] != b["parent"]:
                continue
            d = dist(e, b["start"])
            if d <= tolerance and (best is None or d < best[0]):
                best = (d, t)
        if best:
            taken.add(best[1])
            incoming[i] = best[1]

    exported = [not control[i] and b["length"] != 0 for i, b in enumerate(bones)]
    lead = [-1] * len(bones)
    for i, b in enumerate(bones):
        if exported[i]:
            lead[i] = i
        elif i in incoming and exported[incoming[i]]:
            lead[i] = incoming[i]
        elif b["parent"] >= 0:
            lead[i] = lead[b["parent"]]

    seen, out = {}, []
    for i, b in enumerate(bones):
        if not exported[i]:
            continue
        seen[b["name"]] = seen.get(b["name"], 0) + 1
        name = b["name"] if seen[b["name"]] == 1 else "%s_%d" % (b["name"], seen[b["name"]])
        out.append({"index": i, "name": name, "head": b["start"], "tail": b["end"],
                    "parent": lead[b["parent"]] if b["parent"] >= 0 else -1})
    names = {o["index"]: o["name"] for o in out}
    for o in out:
        o["parent"] = names.get(o["parent"])
    return out, tolerance


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def shortest_arc(u, a, b):
    """u turned by the shortest arc that takes the unit vector a onto the unit vector b; half a
    turn about u itself where b is -a (u square to a)."""
    v, c = cross(a, b), dot(a, b)
    if 1 + c <= 1e-9:
        return list(u)
    w, k = cross(v, u), dot(v, u) / (1 + c)
    return [u[i] * c + w[i] + v[i] * k for i in range(3)]


def twists(arm):
    """Each joint's axes are its parent's (the world's for a root) turned by the shortest arc
    from the parent's +y onto its own: no joint turns about its bone against its parent."""
    problems = []
    axes = {}
    for b in arm.data.bones:
        m = arm.matrix_world.to_3x3() @ b.matrix_local.to_3x3()
        axes[b.name] = ([m[i][0] for i in range(3)], [m[i][1] for i in range(3)])
    for b in arm.data.bones:
        x, y = axes[b.name]
        px, py = axes[b.parent.name] if b.parent else ([1, 0, 0], [0, 0, 1])  # glTF's +y is up
        want = shortest_arc(px, py, y)
        if dist(x, want) > 1e-3:
            problems.append("%s is twisted: x %s, not %s" % (b.name, tuple(x), tuple(want)))
    return problems


def blender_axes(p):
    return (p[0], p[2], p[1])


def main():
    export, scene = sys.argv[sys.argv.index("--") + 1:][:2]
    patch_blender_3_4()
    kind = os.path.splitext(export)[1].lower()
    if kind == ".bvh":
        bpy.ops.import_anim.bvh(filepath=export)
    else:
        bpy.ops.import_scene.gltf(filepath=export)
    armatures = [o for o in bpy.data.objects if o.type == "ARMATURE"]
    problems = []
    if len(armatures) != 1:
        print("check: %s: %d armatures, not one" % (export, len(armatures)))
        sys.exit(1)
    arm = armatures[0]
    got = {b.name: b for b in arm.data.bones}
    want, tolerance = expected_armature(read_scene(scene))
    wanted = {w["name"] for w in want}
    root = None
    if kind == ".bvh" and sum(w["parent"] is None for w in want) > 1:
        # several hierarchies hang from a common root, a bone of its own there
        roots = [b for b in arm.data.bones if b.parent is None]
        root = roots[0].name if len(roots) == 1 else None
        if root is None or root in wanted:
            problems.append("no single skeleton root bone")
    for w in want:
        b = got.get(w["name"])
        if b is None:
            problems.append("bone %s is missing" % w["name"])
            continue
        head = arm.matrix_world @ b.head_local
        tail = arm.matrix_world @ b.tail_local
        for label, have, should in (("head", head, w["head"]), ("tail", tail, w["tail"])):
            if dist(have, blender_axes(should)) > tolerance:
                problems.append("%s %s at %s, not %s" % (w["name"], label, tuple(have),
                                                         blender_axes(should)))
        parent = b.parent.name if b.parent else None
        expected_parent = w["parent"] if w["parent"] is not None else root
        if parent != expected_parent:
            problems.append("%s hangs from %s, not %s" % (w["name"], parent, expected_parent))
    tails = {w["name"]: blender_axes(w["tail"]) for w in want}
    for name, b in got.items():
        if name in wanted or name == root:
            continue
        # glTF's tips: NAME_end under the bone NAME, at its end.
        owner = b.parent.name if b.parent else None
        head = arm.matrix_world @ b.head_local
        if kind == ".bvh" or owner not in tails or dist(head, tails[owner]) > tolerance:
            problems.append("unexpected bone %s" % name)
    if kind != ".bvh":
        problems += twists(arm)
    if problems:
        print("check: %s: %d problems" % (export, len(problems)))
        for p in problems[:20]:
            print("  " + p)
        sys.exit(1)
    print("check: %s: %d bones as the scene has them" % (export, len(want)))


main()
