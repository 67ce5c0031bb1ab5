"""Brings the content's glTF binaries into glTF's own frame.

The content tools write shapes and models with the numbers of the engine's left-handed frame
(Y up, longitude 0 on +X, +90 on +Z) and their triangles wound for it. The engine's glTF loader
treats every file as right-handed glTF: it mirrors Z and reverses each triangle. Written as they
are, a country would land mirrored through the X-Y plane (China at longitude -116), so the
packaged copy negates Z of every position, normal and node translation and swaps two corners
of every triangle; the loader's own mirror then gives back the authored numbers exactly.
Node extras (a shape's "anchor") are left in the engine frame: they are read by people and
scene tools, not by the loader.
"""
import json
import struct

FLOAT = 5126
UBYTE, USHORT, UINT = 5121, 5123, 5125
INDEX_FORMAT = {UBYTE: "B", USHORT: "H", UINT: "I"}


def read_glb(data):
    magic, version, length = struct.unpack_from("<III", data, 0)
    if magic != 0x46546C67 or version != 2 or length != len(data):
        raise ValueError("not a glTF 2.0 binary")
    offset, doc, binary = 12, None, b""
    while offset < length:
        size, kind = struct.unpack_from("<II", data, offset)
        chunk = data[offset + 8: offset + 8 + size]
        if kind == 0x4E4F534A:
            doc = json.loads(chunk.decode("utf-8"))
        elif kind == 0x004E4942:
            binary = bytes(chunk)
        offset += 8 + size
    if doc is None:
        raise ValueError("a glTF binary without its JSON chunk")
    return doc, bytearray(binary)


def write_glb(doc, binary):
    text = json.dumps(doc, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    text += b" " * (-len(text) % 4)
    binary = bytes(binary) + b"\0" * (-len(binary) % 4)
    chunks = struct.pack("<II", len(text), 0x4E4F534A) + text
    if binary:
        chunks += struct.pack("<II", len(binary), 0x004E4942) + binary
    return struct.pack("<III", 0x46546C67, 2, 12 + len(chunks)) + chunks


def _span(doc, accessor):
    view = doc["bufferViews"][accessor["bufferView"]]
    start = view.get("byteOffset", 0) + accessor.get("byteOffset", 0)
    return view, start


def _mirror_vec3(doc, binary, index, done):
    if index in done:
        return
    done.add(index)
    acc = doc["accessors"][index]
    if acc.get("componentType") != FLOAT or acc.get("type") != "VEC3" or "sparse" in acc:
        raise ValueError("accessor %d: expected tightly read 32-bit float VEC3" % index)
    view, start = _span(doc, acc)
    stride = view.get("byteStride", 12)
    for i in range(acc["count"]):
        at = start + i * stride + 8
        (z,) = struct.unpack_from("<f", binary, at)
        struct.pack_into("<f", binary, at, -z)
    if "min" in acc and "max" in acc:
        acc["min"][2], acc["max"][2] = -acc["max"][2], -acc["min"][2]


def _reverse_triangles(doc, binary, index, done):
    if index in done:
        return
    done.add(index)
    acc = doc["accessors"][index]
    fmt = INDEX_FORMAT.get(acc.get("componentType"))
    if fmt is None or acc["count"] % 3:
        raise ValueError("accessor %d: not a triangle index list" % index)
    _, start = _span(doc, acc)
    size = struct.calcsize(fmt)
    for t in range(acc["count"] // 3):
        b_at = start + (3 * t + 1) * size
        c_at = b_at + size
        (b,) = struct.unpack_from("<" + fmt, binary, b_at)
        (c,) = struct.unpack_from("<" + fmt, binary, c_at)
        struct.pack_into("<" + fmt, binary, b_at, c)
        struct.pack_into("<" + fmt, binary, c_at, b)


def to_gltf_frame(data):
    """The glTF binary `data` (engine-frame numbers) with its numbers in glTF's frame."""
    doc, binary = read_glb(data)
    vec_done, idx_done = set(), set()
    for mesh in doc.get("meshes", []):
        for prim in mesh.get("primitives", []):
            if prim.get("mode", 4) != 4:
                raise ValueError("only triangle lists are converted")
            if "indices" not in prim:
                raise ValueError("a primitive without indices")
            for attr in ("POSITION", "NORMAL"):
                if attr in prim["attributes"]:
                    _mirror_vec3(doc, binary, prim["attributes"][attr], vec_done)
            _reverse_triangles(doc, binary, prim["indices"], idx_done)
    for node in doc.get("nodes", []):
        if "matrix" in node or "rotation" in node:
            raise ValueError("node %r: rotations and matrices are not converted" % node.get("name"))
        if "translation" in node:
            node["translation"][2] = -node["translation"][2]
    return write_glb(doc, binary)
