"""The content pipeline: content/ and the Debian picture packages -> data/.

    build_data.py --pack PATH/TO/globe-pack [--work DIR]

Everything is built into the work folder first and then copied into data/ file by file, only
where the bytes changed, so a failed run leaves data/ as it was and a second run touches nothing.
The outputs:

  data/catalog/            catalog.json, catalog.hash and the local bundles (globe-pack)
  data/catalog/remote/     the remote side of catalog_remote.json (its catalog file and hash; the
                           bundle is the packaged one): the server's first --catalog folder
  data/catalog/catalog_remote.json   the same catalog with the globe textures' bundle remote
  data/textures/           skybox.jpg, moon.jpg (other files there are left alone)
  data/tiles/earth/        the near-zoom tiles of the globe surface and their tiles.json (tiles.py)
  data/atlases/            saUI and saGlobe (.json, .png), for "@sprite:..." references in scene files
  data/outlines/           <key>.glb, one country shape per key, in glTF's frame
  data/streaming/          the category browser's local files
"""
import argparse
import filecmp
import json
import os
import shutil
import subprocess
import sys

import route_check
import routes

# The picture libraries (Debian's PIL and numpy) are needed by everything but --routes-only.
try:
    import atlas
    import glb
    import images
    import tiles
    PICTURES_MISSING = None
except ImportError as e:
    PICTURES_MISSING = e

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
CONTENT = os.path.join(REPO, "content")
DATA = os.path.join(REPO, "data")
PICTURES = os.path.join(CONTENT, "pictures")

# Atlas key -> picture folder under content/pictures, and how far its pictures may shrink to
# share a smaller page. Sprites are named by file name without ".png". saCommon's 104 pictures
# of 256 pixels do not fit one 2048 page at full size: they shrink to the largest size that
# fits (184 pixels), with pixels per unit shrunk alike so that world sizes stay.
FOLDER_ATLASES = [
    ("saCountry", "country", 0.85),
    ("saCommon", "common", 0.7),
    ("saEarthCommon", "earth", 0.95),
    ("saLine", "line", 0.95),
    ("sa3D", "sa3D", 0.95),
    ("saUI", "ui", 0.95),
]

# The globe scene's own pictures, drawn from Twemoji (the npm package the content tools pin in
# tools/content): sprite name -> emoji code point. A packaged atlas, named in scene files as
# "@sprite:saGlobe/<name>": the trees of "Trees" and the my-location marker.
TWEMOJI = os.path.join(REPO, "tools", "content", "node_modules", "@twemoji", "svg")
SCENE_PICTURES = [
    ("树松2", "1f332"),   # evergreen tree
    ("树1", "1f333"),     # deciduous tree
    ("椰子树", "1f334"),  # palm tree
    ("仙人掌", "1f335"),  # cactus
    ("定位点", "1f4cd"),  # round pushpin: the device's location on the globe
]
SCENE_PICTURE_SIZE = 128

GLOBE_TEXTURES = [  # key, file made by images.globe_textures
    ("20231025-114027", "day.jpg"),
    ("Earth_Map01(3)", "second.jpg"),
    ("Earth_Map03", "mask.jpg"),
    ("EarthNight", "night.jpg"),
]
REMOTE_BUNDLE = "earth"  # the bundle the remote variant fetches: step 1 of the loading screen


def log(text):
    print("build_data: " + text, flush=True)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "w" if isinstance(data, str) else "wb"
    kwargs = {"encoding": "utf-8", "newline": "\n"} if isinstance(data, str) else {}
    with open(path, mode, **kwargs) as f:
        f.write(data)


def pngs(folder):
    """[(base name, path)] of the folder's PNG files in code-point order."""
    return [(f[:-4], os.path.join(folder, f)) for f in sorted(os.listdir(folder)) if f.endswith(".png")]


def frame_pictures(folder):
    """Frames "1.png" ... "N.png" in number order; anything else in the folder is an error."""
    frames = pngs(folder)
    names = sorted((n for n, _ in frames), key=lambda n: int(n) if n.isdigit() else -1)
    if names != [str(i) for i in range(1, len(names) + 1)]:
        raise SystemExit("build_data: %s: frames must be 1.png ... N.png, found %s" % (folder, names))
    out = [(n, os.path.join(folder, n + ".png")) for n in names]
    for n, path in out:
        if picture_share(path) < 0.03:
            raise SystemExit("build_data: %s: frame %s is an empty badge (no picture on its disc)" % (folder, n))
    return out


