#!/usr/bin/env python3
"""Builds the low-poly 3D models of the default content as glTF 2.0 binary files (.glb) and a
picture of each for the 3D list ("sa3D").

Everything is made here with the standard library: the shapes from boxes, prisms, cones and
spheres, the .glb by packing the buffers and the JSON by hand, and the pictures by a small
orthographic software rasteriser that writes PNG through zlib.

Model space: Y up, the base of a landmark at y = 0. A landmark listed in the close-up placement
table is placed at (0, y, 0) with y from that table, so it is modelled about 2|y| high and its
middle comes to the view's centre. Faces are flat shaded: every triangle has its own vertices.
"""
import json
import math
import os
import struct
import sys
import zlib

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(TOOLS))
OUT = os.path.join(ROOT, 'content', 'models')
PIC = os.path.join(ROOT, 'content', 'pictures', 'sa3D')


class Model:
    def __init__(self):
        self.parts = {}  # colour -> list of triangles ((x, y, z) * 3)
        self._open = None

    def tri(self, colour, a, b, c):
        if self._open is not None:
            self._open.append((colour, (a, b, c)))
        else:
            self.parts.setdefault(colour, []).append((a, b, c))

    # Every piece is convex, so a face points outwards when its normal points away from the
    # piece's centre; the renderer may cull back faces, so the winding has to say so.
    def begin(self):
        self._open = []

    def end(self, centre=None):
        tris, self._open = self._open, None
        if centre is None:
            vs = [v for _, t in tris for v in t]
            centre = tuple(sum(v[i] for v in vs) / len(vs) for i in range(3))
        for colour, (a, b, c) in tris:
            mid = tuple((a[i] + b[i] + c[i]) / 3 for i in range(3))
            n = cross(sub(b, a), sub(c, a))
            if sum(n[i] * (mid[i] - centre[i]) for i in range(3)) < 0:
                b, c = c, b
            self.parts.setdefault(colour, []).append((a, b, c))

    def quad(self, colour, a, b, c, d):
        self.tri(colour, a, b, c)
        self.tri(colour, a, c, d)

    def prism(self, colour, cx, cz, y0, y1, r0, r1, sides, rot=0.0, caps=True, sx=1.0, sz=1.0):
        """A frustum of a regular polygon (a box for 4 sides and rot 45, a cone for r1 = 0)."""
        self.begin()
        ring = lambda y, r: [(cx + r * sx * math.cos(rot + 2 * math.pi * k / sides), y,
                              cz + r * sz * math.sin(rot + 2 * math.pi * k / sides)) for k in range(sides)]
        lo, hi = ring(y0, r0), ring(y1, r1)
        for k in range(sides):
            j = (k + 1) % sides
            if r1 > 0:
                self.quad(colour, lo[k], hi[k], hi[j], lo[j])
            else:
                self.tri(colour, lo[k], (cx, y1, cz), lo[j])
        if caps:
            for k in range(1, sides - 1):
                self.tri(colour, lo[0], lo[k], lo[k + 1])
                if r1 > 0:
                    self.tri(colour, hi[0], hi[k + 1], hi[k])
        self.end(((cx, (y0 + y1) / 2, cz)))

    def box(self, colour, cx, cy, cz, w, h, d):
        self.prism(colour, cx, cz, cy - h / 2, cy + h / 2, math.sqrt(2) / 2, math.sqrt(2) / 2, 4,
                   rot=math.pi / 4, sx=w, sz=d)

    def tilted_box(self, colour, a, b, t):
        """A square beam of thickness t from point a to point b."""
        self.begin()
        ax, ay, az = a
        d = [b[i] - a[i] for i in range(3)]
        ln = math.sqrt(sum(x * x for x in d))
        u = [x / ln for x in d]
        ref = (0, 0, 1) if abs(u[1]) > 0.9 and abs(u[2]) < 0.9 else (0, 1, 0)
        p = cross(u, ref)
        p = [x / math.sqrt(sum(y * y for y in p)) for x in p]
        q = cross(u, p)
        h = t / 2
        corners = [(-h, -h), (h, -h), (h, h), (-h, h)]
        ring = lambda o: [tuple(o[i] + s * p[i] + r * q[i] for i in range(3)) for s, r in corners]
        lo, hi = ring(a), ring(b)
        for k in range(4):
            j = (k + 1) % 4
            self.quad(colour, lo[k], lo[j], hi[j], hi[k])
        self.quad(colour, lo[3], lo[2], lo[1], lo[0])
        self.quad(colour, hi[0], hi[1], hi[2], hi[3])
        self.end(tuple((a[i] + b[i]) / 2 for i in range(3)))

    def sphere(self, colour, cx, cy, cz, r, seg=12, rings=8, sy=1.0, colours=None):
        self.begin()
        for i in range(rings):
            t0, t1 = math.pi * i / rings, math.pi * (i + 1) / rings
            for k in range(seg):
                p0, p1 = 2 * math.pi * k / seg, 2 * math.pi * (k + 1) / seg
                pt = lambda t, p: (cx + r * math.sin(t) * math.cos(p), cy + r * sy * math.cos(t),
                                   cz + r * math.sin(t) * math.sin(p))
                c = colours[k % len(colours)] if colours else colour
                a, b, cc, d = pt(t0, p0), pt(t0, p1), pt(t1, p1), pt(t1, p0)
                if i == 0:
                    self.tri(c, a, cc, d)
                elif i == rings - 1:
                    self.tri(c, a, b, d)
                else:
                    self.quad(c, a, b, cc, d)
        self.end((cx, cy, cz))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def normal(a, b, c):
    n = cross(sub(b, a), sub(c, a))
    ln = math.sqrt(sum(x * x for x in n)) or 1.0
    return tuple(x / ln for x in n)


