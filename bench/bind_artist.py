"""Writes a skinned model's mesh, bones and artist-made weights in the binding benchmark's
files, so that the automatic weights can be measured against an artist's.

Run by Blender's own Python, headless:

    blender -b --factory-startup --python bench/bind_artist.py -- MODEL.dae DIR

Imports the COLLADA model, joins its meshes in the world frame with coincident vertices merged
(an importer's per-corner copies, which would otherwise tear under Automatic Weights), and
writes DIR/figure.obj, DIR/figure.bones (every bone of the armature, parents first, as a
segment from its joint to the next one) and
DIR/artist.weights (each vertex's weights, normalised, strongest first).
"""

import os
import sys

import bpy

model, out = sys.argv[sys.argv.index("--") + 1:][:2]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.wm.collada_import(filepath=model)
rig = next(o for o in bpy.data.objects if o.type == "ARMATURE")
names = [b.name for b in rig.data.bones]  # parents come before their children
index = {name: i for i, name in enumerate(names)}
os.makedirs(out, exist_ok=True)
# The importer gives every bone a stub of a tail. A drawn skeleton runs joint to joint, so each
# bone runs from its joint to the joint of the child that continues it best (the one most in
# line with the bone's parent), a last bone on by half its parent's length.
heads = [rig.matrix_world @ b.head_local for b in rig.data.bones]
parents = [index[b.parent.name] if b.parent else -1 for b in rig.data.bones]
children = [[i for i, p in enumerate(parents) if p == b] for b in range(len(names))]


def tail_of(b):
    inward = heads[b] - heads[parents[b]] if parents[b] >= 0 else None
    best = None
    for c in children[b]:
        step = heads[c] - heads[b]
        if step.length < 1e-6:
            continue
        score = step.normalized().dot(inward.normalized()) if inward is not None and inward.length > 1e-6 else 0
        if best is None or score > best[0]:
            best = (score, heads[c])
    if best:
        return best[1]
    if inward is not None and inward.length > 1e-6:
        return heads[b] + inward * 0.5
    return rig.matrix_world @ rig.data.bones[b].tail_local


with open(os.path.join(out, "figure.bones"), "w") as f:
    for b, name in enumerate(names):
        f.write("%s %d %.6f %.6f %.6f %.6f %.6f %.6f\n" %
                ((name.replace(" ", "_"), parents[b]) + tuple(heads[b]) + tuple(tail_of(b))))

points, weights, triangles = {}, [], []
for o in (o for o in bpy.data.objects if o.type == "MESH"):
    groups = {g.index: index.get(g.name, -1) for g in o.vertex_groups}
    local = []
    for v in o.data.vertices:
        p = tuple(round(c, 6) for c in o.matrix_world @ v.co)
        if p not in points:
            points[p] = len(points)
            row = {}
            for g in v.groups:
                if g.weight > 0 and groups[g.group] >= 0:
                    row[groups[g.group]] = row.get(groups[g.group], 0) + g.weight
            weights.append(row)
        local.append(points[p])
    for poly in o.data.polygons:
        corners = [local[i] for i in poly.vertices]
        for k in range(1, len(corners) - 1):
            triangles.append((corners[0], corners[k], corners[k + 1]))
with open(os.path.join(out, "figure.obj"), "w") as f:
    f.write("# bind_artist.py %s\n" % os.path.basename(model))
    f.writelines("v %.6f %.6f %.6f\n" % p for p in points)
    f.writelines("f %d %d %d\n" % (a + 1, b + 1, c + 1) for a, b, c in triangles)
with open(os.path.join(out, "artist.weights"), "w") as f:
    for row in weights:
        total = sum(row.values())
        items = sorted(row.items(), key=lambda bw: (-bw[1], bw[0]))
        f.write(" ".join("%d %.9g" % (b, w / total) for b, w in items) + "\n")
print("bind_artist: %d vertices, %d triangles, %d bones, %d vertices without weights" %
      (len(points), len(triangles), len(names), sum(1 for r in weights if not r)))
