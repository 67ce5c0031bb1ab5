#!/usr/bin/env python3
"""Writes the category browser's five bundle files into data/streaming/ (the folder of its local
files), opened by path at its start:

  models/earth.ab            the globe ("Earth", a template) and its four surface textures
  models/3dmodel.ab          the 3D models, by model key
  textures/earthshowimg.ab   atlas "earthShowImg_sa": the pictures standing on the globe
  textures/modelimgurl.ab    atlas "modelImgUrl_sa": the pictures of the 3D models
  textures/coverimg.ab       atlas "coverImg.sa": the cover of every place and country

The globe is the globe scene's own (data/scenes/src/make_earth_scene.py) without the parts the
browser's start adds itself (the marker registry and the country shapes). Textures and models
are taken from the packaged catalog's bundles, pictures from content/pictures. Needs the bundle
packer and Debian's python3-pil:

  /usr/bin/python3 tools/browser/make_browser_bundles.py --pack build/ci/tools/pack/globe-pack

It also copies the pictures the browser reads one by one (textures/coverImg/ for the parks'
gallery, textures/earthShowImg/ for the featured markers); --pictures-only does only that.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "pipeline"))
sys.path.insert(0, os.path.join(ROOT, "data", "scenes", "src"))
import atlas  # noqa: E402
import make_browser_scene as browser_scene  # noqa: E402

PICTURES = os.path.join(ROOT, "content", "pictures")
CATALOG = os.path.join(ROOT, "data", "catalog")
# key, bundle file, picture folders, smallest scale, pixels per unit. The browser's markers are
# scaled by 0.1 on the globe: a featured place's 128-pixel picture stands 4 units high (0.4 on
# the globe of radius 10) and a highlighted place's 256-pixel cover about 7, as wide as its
# tap box, so both read at a glance.
ATLASES = [
    ("earthShowImg_sa", "textures/earthshowimg.ab", ["earth"], 0.9, 32.0),
    ("modelImgUrl_sa", "textures/modelimgurl.ab", ["sa3D"], 0.95, 100.0),
    ("coverImg.sa", "textures/coverimg.ab", ["common", "country", "sa3D"], 0.5, 36.0),
]


def pictures(folders):
    entries = []
    for folder in folders:
        d = os.path.join(PICTURES, folder)
        entries += [(f[:-4], os.path.join(d, f)) for f in sorted(os.listdir(d)) if f.endswith(".png")]
    names = [n for n, _ in entries]
    if len(names) != len(set(names)):
        raise SystemExit("make_browser_bundles: two pictures share a name in %s" % folders)
    return entries


def extract(bundle, work):
    """The entries of a catalog bundle and its manifest's keys: key -> (type, file)."""
    with zipfile.ZipFile(os.path.join(CATALOG, bundle)) as z:
        z.extractall(os.path.join(work, bundle))
        manifest = json.loads(z.read("manifest.json"))
    return {k: (v["type"], os.path.join(work, bundle, v["entry"])) for k, v in manifest["assets"].items()}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pack", help="the globe-pack program")
    ap.add_argument("--pictures-only", action="store_true", help="copy the single pictures, build no bundle")
    args = ap.parse_args()
    single_pictures()
    if args.pictures_only:
        return
    if not args.pack:
        ap.error("--pack is needed to build the bundles")
    work = tempfile.mkdtemp(prefix="browser-bundles-")
    try:
        lines = ["bundle earth unlisted file=models/earth.ab"]
        earth = os.path.join(work, "Earth.json")
        with open(earth, "w", encoding="utf-8") as f:
            json.dump(browser_scene.earth_template(), f, ensure_ascii=False, indent=1)
        lines.append("template Earth " + earth)
        for key, (kind, path) in extract("earth.bundle", work).items():
            lines.append("%s %s %s" % (kind, key, path))
        lines.append("bundle threeD unlisted file=models/3dmodel.ab")
        for key, (kind, path) in sorted(extract("models.bundle", work).items()):
            lines.append("%s %s %s" % (kind, key, path))
        for key, file, folders, scale, ppu in ATLASES:
            atlas.write_atlas(work, key, atlas.load_pictures(pictures(folders)), min_scale=scale, pixels_per_unit=ppu)
            lines.append("bundle %s unlisted file=%s" % (os.path.basename(file)[:-3], file))
            lines.append("spriteatlas %s %s" % (key, os.path.join(work, key + ".json")))
        if any(len(l.split()) != (4 if l.startswith("bundle") else 3) for l in lines):
            raise SystemExit("make_browser_bundles: a path with a space: %s" % lines)
        listing = os.path.join(work, "browser.listing")
        with open(listing, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        out = os.path.join(work, "out")
        subprocess.run([args.pack, listing, "--out", out], check=True)
        for file in [a[1] for a in ATLASES] + ["models/earth.ab", "models/3dmodel.ab"]:
            # The data pipeline mirrors data/streaming from content/ first, which leaves no
            # folder for the bundles of their own.
            os.makedirs(os.path.dirname(os.path.join(ROOT, "data", "streaming", file)), exist_ok=True)
            shutil.copyfile(os.path.join(out, file), os.path.join(ROOT, "data", "streaming", file))
            print("make_browser_bundles: data/streaming/%s (%d bytes)" % (file, os.path.getsize(os.path.join(ROOT, "data", "streaming", file))))
    finally:
        shutil.rmtree(work, ignore_errors=True)


# Pictures the browser reads one by one through its queued loader rather than from an atlas:
# the parks' gallery takes the covers of its file, the featured markers can take their
# pictures one at a time. (category file, field, folder under textures/, picture folders)
SINGLE_PICTURES = [
    ("getExploreContentByCategoey_2.json", "coverImg", "coverImg", ["common"]),
    ("getExploreContentByCategoey_0.json", "earthShowImg", "earthShowImg", ["earth"]),
]


def single_pictures():
    for file, field, folder, sources in SINGLE_PICTURES:
        with open(os.path.join(ROOT, "data", "streaming", file), encoding="utf-8") as f:
            items = json.load(f)["content"]["EarthExplainList"]
        known = dict(pictures(sources))
        target = os.path.join(ROOT, "data", "streaming", "textures", folder)
        os.makedirs(target, exist_ok=True)
        for item in items:
            name = os.path.basename(item[field])
            stem = os.path.splitext(name)[0]
            if stem not in known:
                raise SystemExit("make_browser_bundles: no picture %s for %s" % (name, item["name"]))
            shutil.copyfile(known[stem], os.path.join(target, name))
        print("make_browser_bundles: data/streaming/textures/%s (%d pictures)" % (folder, len(items)))


if __name__ == "__main__":
    main()