# ---- the models -------------------------------------------------------------------------------

def eiffel():
    m, H = Model(), 8.0
    iron, dark = (0.55, 0.43, 0.30), (0.42, 0.32, 0.22)
    base, p1 = 1.9, 0.75
    for sx in (-1, 1):
        for sz in (-1, 1):
            m.tilted_box(iron, (sx * base, 0, sz * base), (sx * p1, 0.28 * H, sz * p1), 0.42)
            m.tilted_box(dark, (sx * base * 0.95, 0, sz * base * 0.95), (sx * base * 0.55, 0.12 * H, sz * 0), 0.16)
    m.box(dark, 0, 0.28 * H, 0, 2.1, 0.22, 2.1)
    m.prism(iron, 0, 0, 0.29 * H, 0.55 * H, 0.78, 0.42, 4, rot=math.pi / 4)
    m.box(dark, 0, 0.55 * H, 0, 1.1, 0.16, 1.1)
    m.prism(iron, 0, 0, 0.56 * H, 0.92 * H, 0.42, 0.12, 4, rot=math.pi / 4)
    m.box(dark, 0, 0.92 * H, 0, 0.36, 0.14, 0.36)
    m.prism(iron, 0, 0, 0.93 * H, H, 0.1, 0.0, 4, rot=math.pi / 4)
    return m


def empire_state():
    m, H = Model(), 12.0
    stone, glass, spire = (0.80, 0.77, 0.69), (0.55, 0.62, 0.70), (0.72, 0.72, 0.74)
    m.box(stone, 0, 0.05 * H, 0, 3.0, 0.1 * H, 2.2)
    m.box(stone, 0, 0.1 * H + 0.25 * H, 0, 2.4, 0.5 * H, 1.8)
    for x in (-0.9, 0, 0.9):
        m.box(glass, x, 0.35 * H, 0.905, 0.28, 0.46 * H, 0.02)
    m.box(stone, 0, 0.66 * H, 0, 1.8, 0.12 * H, 1.4)
    m.box(stone, 0, 0.76 * H, 0, 1.3, 0.08 * H, 1.0)
    m.box(stone, 0, 0.83 * H, 0, 0.8, 0.06 * H, 0.7)
    m.prism(spire, 0, 0, 0.86 * H, 0.93 * H, 0.32, 0.22, 8)
    m.prism(spire, 0, 0, 0.93 * H, H, 0.08, 0.0, 6)
    return m


def washington_monument():
    m, H = Model(), 10.0
    lower, upper, ground = (0.93, 0.91, 0.86), (0.86, 0.84, 0.78), (0.45, 0.62, 0.38)
    m.prism(ground, 0, 0, 0, 0.05, 2.6, 2.4, 16)
    m.prism(lower, 0, 0, 0.05, 0.3 * H, 0.62, 0.55, 4, rot=math.pi / 4)
    m.prism(upper, 0, 0, 0.3 * H, 0.9 * H, 0.55, 0.4, 4, rot=math.pi / 4)
    m.prism(upper, 0, 0, 0.9 * H, H, 0.4, 0.0, 4, rot=math.pi / 4)
    return m


