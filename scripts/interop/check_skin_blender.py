# Imports a skinned glTF that rigmint wrote (a mesh bound to its bones) into Blender and checks
# what Blender made of the skin:
#
#   blender -b --factory-startup --python-exit-code 1 --python check_skin_blender.py -- FILE.glb
#
# - every mesh of the file is a mesh object with an armature modifier on the one armature;
# - each has a vertex group for every bone of the armature, and every vertex holds in them the
#   weights the file gives it (to 1/65535, as stored);
# - posing the armature (every bone turned about a random axis by up to 45 degrees, fixed seed)
#   moves each vertex where linear blend skinning of the file's weights puts it, within 1e-4 of
#   the mesh's size.
# Prints one line per mesh and exits 1 on any difference.
import json
import math
import os
import random
import struct
import sys

import bpy
from mathutils import Quaternion, Vector
from mathutils.kdtree import KDTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blender_fixes import patch_blender_3_4  # noqa: E402

COMPONENTS = {5121: ("B", 1), 5123: ("H", 2), 5125: ("I", 4), 5126: ("f", 4)}
WIDTH = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4}


def read_glb(path):
    """The JSON and the binary chunk of a .glb."""
    with open(path, "rb") as f:
        data = f.read()
    magic, _, _ = struct.unpack_from("<4sII", data, 0)
    assert magic == b"glTF", "not a .glb"
    length, _ = struct.unpack_from("<II", data, 12)
    gltf = json.loads(data[20:20 + length])
    bin_at = 20 + length
    bin_length, _ = struct.unpack_from("<II", data, bin_at)
    return gltf, data[bin_at + 8:bin_at + 8 + bin_length]


def accessor(gltf, binary, index):
    a = gltf["accessors"][index]
    view = gltf["bufferViews"][a["bufferView"]]
    code, size = COMPONENTS[a["componentType"]]
    width = WIDTH[a["type"]]
    start = view.get("byteOffset", 0) + a.get("byteOffset", 0)
    values = struct.unpack_from("<" + code * (width * a["count"]), binary, start)
    rows = [values[i * width:(i + 1) * width] for i in range(a["count"])]
    if a.get("normalized"):
        top = (1 << (8 * size)) - 1
        rows = [tuple(v / top for v in row) for row in rows]
    return rows


def file_vertices(gltf, binary):
    """For each mesh name: its vertices as (Blender position, {joint name: weight})."""
    names = [n.get("name", "") for n in gltf["nodes"]]
    joints = gltf["skins"][0]["joints"]
    meshes = {}
    for mesh in gltf["meshes"]:
        vertices = []
        for p in mesh["primitives"]:
            positions = accessor(gltf, binary, p["attributes"]["POSITION"])
            joint_rows = accessor(gltf, binary, p["attributes"]["JOINTS_0"])
            weight_rows = accessor(gltf, binary, p["attributes"]["WEIGHTS_0"])
            for (x, y, z), js, ws in zip(positions, joint_rows, weight_rows):
                weights = {}
                for j, w in zip(js, ws):
                    if w > 0:
                        name = names[joints[j]]
                        weights[name] = weights.get(name, 0) + w
                # glTF's y up becomes Blender's z up: (x, y, z) shows at (x, -z, y).
                vertices.append((Vector((x, -z, y)), weights))
        meshes[mesh["name"]] = vertices
    return meshes


def main():
    path = sys.argv[sys.argv.index("--") + 1]
    patch_blender_3_4()
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.import_scene.gltf(filepath=path)
    gltf, binary = read_glb(path)
    expected = file_vertices(gltf, binary)
    armatures = [o for o in bpy.data.objects if o.type == "ARMATURE"]
    meshes = [o for o in bpy.data.objects if o.type == "MESH"]
    name = os.path.basename(path)
    problems = []
    if len(armatures) != 1:
        problems.append(f"{len(armatures)} armatures, not 1")
    if len(meshes) != len(expected):
        problems.append(f"{len(meshes)} mesh objects, not {len(expected)}")
    if problems:
        print(f"check: {name}: " + "; ".join(problems))
        sys.exit(1)
    armature = armatures[0]
    bone_names = {b.name for b in armature.data.bones}

    # Pose every bone at random, as the quality measure does.
    rng = random.Random(20)
    for pb in armature.pose.bones:
        axis = Vector((rng.gauss(0, 1), rng.gauss(0, 1), rng.gauss(0, 1))).normalized()
        pb.rotation_mode = "QUATERNION"
        pb.rotation_quaternion = Quaternion(axis, math.radians(rng.uniform(0, 45)))
    bpy.context.view_layer.update()
    depsgraph = bpy.context.evaluated_depsgraph_get()
    skinning = {}
    for pb in armature.pose.bones:
        skinning[pb.name] = (armature.matrix_world @ pb.matrix @ pb.bone.matrix_local.inverted()
                             @ armature.matrix_world.inverted())

    for obj in sorted(meshes, key=lambda o: o.name):
        problems = []
        modifiers = [m for m in obj.modifiers if m.type == "ARMATURE"]
        if len(modifiers) != 1 or modifiers[0].object != armature:
            problems.append("no armature modifier on the armature")
        groups = {g.index: g.name for g in obj.vertex_groups}
        missing = bone_names - set(groups.values())
        if missing:
            problems.append(f"no vertex group for {len(missing)} bones ({sorted(missing)[:3]})")
        vertices = expected.get(obj.data.name, expected.get(obj.name, []))
        tree = KDTree(len(vertices))
        for i, (position, _) in enumerate(vertices):
            tree.insert(position, i)
        tree.balance()
        size = max((v.co.length for v in obj.data.vertices), default=1) or 1
        evaluated = obj.evaluated_get(depsgraph).to_mesh()
        worst_weight = worst_move = 0.0
        unmatched = 0
        for v, moved in zip(obj.data.vertices, evaluated.vertices):
            _, nearest, distance = tree.find(obj.matrix_world @ v.co)
            if nearest is None or distance > 1e-6 * size:
                unmatched += 1
                continue
            weights = vertices[nearest][1]
            got = {groups[g.group]: g.weight for g in v.groups if g.weight > 0}
            for bone in set(got) | set(weights):
                worst_weight = max(worst_weight, abs(got.get(bone, 0) - weights.get(bone, 0)))
            # Linear blend skinning of the file's weights, in world space.
            world = obj.matrix_world @ v.co
            blended = Vector((0, 0, 0))
            for bone, w in weights.items():
                blended += w * (skinning[bone] @ world)
            worst_move = max(worst_move, (obj.matrix_world @ moved.co - blended).length / size)
        obj.evaluated_get(depsgraph).to_mesh_clear()
        if unmatched:
            problems.append(f"{unmatched} vertices at no position of the file's")
        if worst_weight > 1.5 / 65535:
            problems.append(f"a weight off by {worst_weight:.2g}")
        if worst_move > 1e-4:
            problems.append(f"posed vertices off linear blend skinning by {worst_move:.2g} of the size")
        verdict = "; ".join(problems) if problems else "ok"
        print(f"check: {name}: {obj.name}: {len(obj.data.vertices)} vertices, {len(groups)} "
              f"vertex groups, {len(bone_names)} bones, weights within {worst_weight:.1g}, posed "
              f"within {worst_move:.1g} of the size: {verdict}")
        if problems:
            sys.exit(1)


try:
    main()
except SystemExit:
    raise
except BaseException as e:  # noqa: BLE001 - any failure of the import is the check's failure
    print(f"check: failed: {e!r}")
    sys.exit(1)
