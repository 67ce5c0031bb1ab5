"""Sprite atlases: pictures packed onto one page with a shelf packer, plus the atlas JSON the
engine's SpriteAtlas reads ({"texture", "pixelsPerUnit", "sprites": [{"name", "rect", "pivot"}]},
rect in pixels from the page's top-left corner).

The same pictures always give the same page and JSON: the order is fixed (tallest first, then
widest, then by name), the page is the smallest power-of-two size that holds them (allowing the
atlas's small shrink), and the PNG is written by the same encoders with fixed settings.
"""
import io
import os
import subprocess

from PIL import Image

import jsonfmt

PAD = 2          # transparent pixels between sprites and around the page edge
MAX_PAGE = 2048  # largest page side
SIZES = [64, 128, 256, 512, 1024, 2048]


def shelf_pack(sizes, page_w, page_h):
    """Places (w, h) boxes in the given order on shelves, first shelf that fits.

    Returns a list of (x, y) or None when the page is too small. Each shelf is as tall as its
    first (tallest) box; a later box joins the first shelf with room left on it.
    """
    shelves = []  # [y, height, next free x]
    bottom = PAD
    places = []
    for w, h in sizes:
        if w + 2 * PAD > page_w or h + 2 * PAD > page_h:
            return None
        for shelf in shelves:
            if h <= shelf[1] and shelf[2] + w + PAD <= page_w:
                places.append((shelf[2], shelf[0]))
                shelf[2] += w + PAD
                break
        else:
            if bottom + h + PAD > page_h:
                return None
            shelves.append([bottom, h, PAD + w + PAD])
            places.append((PAD, bottom))
            bottom += h + PAD
    return places


def page_sizes():
    """Power-of-two page sizes up to MAX_PAGE, at most 4:1, smallest area first, wider first."""
    out = [(w, h) for w in SIZES for h in SIZES if w <= MAX_PAGE and h <= MAX_PAGE and max(w, h) <= 4 * min(w, h)]
    return sorted(out, key=lambda s: (s[0] * s[1], -s[0]))


def scaled_size(im, scale):
    return max(1, round(im.width * scale)), max(1, round(im.height * scale))


def choose(pictures, min_scale):
    """The smallest page that holds the pictures at a scale of at least `min_scale`, and the
    largest such scale on it (in steps of 1/256). Returns (page size, scale, order, places)."""
    scales = [k / 256 for k in range(256, 0, -1) if k / 256 >= min_scale - 1e-9]
    for pw, ph in page_sizes():
        for scale in scales:
            sizes = [scaled_size(im, scale) for _, im in pictures]
            order = sorted(range(len(pictures)), key=lambda i: (-sizes[i][1], -sizes[i][0], pictures[i][0]))
            places = shelf_pack([sizes[i] for i in order], pw, ph)
            if places is not None:
                return (pw, ph), scale, order, places
    raise ValueError("the pictures do not fit one %dx%d page at scale %.3f" % (MAX_PAGE, MAX_PAGE, min_scale))


def load_pictures(entries):
    """entries: [(sprite name, file path)] -> [(name, RGBA image)] in a fixed order."""
    pictures = []
    for name, path in entries:
        with Image.open(path) as im:
            pictures.append((name, im.convert("RGBA")))
    return pictures


def pack(pictures, min_scale=0.95):
    """Packs [(name, image)] onto one page. Pictures shrink a little (down to `min_scale`) when
    that lets them share a smaller page: 128-pixel frames at 124 pixels fit 512 x 256, half the
    memory of 512 x 512.

    Returns (page image, sprites [(name, x, y, w, h)] in the pictures' order, scale)."""
    (pw, ph), scale, order, places = choose(pictures, min_scale)
    page = Image.new("RGBA", (pw, ph), (0, 0, 0, 0))
    sprites = [None] * len(pictures)
    for i, (x, y) in zip(order, places):
        name, im = pictures[i]
        if scale != 1.0:
            im = im.resize(scaled_size(im, scale), Image.LANCZOS)
        page.paste(im, (x, y))
        sprites[i] = (name, x, y, im.width, im.height)
    return page, sprites, scale


