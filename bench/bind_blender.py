"""Blender's Automatic Weights on a mesh and bones of the binding benchmark, for comparison.

Run by Blender's own Python, headless:

    blender -b --factory-startup --python bench/bind_blender.py -- MESH.obj BONES OUT.weights

Reads the files bench/bind_figure.py writes (the mesh through our own reader, so the vertices
keep their order), builds the armature, parents the mesh to it with Automatic Weights
(parent_set ARMATURE_AUTO), and writes every vertex's weights in bind_weights' format (all of
them, normalised, strongest first: what Blender's armature deform uses). Prints the time the
parenting took.
"""

import sys
import time

import bpy

mesh_path, bones_path, out_path = sys.argv[sys.argv.index("--") + 1:][:3]

verts, faces = [], []
with open(mesh_path) as f:
    for line in f:
        words = line.split()
        if not words:
            continue
        if words[0] == "v":
            verts.append(tuple(float(x) for x in words[1:4]))
        elif words[0] == "f":
            faces.append(tuple(int(c.split("/")[0]) - 1 for c in words[1:4]))
bones = []
with open(bones_path) as f:
    for line in f:
        w = line.split()
        bones.append((w[0], int(w[1]), tuple(map(float, w[2:5])), tuple(map(float, w[5:8]))))

bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
me = bpy.data.meshes.new("figure")
me.from_pydata(verts, [], faces)
me.update()
mesh_object = bpy.data.objects.new("figure", me)
scene.collection.objects.link(mesh_object)
armature = bpy.data.armatures.new("rig")
rig = bpy.data.objects.new("rig", armature)
scene.collection.objects.link(rig)
bpy.context.view_layer.objects.active = rig
bpy.ops.object.mode_set(mode="EDIT")
edit_bones = []
for name, parent, head, tail in bones:
    eb = armature.edit_bones.new(name)
    eb.head, eb.tail = head, tail
    if parent >= 0:
        eb.parent = edit_bones[parent]
    edit_bones.append(eb)
bpy.ops.object.mode_set(mode="OBJECT")
bpy.ops.object.select_all(action="DESELECT")
mesh_object.select_set(True)
rig.select_set(True)
bpy.context.view_layer.objects.active = rig

start = time.perf_counter()
bpy.ops.object.parent_set(type="ARMATURE_AUTO")
seconds = time.perf_counter() - start

index = {name: i for i, (name, _, _, _) in enumerate(bones)}
group_bone = {g.index: index.get(g.name, -1) for g in mesh_object.vertex_groups}
empty = 0
with open(out_path, "w") as out:
    for v in me.vertices:
        row = [(group_bone[g.group], g.weight) for g in v.groups if g.weight > 0 and group_bone[g.group] >= 0]
        total = sum(w for _, w in row)
        if total <= 0:
            empty += 1
            out.write("\n")
            continue
        row.sort(key=lambda bw: (-bw[1], bw[0]))
        out.write(" ".join("%d %.9g" % (b, w / total) for b, w in row) + "\n")
print("bind_blender: %d vertices, %d bones: %.1f ms, %d vertices without weights" %
      (len(verts), len(bones), seconds * 1000, empty))