def picture_share(path):
    """The share of a marker badge's inner disc that is not the disc's own colour (read just
    inside the white ring): the picture on it. A frame without one makes the marker blink empty."""
    from PIL import Image
    img = Image.open(path).convert("RGBA")
    w, h = img.size
    px = img.load()
    cx, cy, unit = w / 2.0, h / 2.0, w / 128.0
    import math
    rim = [px[int(cx + math.cos(a) * 52 * unit), int(cy + math.sin(a) * 52 * unit)]
           for a in (i / 64.0 * 2 * math.pi for i in range(64))]
    disc = [sorted(c[k] for c in rim)[len(rim) // 2] for k in range(3)]
    inside = picture = 0
    for y in range(h):
        for x in range(w):
            if math.hypot(x + 0.5 - cx, y + 0.5 - cy) > 46 * unit:
                continue
            inside += 1
            if max(abs(px[x, y][k] - disc[k]) for k in range(3)) > 40:
                picture += 1
    return picture / inside if inside else 0.0


def build_atlases(work, pngquant):
    out = os.path.join(work, "atlases")
    shutil.rmtree(out, ignore_errors=True)
    summary = []
    for key, folder, min_scale in FOLDER_ATLASES:
        summary.append(atlas.write_atlas(out, key, atlas.load_pictures(pngs(os.path.join(PICTURES, folder))),
                                         min_scale=min_scale, pngquant=pngquant))
    pages, frame_keys = build_frames(work, pngquant)
    return summary + pages, frame_keys


# A marker on the globe shows its frames at a few dozen pixels: they are packed at 62 of their
# 128 pixels (the half of the 125 they had on pages of their own, which the view uploaded at half
# size), on pages of 1024 x 1024. The view draws the same and decodes a quarter of the pixels.
FRAME_SCALE = 125 / 256
FRAME_PAGE = 1024


def marker_longitudes():
    """Animated marker picture (base name) -> the westernmost longitude the documents place it at."""
    out = {}
    for doc in ("knowledge.json", "scenic.json"):
        with open(os.path.join(CONTENT, "documents", doc), encoding="utf-8") as f:
            root = json.load(f)
        for category in root.get("content") or []:
            for item in category.get("allData") or []:
                name = os.path.splitext(os.path.basename(item.get("earthShowImg") or ""))[0]
                try:
                    lng = float(item.get("lng"))
                except (TypeError, ValueError):
                    continue
                if item.get("isDynamicDiagram") and name:
                    out[name] = min(lng, out.get(name, lng))
    return out


def build_frames(work, pngquant):
    """Every animated marker's frames on a few shared pages ("framesN.png"), one atlas JSON per
    marker naming its page: markers then draw in a few batches instead of one texture each.
    Markers are placed west to east, so that a page holds the markers of one part of the globe
    and is decoded when the first of them is drawn."""
    out = os.path.join(work, "frames")
    shutil.rmtree(out, ignore_errors=True)
    frames_root = os.path.join(PICTURES, "frames")
    lng = marker_longitudes()
    markers = sorted(os.listdir(frames_root), key=lambda m: (lng.get(m, 1000.0), m))
    groups = [("sa" + m, atlas.load_pictures(frame_pictures(os.path.join(frames_root, m)))) for m in markers]
    pages, placed = atlas.write_shared_atlases(out, "frames", groups, FRAME_SCALE, pngquant=pngquant,
                                               page_side=FRAME_PAGE)
    return pages, sorted(key for key, _ in placed)


def build_scene_atlas(work, out, pngquant):
    folder = os.path.join(work, "scene")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    entries = []
    for name, code in SCENE_PICTURES:
        png = os.path.join(folder, code + ".png")
        subprocess.run(["rsvg-convert", "-w", str(SCENE_PICTURE_SIZE), "-h", str(SCENE_PICTURE_SIZE),
                        os.path.join(TWEMOJI, code + ".svg"), "-o", png], check=True)
        entries.append((name, png))
    # Trees stand on the ground and the pin points at its place: both pivot at the bottom.
    return atlas.write_atlas(out, "saGlobe", atlas.load_pictures(entries), pngquant=pngquant,
                             pivots={name: (0.5, 0.0) for name, _ in SCENE_PICTURES})


def build_routes(work):
    # A route whose lines would cut through the globe or sail overland is not packed.
    faults = route_check.check(os.path.join(CONTENT, "routes"), os.path.join(CONTENT, "outlines"))
    if faults:
        raise SystemExit("build_data: " + "\nbuild_data: ".join(faults))
    out = os.path.join(work, "routes")
    shutil.rmtree(out, ignore_errors=True)
    ids = []
    folder = os.path.join(CONTENT, "routes")
    for f in sorted(os.listdir(folder)):
        if not (f.startswith("line") and f.endswith(".json") and f[4:-5].isdigit()):
            continue
        with open(os.path.join(folder, f), encoding="utf-8") as fh:
            route = json.load(fh)
        rid = int(f[4:-5])
        write(os.path.join(out, "line%d.json" % rid), routes.template(route))
        ids.append(rid)
    return sorted(ids)


def build_models(work):
    out = os.path.join(work, "models")
    shutil.rmtree(out, ignore_errors=True)
    keys = []
    folder = os.path.join(CONTENT, "models")
    for f in sorted(os.listdir(folder)):
        if f.endswith(".glb"):
            with open(os.path.join(folder, f), "rb") as fh:
                write(os.path.join(out, f), glb.to_gltf_frame(fh.read()))
            keys.append(f[:-4])
    return keys


def build_outlines(out):
    folder = os.path.join(CONTENT, "outlines")
    for f in sorted(os.listdir(folder)):
        if f.endswith(".glb"):
            with open(os.path.join(folder, f), "rb") as fh:
                write(os.path.join(out, f), glb.to_gltf_frame(fh.read()))


def config_lines():
    """The hand-written part of the listing (content/config/catalog.listing), its paths made
    absolute so that the generated listing can live in the work folder."""
    listing = os.path.join(CONTENT, "config", "catalog.listing")
    base = os.path.dirname(listing)
    lines = []
    with open(listing, encoding="utf-8") as f:
        for raw in f:
            line = raw.split("#", 1)[0].split()
            if not line:
                continue
            if line[0] != "bundle" and len(line) == 3:
                line[2] = os.path.normpath(os.path.join(base, line[2]))
            lines.append(" ".join(line))
    return lines


def route_lines(work, route_ids, bundle=lambda name: "bundle " + name):
    lines = [bundle("routes")]
    for rid in route_ids:
        lines.append("template line%d %s" % (rid, os.path.join(work, "routes", "line%d.json" % rid)))
        for kind in ("lineEarth", "lineOverlay"):
            lines.append("texture %s%d %s" % (kind, rid, os.path.join(CONTENT, "routes", "%s%d.png" % (kind, rid))))
    return lines


def merge_bundle(catalog, part, name):
    """`catalog` with bundle `name` and its keys taken from `part` (a catalog of that bundle
    alone), everything else as it was and in its order: what a full run writes when only that
    bundle's sources changed."""
    catalog["bundles"][name] = part["bundles"][name]
    keys = {}
    placed = False
    for key, entry in catalog["keys"].items():
        if entry["bundle"] == name:
            if not placed:
                keys.update(part["keys"])
                placed = True
            continue
        keys[key] = entry
    if not placed:
        keys.update(part["keys"])
    catalog["keys"] = keys
    return catalog


def routes_only(globe_pack, work):
    """Rebuilds data/catalog/routes.bundle from content/routes and updates the three catalog
    files (and their hashes) in place; needs none of the picture packages."""
    route_ids = build_routes(work)
    changed = repack_one(globe_pack, work, "routes", route_lines(work, route_ids))
    log("%d routes, %d files changed in data/catalog" % (len(route_ids), changed))


def frames_only(globe_pack, work, pngquant):
    """Rebuilds data/catalog/frames.bundle (the markers' frame pages) from content/pictures/frames
    and updates the catalog files in place; needs PIL and pngquant, not the globe's pictures."""
    pages, frame_keys = build_frames(work, pngquant)
    lines = ["bundle frames"] + ["spriteatlas %s %s" % (k, os.path.join(work, "frames", k + ".json"))
                                 for k in frame_keys]
    changed = repack_one(globe_pack, work, "frames", lines)
    log("%d frame atlases on %d shared pages (%s), %d files changed in data/catalog" % (
        len(frame_keys), len(pages), ", ".join("%dx%d" % f["page"] for f in pages), changed))


def repack_one(globe_pack, work, name, lines):
    """Packs bundle `name` from its listing lines into data/catalog and merges its entry into the
    three catalog files (and their hashes): what a full run writes when only its sources changed."""
    import hashlib
    listing_path = os.path.join(work, name + ".listing")
    write(listing_path, "\n".join(lines) + "\n")
    out = os.path.join(work, name + "-out")
    pack(globe_pack, listing_path, out, out)
    with open(os.path.join(out, "catalog.json"), encoding="utf-8") as f:
        part = json.load(f)
    catalog_dir = os.path.join(DATA, "catalog")
    changed = sync_file(os.path.join(out, name + ".bundle"), os.path.join(catalog_dir, name + ".bundle"))
    for rel, hash_rel in (("catalog.json", "catalog.hash"), ("catalog_remote.json", None),
                          (os.path.join("remote", "catalog.json"), os.path.join("remote", "catalog.hash"))):
        path = os.path.join(catalog_dir, rel)
        with open(path, encoding="utf-8") as f:
            merged = merge_bundle(json.load(f), part, name)
        text = json.dumps(merged, indent=2, ensure_ascii=False) + "\n"
        changed += write_if_changed(path, text)
        if hash_rel:
            changed += write_if_changed(os.path.join(catalog_dir, hash_rel),
                                        hashlib.sha256(text.encode("utf-8")).hexdigest() + "\n")
    return changed


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8", newline="") as f:
            if f.read() == text:
                return 0
    write(path, text)
    return 1


def sync_file(src, dst):
    if os.path.exists(dst) and filecmp.cmp(src, dst, shallow=False):
        return 0
    shutil.copyfile(src, dst)
    return 1


def listing(work, frame_keys, route_ids, model_keys, country_keys, remote_bundle=None):
    def bundle(name):
        return "bundle " + name + (" remote" if name == remote_bundle else "")

    a = os.path.join(work, "atlases")
    lines = config_lines()
    lines.append(bundle("earth"))
    lines += ["texture %s %s" % (k, os.path.join(work, "earth", f)) for k, f in GLOBE_TEXTURES]
    lines.append(bundle("atlases"))
    lines += ["spriteatlas %s %s" % (k, os.path.join(a, k + ".json")) for k, _, _ in FOLDER_ATLASES]
    lines.append(bundle("frames"))
    lines += ["spriteatlas %s %s" % (k, os.path.join(work, "frames", k + ".json")) for k in frame_keys]
    lines += route_lines(work, route_ids, bundle)
    lines.append(bundle("countries"))
    lines += ["texture %s %s" % (k, os.path.join(PICTURES, "countrytex", k + ".png")) for k in country_keys]
    lines.append(bundle("models"))
    lines += ["model %s %s" % (k, os.path.join(work, "models", k + ".glb")) for k in model_keys]
    for line in lines:
        if len(line.split()) not in (2, 3) and not line.startswith("bundle"):
            raise SystemExit("build_data: a path with a space in the listing: " + line)
    return "# Generated by tools/pipeline/build_data.py; do not edit.\n" + "\n".join(lines) + "\n"


def pack(globe_pack, listing_path, out, remote_out):
    shutil.rmtree(out, ignore_errors=True)
    shutil.rmtree(remote_out, ignore_errors=True)
    subprocess.run([globe_pack, listing_path, "--out", out, "--remote-out", remote_out], check=True)


def sync(src, dst, mirror):
    """Copies every file of src into dst where the bytes differ. With `mirror`, files in dst
    that src does not have are removed (dst then equals src)."""
    changed = 0
    wanted = set()
    for root, _, files in os.walk(src):
        for f in files:
            rel = os.path.relpath(os.path.join(root, f), src)
            wanted.add(rel)
            target = os.path.join(dst, rel)
            if os.path.exists(target) and filecmp.cmp(os.path.join(root, f), target, shallow=False):
                continue
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(os.path.join(root, f), target)
            changed += 1
    if mirror and os.path.isdir(dst):
        for root, dirs, files in os.walk(dst, topdown=False):
            for f in files:
                rel = os.path.relpath(os.path.join(root, f), dst)
                if rel not in wanted:
                    os.remove(os.path.join(root, f))
                    changed += 1
            for d in dirs:
                p = os.path.join(root, d)
                if not os.listdir(p):
                    os.rmdir(p)
    return changed


def size_of(path):
    total = 0
    for root, _, files in os.walk(path):
        total += sum(os.path.getsize(os.path.join(root, f)) for f in files)
    return total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pack", required=True, help="the globe-pack program")
    parser.add_argument("--work", default=os.path.join(REPO, "build", "pipeline"))
    parser.add_argument("--pngquant", default="pngquant")
    parser.add_argument("--routes-only", action="store_true",
                        help="rebuild only the routes bundle and its catalog entries")
    parser.add_argument("--frames-only", action="store_true",
                        help="rebuild only the markers' frames bundle and its catalog entries")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    if args.routes_only:
        routes_only(args.pack, work)
        return
    if PICTURES_MISSING:
        raise SystemExit("build_data: %s (install python3-pil python3-numpy)" % PICTURES_MISSING)
    if args.frames_only:
        frames_only(args.pack, work, args.pngquant)
        return
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)

    log("globe textures")
    for name, data in images.globe_textures().items():
        write(os.path.join(work, "earth", name), data)
    for name, data in images.sky_and_moon().items():
        write(os.path.join(out, "textures", name), data)
    log("near-zoom tiles")
    tiles.build(os.path.join(out, "tiles", "earth"), log)

    log("sprite atlases")
    summary, frame_keys = build_atlases(work, args.pngquant)
    # Scene files name UI sprites as "@sprite:saUI/..." before any catalog load; such references
    # fall back to the packaged atlases folder.
    os.makedirs(os.path.join(out, "atlases"), exist_ok=True)
    for f in ("saUI.json", "saUI.png"):
        shutil.copyfile(os.path.join(work, "atlases", f), os.path.join(out, "atlases", f))
    summary.insert(len(FOLDER_ATLASES), build_scene_atlas(work, os.path.join(out, "atlases"), args.pngquant))

    log("routes, models, country shapes")
    route_ids = build_routes(work)
    model_keys = build_models(work)
    build_outlines(os.path.join(out, "outlines"))
    country_keys = [n for n, _ in pngs(os.path.join(PICTURES, "countrytex"))]

    for f in sorted(os.listdir(os.path.join(CONTENT, "streaming"))):
        if f.endswith(".json"):
            os.makedirs(os.path.join(out, "streaming"), exist_ok=True)
            shutil.copyfile(os.path.join(CONTENT, "streaming", f), os.path.join(out, "streaming", f))

    log("catalog")
    main_listing = os.path.join(work, "catalog.listing")
    write(main_listing, listing(work, frame_keys, route_ids, model_keys, country_keys))
    catalog = os.path.join(out, "catalog")
    pack(args.pack, main_listing, catalog, catalog)
    # The remote variant: the same bundles, with the globe textures fetched from the remote
    # address. Its local bundles are the ones just packed (same bytes), so only its catalog file
    # joins them; the remote folder is what a server hands out.
    remote_listing = os.path.join(work, "catalog_remote.listing")
    write(remote_listing, listing(work, frame_keys, route_ids, model_keys, country_keys, REMOTE_BUNDLE))
    variant = os.path.join(work, "variant")
    pack(args.pack, remote_listing, variant, os.path.join(catalog, "remote"))
    for f in os.listdir(variant):
        if f.endswith(".bundle") and not filecmp.cmp(os.path.join(variant, f), os.path.join(catalog, f), shallow=False):
            raise SystemExit("build_data: the remote variant's " + f + " differs from the packaged one")
    # The remote bundle is byte for byte the packaged one: the remote folder keeps only the
    # remote catalog's own files, and a server serves the bundle from the packaged folder
    # (globe-content-server --catalog data/catalog/remote --catalog data/catalog).
    remote = os.path.join(catalog, "remote")
    for f in os.listdir(remote):
        if f.endswith(".bundle"):
            if not filecmp.cmp(os.path.join(remote, f), os.path.join(catalog, f), shallow=False):
                raise SystemExit("build_data: the remote " + f + " differs from the packaged one")
            os.remove(os.path.join(remote, f))
    shutil.copyfile(os.path.join(variant, "catalog.json"), os.path.join(catalog, "catalog_remote.json"))

    changed = 0
    for folder, mirror in (("catalog", True), ("streaming", True), ("outlines", True), ("tiles", True),
                           ("textures", False), ("atlases", False)):
        changed += sync(os.path.join(out, folder), os.path.join(DATA, folder), mirror)
    # The category browser's bundle files live beside its category files and are made from the
    # catalog just written, so they follow it (the mirror above took them away).
    subprocess.run([sys.executable, os.path.join(REPO, "tools", "browser", "make_browser_bundles.py"),
                    "--pack", args.pack], check=True)

    frames = summary[len(FOLDER_ATLASES) + 1:]
    for s in summary[:len(FOLDER_ATLASES) + 1]:
        log("atlas %-14s %4dx%-4d %3d sprites, scale %.4f, %7d bytes" % (
            s["key"], s["page"][0], s["page"][1], s["sprites"], s["scale"], s["bytes"]))
    log("%d frame atlases on %d shared pages (%s), %d routes, %d models, %d country textures" % (
        sum(f["atlases"] for f in frames), len(frames), ", ".join("%dx%d" % f["page"] for f in frames),
        len(route_ids), len(model_keys), len(country_keys)))
    for folder in ("catalog", "textures", "tiles", "outlines", "streaming"):
        log("data/%-10s %8.2f MB" % (folder, size_of(os.path.join(DATA, folder)) / 1048576))
    log("%d files changed in data/" % changed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