def encode_png(page, quantize, pngquant):
    """PNG bytes of the page: 8-bit palette through pngquant when asked (a quarter of the
    pixels to inflate at start), else RGBA. Both encoders give the same bytes for the same page."""
    raw = io.BytesIO()
    page.save(raw, format="PNG", optimize=False, compress_level=9)
    if not quantize:
        return raw.getvalue()
    # --nofs keeps flat emoji colours flat; the fixed speed and quality make the palette the same
    # on every run.
    run = subprocess.run([pngquant, "--speed", "1", "--quality", "70-100", "--nofs", "--strip", "-"],
                         input=raw.getvalue(), capture_output=True, check=False)
    if run.returncode != 0:
        # 99: the quality floor was not reached; keep the full-colour page rather than a poor one.
        if run.returncode == 99:
            return raw.getvalue()
        raise RuntimeError("pngquant failed: " + run.stderr.decode(errors="replace"))
    return run.stdout


def write_shared_atlases(out_dir, prefix, groups, scale, pixels_per_unit=100.0, quantize=True, pngquant="pngquant",
                         page_side=MAX_PAGE):
    """Packs groups of pictures onto shared pages, so that what draws from them batches: each
    group (an atlas key and its pictures) stays whole on one page, groups fill a page in the
    order given before the next page opens, and every picture is drawn at `scale` (one size for
    all, so that sprites keep their world size). A page is `page_side` wide and as tall as its
    rows need (a power of two). Writes <prefix><n>.png per page and <key>.json per group, whose
    "texture" names its page. Returns (summaries of the pages, [(key, page index)])."""
    pages = [[]]  # groups per page

    def fits(page_groups):
        sizes = [scaled_size(im, scale) for _, pictures in page_groups for _, im in pictures]
        return shelf_pack(sizes, page_side, page_side) is not None

    for group in groups:
        if pages[-1] and not fits(pages[-1] + [group]):
            pages.append([])
        pages[-1].append(group)
        if not fits(pages[-1]):
            raise ValueError("atlas %s does not fit one %dx%d page" % (group[0], page_side, page_side))
    os.makedirs(out_dir, exist_ok=True)
    summary, placed = [], []
    for n, page_groups in enumerate(pages):
        sizes = [scaled_size(im, scale) for _, pictures in page_groups for _, im in pictures]
        height = next(h for h in SIZES if shelf_pack(sizes, page_side, h) is not None)
        places = iter(shelf_pack(sizes, page_side, height))
        page = Image.new("RGBA", (page_side, height), (0, 0, 0, 0))
        picture = "%s%d.png" % (prefix, n)
        for key, pictures in page_groups:
            sprites = []
            for name, im in pictures:
                x, y = next(places)
                im = im.resize(scaled_size(im, scale), Image.LANCZOS) if scale != 1.0 else im
                page.paste(im, (x, y))
                sprites.append({"name": name, "rect": [x, y, im.width, im.height], "pivot": [0.5, 0.5]})
            doc = {"texture": picture, "pixelsPerUnit": round(pixels_per_unit * scale, 6), "sprites": sprites}
            with open(os.path.join(out_dir, key + ".json"), "w", encoding="utf-8", newline="\n") as f:
                f.write(jsonfmt.text(doc))
            placed.append((key, n))
        png = encode_png(page, quantize, pngquant)
        with open(os.path.join(out_dir, picture), "wb") as f:
            f.write(png)
        summary.append({"key": picture[:-4], "page": page.size, "sprites": len(sizes), "scale": scale,
                        "bytes": len(png), "atlases": len(page_groups)})
    return summary, placed


def write_atlas(out_dir, key, pictures, pixels_per_unit=100.0, min_scale=0.95, quantize=True, pngquant="pngquant",
                pivots=None):
    """Writes <key>.json and <key>.png into out_dir; `pivots` maps sprite names to a pivot other
    than the centre. Returns a summary dict."""
    pivots = pivots or {}
    page, sprites, scale = pack(pictures, min_scale)
    png = encode_png(page, quantize, pngquant)
    os.makedirs(out_dir, exist_ok=True)
    picture = key + ".png"
    with open(os.path.join(out_dir, picture), "wb") as f:
        f.write(png)
    # A picture shrunk to fit keeps its size in world units: pixels per unit shrink with it.
    doc = {
        "texture": picture,
        "pixelsPerUnit": round(pixels_per_unit * scale, 6),
        "sprites": [{"name": n, "rect": [x, y, w, h], "pivot": list(pivots.get(n, (0.5, 0.5)))}
                    for n, x, y, w, h in sprites],
    }
    text = jsonfmt.text(doc)
    with open(os.path.join(out_dir, key + ".json"), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return {"key": key, "page": page.size, "sprites": len(sprites), "scale": scale, "bytes": len(png)}
