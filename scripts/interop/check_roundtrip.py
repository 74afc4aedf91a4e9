# Imports rigs made from drawings that draw_in_blender.py saved, back into Blender, and checks
# them against the drawing in Blender's own coordinates:
#
#   blender -b --factory-startup --python-exit-code 1 --python check_roundtrip.py -- LIST
#
# LIST holds one line per export: "EXPORT DRAWING.json plain|tree". The checks: every bone but
# glTF's tips (a leaf at its parent's tail) and a BVH's common root lies on a drawn edge, head
# and tail at its two points within 1e-5 of the drawing's size; every drawn edge has exactly
# one bone; every bone hangs from the bone that ends where it starts, or starts a hierarchy;
# with "tree", each connected drawing is one hierarchy (its bones start at one root point).
# Prints a line per export (and one per problem, indented) and exits 1 on any difference.
import json
import math
import os
import sys

import bpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blender_fixes import patch_blender_3_4  # noqa: E402


def dist(a, b):
    return math.sqrt(sum((a[i] - b[i]) ** 2 for i in range(3)))


def clear():
    for o in list(bpy.data.objects):
        bpy.data.objects.remove(o, do_unlink=True)
    for blocks in (bpy.data.armatures, bpy.data.meshes, bpy.data.actions, bpy.data.materials):
        for block in list(blocks):
            blocks.remove(block)


def check(export, drawing, mode):
    """The problems found, and a summary of what was found."""
    clear()
    if export.endswith(".bvh"):
        bpy.ops.import_anim.bvh(filepath=export)
    else:
        bpy.ops.import_scene.gltf(filepath=export)
    armatures = [o for o in bpy.data.objects if o.type == "ARMATURE"]
    if len(armatures) != 1:
        return ["%d armatures, not one" % len(armatures)], ""
    arm = armatures[0]
    edges = drawing["edges"]
    extent = max([1.0] + [abs(c) for e in edges for p in e for c in p])
    tolerance = 1e-5 * extent
    problems = []
    bones = {}  # name -> (head, tail, bone)
    for b in arm.data.bones:
        bones[b.name] = (tuple(arm.matrix_world @ b.head_local),
                         tuple(arm.matrix_world @ b.tail_local), b)

    on_edge = {}  # bone name -> edge index
    covered = [[] for _ in edges]
    for name, (head, tail, _) in bones.items():
        for i, (p, q) in enumerate(edges):
            if (dist(head, p) <= tolerance and dist(tail, q) <= tolerance) or (
                    dist(head, q) <= tolerance and dist(tail, p) <= tolerance):
                on_edge[name] = i
                covered[i].append(name)
                break
    helpers = 0
    for name, (head, tail, b) in bones.items():
        if name in on_edge:
            continue
        parent = b.parent
        tip = (not b.children and parent is not None and parent.name in on_edge
               and dist(head, bones[parent.name][1]) <= tolerance)
        common_root = export.endswith(".bvh") and parent is None and helpers == 0
        if tip or common_root:
            helpers += 1
        else:
            problems.append("bone %s from %s to %s lies on no drawn edge" % (name, head, tail))
    for i, names in enumerate(covered):
        if len(names) != 1:
            problems.append("edge %s-%s has %d bones %s" % (tuple(edges[i][0]), tuple(edges[i][1]),
                                                            len(names), names))
    roots = []
    for name in on_edge:
        head, _, b = bones[name]
        parent = b.parent
        if parent is not None and parent.name in on_edge:
            if dist(bones[parent.name][1], head) > tolerance:
                problems.append("%s hangs from %s, which ends at %s, not where %s starts (%s)" %
                                (name, parent.name, bones[parent.name][1], name, head))
        elif not any(dist(head, r) <= tolerance for r in roots):
            roots.append(head)
    if mode == "tree" and len(roots) != drawing["components"]:
        problems.append("%d hierarchies for %d drawings (roots at %s)" %
                        (len(roots), drawing["components"], roots))
    return problems, "%d bones on %d edges, %d hierarchies" % (len(on_edge), len(edges), len(roots))


def main():
    listing = sys.argv[sys.argv.index("--") + 1]
    patch_blender_3_4()
    drawings = {}
    failed = 0
    with open(listing) as f:
        lines = [line.split() for line in f if line.strip()]
    for export, drawing_path, mode in lines:
        if drawing_path not in drawings:
            with open(drawing_path) as d:
                drawings[drawing_path] = json.load(d)
        problems, summary = check(export, drawings[drawing_path], mode)
        name = os.path.basename(export)
        if problems:
            failed = 1
            print("roundtrip: %s: %d problems" % (name, len(problems)))
            for p in problems[:12]:
                print("roundtrip:   " + p)
        else:
            print("roundtrip: %s: %s" % (name, summary))
    sys.exit(failed)


main()
