#!/usr/bin/env python3
"""Writes the render check fixtures into data/ (run from anywhere; the files are committed).

textures/render_check_globe.png  256x128 equirectangular picture: eight bands of longitude,
                                 each 45 degrees wide and centred on -180, -135, ..., 135, in
                                 distinct colours; the southern half at half brightness, so a
                                 picture drawn upside down or mirrored is easy to tell.
atlases/renderCheck.png/.json    a 64x32 atlas of two 32x32 squares, "red" and "blue".
models/render_check_quad.gltf    one glTF quad facing +Z (glTF's own frame) at z = 0.5, with an
                                 embedded 2x2 picture: red on top, blue below.
"""
import base64
import json
import os
import struct
import zlib

BANDS = [  # centre longitude -> colour
    (-180, (255, 0, 255)),
    (-135, (128, 0, 255)),
    (-90, (0, 0, 255)),
    (-45, (0, 255, 255)),
    (0, (255, 0, 0)),
    (45, (255, 255, 0)),
    (90, (0, 255, 0)),
    (135, (255, 128, 0)),
]


def png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):  # top row first
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def globe_pixel(x, y, width=256, height=128):
    lon = -180.0 + (x + 0.5) * 360.0 / width
    band = int(round((lon + 180.0) / 45.0)) % 8
    r, g, b = BANDS[band][1]
    if y >= height // 2:  # the southern hemisphere
        r, g, b = r // 2, g // 2, b // 2
    return (r, g, b, 255)


def atlas_pixel(x, y):
    return (230, 30, 30, 255) if x < 32 else (30, 60, 230, 255)


def gltf_quad(path):
    positions = [0, 0, 0.5, 1, 0, 0.5, 1, 1, 0.5, 0, 1, 0.5]
    normals = [0, 0, 1] * 4
    uvs = [0, 1, 1, 1, 1, 0, 0, 0]  # glTF counts v from the top of the picture
    indices = [0, 1, 2, 0, 2, 3]  # counter-clockwise seen from +Z
    blob = struct.pack("<12f", *positions) + struct.pack("<12f", *normals) + struct.pack("<8f", *uvs)
    blob += struct.pack("<6H", *indices)
    tmp = path + ".png"
    png(tmp, 2, 2, lambda x, y: (255, 0, 0, 255) if y == 0 else (0, 0, 255, 255))
    with open(tmp, "rb") as f:
        picture = base64.b64encode(f.read()).decode()
    os.remove(tmp)
    doc = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "Quad", "mesh": 0, "translation": [0, 0, 2]}],
        "meshes": [{"name": "QuadMesh", "primitives": [
            {"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2}, "indices": 3, "material": 0}]}],
        "materials": [{"name": "Picture", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
        "textures": [{"source": 0}],
        "images": [{"uri": "data:image/png;base64," + picture}],
        "buffers": [{"byteLength": len(blob), "uri": "data:application/octet-stream;base64," + base64.b64encode(blob).decode()}],
        "bufferViews": [
            {"buffer": 0, "byteOffset": 0, "byteLength": 48},
            {"buffer": 0, "byteOffset": 48, "byteLength": 48},
            {"buffer": 0, "byteOffset": 96, "byteLength": 32},
            {"buffer": 0, "byteOffset": 128, "byteLength": 12},
        ],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3", "min": [0, 0, 0.5], "max": [1, 1, 0.5]},
            {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC3"},
            {"bufferView": 2, "componentType": 5126, "count": 4, "type": "VEC2"},
            {"bufferView": 3, "componentType": 5123, "count": 6, "type": "SCALAR"},
        ],
    }
    with open(path, "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")


def main():
    data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")
    os.makedirs(os.path.join(data, "textures"), exist_ok=True)
    os.makedirs(os.path.join(data, "atlases"), exist_ok=True)
    png(os.path.join(data, "textures", "render_check_globe.png"), 256, 128, globe_pixel)
    png(os.path.join(data, "atlases", "renderCheck.png"), 64, 32, atlas_pixel)
    atlas = {
        "texture": "renderCheck.png",
        "pixelsPerUnit": 16,
        "sprites": [
            {"name": "red", "rect": [0, 0, 32, 32], "pivot": [0.5, 0.5]},
            {"name": "blue", "rect": [32, 0, 32, 32], "pivot": [0.5, 0.5]},
        ],
    }
    with open(os.path.join(data, "atlases", "renderCheck.json"), "w") as f:
        json.dump(atlas, f, indent=2)
        f.write("\n")
    os.makedirs(os.path.join(data, "models"), exist_ok=True)
    gltf_quad(os.path.join(data, "models", "render_check_quad.gltf"))


if __name__ == "__main__":
    main()
