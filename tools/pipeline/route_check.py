#!/usr/bin/env python3
"""Checks the authored route geometry before it is packed:

  - no segment of any polyline is longer than MAX_SEGMENT_DEG of arc, so a line drawn on the
    globe never cuts a chord through it;
  - a sea route ("sea": true in its content/routes/line<id>.json) has no vertex inside a country
    shape of content/outlines (the shapes the globe shows), so the ship never sails overland.

    route_check.py [--routes DIR] [--outlines DIR]

Prints one line per fault and exits 1 when there is any. Pure Python: the shapes are tested by
casting the ray from the globe's centre through each vertex against their triangles, after a
cheap test against each shape's bounding cap.
"""
import argparse
import json
import math
import os
import struct
import sys

import glb

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
MAX_SEGMENT_DEG = 2.0


def _unit(v):
    n = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    return (v[0] / n, v[1] / n, v[2] / n)


def _dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def _sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _floats(doc, binary, accessor):
    a = doc["accessors"][accessor]
    view = doc["bufferViews"][a["bufferView"]]
    start = view.get("byteOffset", 0) + a.get("byteOffset", 0)
    width = {"SCALAR": 1, "VEC3": 3}[a["type"]]
    fmt = {5126: "f", 5121: "B", 5123: "H", 5125: "I"}[a["componentType"]]
    values = struct.unpack_from("<%d%s" % (a["count"] * width, fmt), binary, start)
    if width == 1:
        return list(values)
    return [values[i:i + 3] for i in range(0, len(values), 3)]


class Shape:
    """One country shape: its triangles and the cap (centre direction, cosine) around them."""

    def __init__(self, name, triangles):
        self.name = name
        self.triangles = triangles
        centre = [0.0, 0.0, 0.0]
        for tri in triangles:
            for p in tri:
                centre = [c + q for c, q in zip(centre, p)]
        self.centre = _unit(centre)
        self.cos = min(_dot(self.centre, _unit(p)) for tri in triangles for p in tri) - 1e-6

    def holds(self, u):
        """True when the ray from the centre along unit direction u meets a triangle."""
        if _dot(u, self.centre) < self.cos:
            return False
        for a, b, c in self.triangles:
            e1, e2 = _sub(b, a), _sub(c, a)
            p = _cross(u, e2)
            det = _dot(e1, p)
            if abs(det) < 1e-12:
                continue
            inv = 1.0 / det
            s = (-a[0], -a[1], -a[2])
            w = _dot(s, p) * inv
            if w < 0 or w > 1:
                continue
            q = _cross(s, e1)
            v = _dot(u, q) * inv
            if v < 0 or w + v > 1:
                continue
            if _dot(e2, q) * inv > 0:
                return True
        return False


def load_shapes(folder):
    shapes = []
    for f in sorted(os.listdir(folder)):
        if not f.endswith(".glb"):
            continue
        with open(os.path.join(folder, f), "rb") as fh:
            doc, binary = glb.read_glb(fh.read())
        triangles = []
        for node in doc.get("nodes", []):
            if "mesh" not in node:
                continue
            t = node.get("translation", [0, 0, 0])
            for prim in doc["meshes"][node["mesh"]]["primitives"]:
                pos = [(p[0] + t[0], p[1] + t[1], p[2] + t[2]) for p in _floats(doc, binary, prim["attributes"]["POSITION"])]
                idx = _floats(doc, binary, prim["indices"])
                triangles += [(pos[idx[i]], pos[idx[i + 1]], pos[idx[i + 2]]) for i in range(0, len(idx) - 2, 3)]
        if triangles:
            shapes.append(Shape(f[:-4], triangles))
    return shapes


def _latlng(u):
    return math.degrees(math.asin(max(-1.0, min(1.0, u[1])))), math.degrees(math.atan2(u[2], u[0]))


def check_route(name, route, shapes):
    faults = []
    for line in route["_aniLines"]:
        pts = [_unit(p) for p in line["positions"]]
        for i in range(len(pts) - 1):
            arc = math.degrees(math.acos(max(-1.0, min(1.0, _dot(pts[i], pts[i + 1])))))
            if arc > MAX_SEGMENT_DEG:
                faults.append("%s/%s: segment %d spans %.2f degrees (at most %.1f)" % (
                    name, line["name"], i, arc, MAX_SEGMENT_DEG))
        if not route.get("sea"):
            continue
        for i, u in enumerate(pts):
            for shape in shapes:
                if shape.holds(u):
                    lat, lng = _latlng(u)
                    faults.append("%s/%s: sea-route vertex %d (lat %.2f, lng %.2f) lies inside %s" % (
                        name, line["name"], i, lat, lng, shape.name))
                    break
    return faults


def check(routes_folder, outlines_folder):
    shapes = load_shapes(outlines_folder)
    faults = []
    for f in sorted(os.listdir(routes_folder)):
        if f.startswith("line") and f.endswith(".json") and f[4:-5].isdigit():
            with open(os.path.join(routes_folder, f), encoding="utf-8") as fh:
                faults += check_route(f[:-5], json.load(fh), shapes)
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", default=os.path.join(REPO, "content", "routes"))
    parser.add_argument("--outlines", default=os.path.join(REPO, "content", "outlines"))
    args = parser.parse_args()
    faults = check(args.routes, args.outlines)
    for f in faults:
        print("route_check: " + f)
    if faults:
        return 1
    print("route_check: every segment within %.1f degrees, sea routes clear of land" % MAX_SEGMENT_DEG)
    return 0


if __name__ == "__main__":
    sys.exit(main())