def burj_khalifa():
    m, H = Model(), 14.0
    steel, glass = (0.70, 0.76, 0.82), (0.52, 0.62, 0.74)
    r, y = 1.6, 0.0
    steps = [0.18, 0.32, 0.44, 0.55, 0.64, 0.72, 0.79]
    for k, top in enumerate(steps):
        colour = steel if k % 2 == 0 else glass
        m.prism(colour, 0, 0, y, top * H, r, r * 0.94, 6, rot=k * 0.2)
        y, r = top * H, r * 0.82
    m.prism(steel, 0, 0, y, 0.88 * H, r, 0.12, 6)
    m.prism(steel, 0, 0, 0.88 * H, H, 0.1, 0.0, 6)
    return m


def berlin_tv_tower():
    m, H = Model(), 16.0
    concrete, ball, red, white = (0.78, 0.78, 0.76), (0.75, 0.80, 0.86), (0.85, 0.2, 0.2), (0.95, 0.95, 0.95)
    m.prism(concrete, 0, 0, 0, 0.6 * H, 0.55, 0.3, 12)
    m.sphere(ball, 0, 0.66 * H, 0, 1.25, seg=16, rings=10)
    m.prism(concrete, 0, 0, 0.7 * H, 0.82 * H, 0.22, 0.16, 10)
    for k in range(6):
        y0 = 0.82 * H + k * 0.03 * H
        m.prism(red if k % 2 == 0 else white, 0, 0, y0, y0 + 0.03 * H, 0.1, 0.09, 8)
    return m


def space_needle():
    m, H = Model(), 16.0
    white, gold, core = (0.94, 0.94, 0.92), (0.93, 0.62, 0.22), (0.80, 0.80, 0.78)
    for k in range(3):
        a = 2 * math.pi * k / 3
        b0 = (1.6 * math.cos(a), 0, 1.6 * math.sin(a))
        w = (0.35 * math.cos(a), 0.4 * H, 0.35 * math.sin(a))
        t = (0.75 * math.cos(a), 0.78 * H, 0.75 * math.sin(a))
        m.tilted_box(white, b0, w, 0.22)
        m.tilted_box(white, w, t, 0.22)
    m.prism(core, 0, 0, 0, 0.8 * H, 0.3, 0.3, 8)
    m.prism(white, 0, 0, 0.78 * H, 0.82 * H, 1.1, 1.8, 16)
    m.prism(gold, 0, 0, 0.82 * H, 0.86 * H, 1.8, 1.2, 16)
    m.prism(gold, 0, 0, 0.86 * H, 0.9 * H, 1.2, 0.3, 16)
    m.prism(white, 0, 0, 0.9 * H, H, 0.08, 0.0, 6)
    return m


def christ_redeemer():
    m, H = Model(), 6.0
    rock, stone = (0.45, 0.50, 0.40), (0.86, 0.84, 0.78)
    m.prism(rock, 0, 0, 0, 0.18 * H, 1.8, 1.1, 9)
    m.box(stone, 0, 0.24 * H, 0, 0.9, 0.12 * H, 0.9)
    m.prism(stone, 0, 0, 0.3 * H, 0.78 * H, 0.5, 0.34, 8)
    m.box(stone, 0, 0.74 * H, 0, 3.4, 0.24, 0.34)
    m.sphere(stone, 0, 0.86 * H, 0, 0.26, seg=10, rings=6)
    return m


