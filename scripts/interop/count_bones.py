#!/usr/bin/env python3
"""Prints what `assimp info -r` should report for an export, as the name of its figure and the
number: a glTF's skin joints as "Bones"; a BVH's ROOT, JOINTs and End Sites as "Nodes" (assimp
makes a node of each, and bones only of those its drawing of the skeleton gives a shape)."""
import base64
import json
import struct
import sys

path = sys.argv[1]
data = open(path, "rb").read()
if path.endswith(".bvh"):
    words = [line.split() for line in data.decode().splitlines()]
    print("Nodes", sum(1 for w in words if w and (w[0] in ("ROOT", "JOINT") or w[:2] == ["End", "Site"])))
else:
    if path.endswith(".glb"):
        length = struct.unpack("<I", data[12:16])[0]
        data = data[20:20 + length]
    print("Bones", sum(len(skin["joints"]) for skin in json.loads(data).get("skins", [])))