def st_patricks():
    m, H = Model(), 8.0
    stone, roof, spire = (0.62, 0.60, 0.55), (0.30, 0.33, 0.38), (0.50, 0.50, 0.50)
    L, W, h = 5.0, 1.6, 1.6
    m.box(stone, 0, h / 2, 0, L, h, W)
    ridge = h + 0.9
    m.begin()
    m.quad(roof, (-L / 2, h, W / 2), (L / 2, h, W / 2), (L / 2, ridge, 0), (-L / 2, ridge, 0))
    m.quad(roof, (L / 2, h, -W / 2), (-L / 2, h, -W / 2), (-L / 2, ridge, 0), (L / 2, ridge, 0))
    m.tri(stone, (L / 2, h, W / 2), (L / 2, h, -W / 2), (L / 2, ridge, 0))
    m.tri(stone, (-L / 2, h, -W / 2), (-L / 2, h, W / 2), (-L / 2, ridge, 0))
    m.end((0, h, 0))
    m.box(stone, 0.6, h / 2, 0, 1.2, h, 3.6)
    m.begin()
    m.quad(roof, (0.0, h, -1.8), (0.0, h, 1.8), (0.6, ridge, 1.8), (0.6, ridge, -1.8))
    m.quad(roof, (1.2, h, 1.8), (1.2, h, -1.8), (0.6, ridge, -1.8), (0.6, ridge, 1.8))
    m.tri(stone, (0.0, h, 1.8), (1.2, h, 1.8), (0.6, ridge, 1.8))
    m.tri(stone, (1.2, h, -1.8), (0.0, h, -1.8), (0.6, ridge, -1.8))
    m.end((0.6, h, 0))
    m.box(stone, -L / 2 - 0.5, 0.3 * H, 0, 1.2, 0.6 * H, 1.2)
    m.prism(spire, -L / 2 - 0.5, 0, 0.6 * H, H, 0.6, 0.0, 8, rot=math.pi / 8)
    return m


def seoul_tower():
    m, H = Model(), 8.0
    hill, shaft, pod, mast = (0.40, 0.62, 0.36), (0.93, 0.93, 0.90), (0.55, 0.65, 0.78), (0.85, 0.30, 0.30)
    m.sphere(hill, 0, 0, 0, 2.2, seg=14, rings=8, sy=0.45)
    m.prism(shaft, 0, 0, 0.5, 0.62 * H, 0.34, 0.26, 10)
    m.prism(pod, 0, 0, 0.62 * H, 0.7 * H, 0.7, 0.8, 14)
    m.prism(shaft, 0, 0, 0.7 * H, 0.74 * H, 0.8, 0.5, 14)
    m.prism(mast, 0, 0, 0.74 * H, H, 0.1, 0.03, 6)
    return m


def macau_tower():
    m, H = Model(), 4.0
    concrete, pod, mast = (0.85, 0.85, 0.83), (0.60, 0.72, 0.82), (0.90, 0.90, 0.90)
    for k in range(3):
        a = 2 * math.pi * k / 3
        m.box(concrete, 0.22 * math.cos(a), 0.3 * H, 0.22 * math.sin(a), 0.22, 0.6 * H, 0.22)
    m.prism(concrete, 0, 0, 0, 0.68 * H, 0.18, 0.14, 10)
    m.prism(pod, 0, 0, 0.6 * H, 0.7 * H, 0.45, 0.55, 14)
    m.prism(concrete, 0, 0, 0.7 * H, 0.74 * H, 0.55, 0.35, 14)
    m.prism(mast, 0, 0, 0.74 * H, H, 0.07, 0.02, 6)
    return m


def long_march():
    m, H = Model(), 8.0
    white, red, dark, flame = (0.95, 0.95, 0.95), (0.85, 0.15, 0.15), (0.3, 0.3, 0.32), (1.0, 0.65, 0.15)
    m.prism(white, 0, 0, 0.3, 0.72 * H, 0.5, 0.5, 14)
    m.prism(red, 0, 0, 0.45 * H, 0.48 * H, 0.51, 0.51, 14)
    m.prism(white, 0, 0, 0.72 * H, 0.86 * H, 0.58, 0.58, 14)
    m.prism(white, 0, 0, 0.86 * H, H, 0.58, 0.0, 14)
    for k in range(4):
        a = math.pi / 4 + k * math.pi / 2
        x, z = 0.78 * math.cos(a), 0.78 * math.sin(a)
        m.prism(white, x, z, 0.3, 0.42 * H, 0.26, 0.26, 10)
        m.prism(white, x, z, 0.42 * H, 0.5 * H, 0.26, 0.0, 10)
        m.prism(dark, x, z, 0.0, 0.3, 0.16, 0.24, 8)
    m.prism(dark, 0, 0, 0.0, 0.3, 0.3, 0.45, 10)
    m.prism(flame, 0, 0, 0.0, -0.9, 0.35, 0.0, 10, caps=False)
    return m


def hot_air_balloon():
    m = Model()
    stripes = [(0.95, 0.35, 0.30), (1.0, 0.80, 0.25), (0.30, 0.65, 0.90), (0.45, 0.80, 0.45)]
    m.sphere(None, 0, 5.0, 0, 2.4, seg=16, rings=10, sy=1.15, colours=stripes)
    m.prism((0.95, 0.35, 0.30), 0, 0, 2.1, 2.5, 0.45, 1.2, 16, caps=False)
    wicker, rope = (0.62, 0.45, 0.25), (0.35, 0.3, 0.25)
    m.box(wicker, 0, 0.45, 0, 0.9, 0.9, 0.9)
    for sx in (-1, 1):
        for sz in (-1, 1):
            m.tilted_box(rope, (sx * 0.4, 0.9, sz * 0.4), (sx * 0.45, 2.1, sz * 0.45), 0.04)
    return m


MODELS = {
    'FG_AFETT': eiffel, 'MG_DGDS': empire_state, 'MG_HSDJNB': washington_monument, 'DB_HLFT': burj_khalifa,
    'DG_BLDST': berlin_tv_tower, 'MG_TKZT': space_needle, 'BX_LYRNLJDX': christ_redeemer,
    'AEL_SPTLKDJT': st_patricks, 'HG_SET': seoul_tower, 'AM_LYT': macau_tower,
    'CZHJ': long_march, 'RQQ': hot_air_balloon,
}


# ---- glTF 2.0 binary --------------------------------------------------------------------------

def glb(name, model):
    bin_parts = []
    offset = 0
    views, accessors, primitives, materials = [], [], [], []

    def add_view(data, target):
        nonlocal offset
        pad = (-len(data)) % 4
        views.append({'buffer': 0, 'byteOffset': offset, 'byteLength': len(data), 'target': target})
        bin_parts.append(data + b'\0' * pad)
        offset += len(data) + pad
        return len(views) - 1

    for colour, tris in sorted(model.parts.items()):
        pos, nor = [], []
        for a, b, c in tris:
            n = normal(a, b, c)
            for v in (a, b, c):
                pos.append(v)
                nor.append(n)
        count = len(pos)
        pv = add_view(b''.join(struct.pack('<3f', *v) for v in pos), 34962)
        nv = add_view(b''.join(struct.pack('<3f', *v) for v in nor), 34962)
        index_fmt, ctype = ('<H', 5123) if count < 65536 else ('<I', 5125)
        iv = add_view(b''.join(struct.pack(index_fmt, i) for i in range(count)), 34963)
        mins = [min(v[i] for v in pos) for i in range(3)]
        maxs = [max(v[i] for v in pos) for i in range(3)]
        accessors.append({'bufferView': pv, 'componentType': 5126, 'count': count, 'type': 'VEC3',
                          'min': [round(x, 6) for x in mins], 'max': [round(x, 6) for x in maxs]})
        accessors.append({'bufferView': nv, 'componentType': 5126, 'count': count, 'type': 'VEC3'})
        accessors.append({'bufferView': iv, 'componentType': ctype, 'count': count, 'type': 'SCALAR'})
        materials.append({'name': 'm%02X%02X%02X' % tuple(int(c * 255) for c in colour),
                          'pbrMetallicRoughness': {'baseColorFactor': [round(c, 4) for c in colour] + [1.0],
                                                   'metallicFactor': 0.0, 'roughnessFactor': 0.85},
                          'doubleSided': True})
        k = len(accessors)
        primitives.append({'attributes': {'POSITION': k - 3, 'NORMAL': k - 2}, 'indices': k - 1,
                           'material': len(materials) - 1, 'mode': 4})
    binary = b''.join(bin_parts)
    doc = {
        'asset': {'version': '2.0', 'generator': 'globe content tools make_models.py'},
        'scene': 0,
        'scenes': [{'nodes': [0]}],
        'nodes': [{'name': name, 'mesh': 0}],
        'meshes': [{'name': name, 'primitives': primitives}],
        'materials': materials,
        'accessors': accessors,
        'bufferViews': views,
        'buffers': [{'byteLength': len(binary)}],
    }
    js = json.dumps(doc, separators=(',', ':')).encode('utf-8')
    js += b' ' * ((-len(js)) % 4)
    total = 12 + 8 + len(js) + 8 + len(binary)
    return (struct.pack('<4sII', b'glTF', 2, total) + struct.pack('<I4s', len(js), b'JSON') + js
            + struct.pack('<I4s', len(binary), b'BIN\0') + binary)


# ---- preview picture --------------------------------------------------------------------------

def render(model, size=256, ss=2):
    """Orthographic three-quarter view, flat Lambert shading, supersampled; RGBA rows."""
    W = size * ss
    yaw, pitch = math.radians(35), math.radians(-18)
    cy_, sy_, cp, sp = math.cos(yaw), math.sin(yaw), math.cos(pitch), math.sin(pitch)

    def view(v):
        x, y, z = v
        x, z = x * cy_ - z * sy_, x * sy_ + z * cy_
        y, z = y * cp - z * sp, y * sp + z * cp
        return x, y, z

    tris = [(colour, [view(v) for v in t]) for colour, ts in model.parts.items() for t in ts]
    xs = [v[0] for _, t in tris for v in t]
    ys = [v[1] for _, t in tris for v in t]
    cx, cyy = (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2
    scale = 0.86 * W / max(max(xs) - min(xs), max(ys) - min(ys))
    light = (-0.4, 0.8, -0.45)
    ln = math.sqrt(sum(c * c for c in light))
    light = tuple(c / ln for c in light)
    zbuf = [float('inf')] * (W * W)
    col = [None] * (W * W)
    for colour, t in tris:
        n = normal(*t)
        if n[2] > 0:  # the camera looks along +z: faces pointing towards +z are turned away
            n = tuple(-c for c in n)
        shade = 0.4 + 0.6 * max(0.0, n[0] * light[0] + n[1] * light[1] + n[2] * light[2])
        rgb = tuple(min(255, int(c * 255 * shade)) for c in colour)
        p = [((v[0] - cx) * scale + W / 2, W / 2 - (v[1] - cyy) * scale, v[2]) for v in t]
        x0, x1 = max(0, int(min(q[0] for q in p))), min(W - 1, int(max(q[0] for q in p)) + 1)
        y0, y1 = max(0, int(min(q[1] for q in p))), min(W - 1, int(max(q[1] for q in p)) + 1)
        (ax, ay, az), (bx, by, bz), (qx, qy, qz) = p
        den = (by - qy) * (ax - qx) + (qx - bx) * (ay - qy)
        if abs(den) < 1e-12:
            continue
        for py in range(y0, y1 + 1):
            fy = py + 0.5
            for px in range(x0, x1 + 1):
                fx = px + 0.5
                w0 = ((by - qy) * (fx - qx) + (qx - bx) * (fy - qy)) / den
                w1 = ((qy - ay) * (fx - qx) + (ax - qx) * (fy - qy)) / den
                w2 = 1 - w0 - w1
                if w0 < 0 or w1 < 0 or w2 < 0:
                    continue
                z = w0 * az + w1 * bz + w2 * qz
                i = py * W + px
                if z < zbuf[i]:
                    zbuf[i] = z
                    col[i] = rgb
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            r = g = b = a = 0
            for dy in range(ss):
                for dx in range(ss):
                    c = col[(y * ss + dy) * W + x * ss + dx]
                    if c:
                        r += c[0]; g += c[1]; b += c[2]; a += 255
            n = ss * ss
            cov = a // n
            if cov:
                k = a // 255
                row += bytes((r // k, g // k, b // k, cov))
            else:
                row += b'\0\0\0\0'
        rows.append(bytes(row))
    return rows


def png(rows, size):
    raw = b''.join(b'\0' + r for r in rows)
    chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def write_if_changed(path, data):
    if os.path.exists(path) and open(path, 'rb').read() == data:
        return False
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
    return True


def main():
    only = set(sys.argv[1:])
    for key, make in MODELS.items():
        if only and key not in only:
            continue
        model = make()
        data = glb(key, model)
        fresh = write_if_changed(os.path.join(OUT, key + '.glb'), data)
        pic = os.path.join(PIC, key + '.png')
        if fresh or not os.path.exists(pic):
            write_if_changed(pic, png(render(model), 256))
        ntri = sum(len(t) for t in model.parts.values())
        print(f'make_models: {key}.glb {ntri} triangles, {len(data)} bytes{" (made)" if fresh else ""}')


if __name__ == '__main__':
    sys.exit(main())
