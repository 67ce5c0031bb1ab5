"""The globe's near-zoom tiles: the near surface "Earth_Map01(3)" at six times its resolution,
with coastlines drawn from the Natural Earth 1:10m land polygons instead of magnified pixels.

    tiles.py [--out DIR]        # default data/tiles/earth

At the nearest zoom one texel of the 2048 x 1024 surface covers about eight screen pixels, and a
coast is a blurred step. The tiles carry the same colours (land and water coloured as in
images.cartoon_surface, so a tile fading in over the surface changes its sharpness, not its
look), upsampled with a Lanczos filter from colour fields that run on past their own coast, and
cut by a land mask rasterised from the polygons with 4 x 4 samples a pixel.

Grid: 12 rows of 15 degrees from the North Pole down; a row is cut into 24 columns of 15 degrees,
or 12 of 30 where the row lies poleward of 45 degrees, or 6 of 60 in the polar rows (an
equirectangular tile shrinks on the ground towards the poles; wider tiles keep their pixels near
one texel a screen pixel). Each edge lies on the globe mesh's own grid lines (3.75 degrees), so a
tile's patch uses the globe's own vertices. Column 0 starts at longitude -180. A tile is
512 x 512, row 0 at its top (north). Tiles that hold only open water are left out: the surface
below draws them the same. tiles.json lists the grid and the tiles present.
"""
import argparse
import io
import json
import os
import sys

import numpy as np
from PIL import Image

import images

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
LAND_10M = os.path.join(REPO, "tools", "outlines", "node_modules", "world-atlas", "land-10m.json")

TILE = 512
ROWS = 12
ROW_DEGREES = 180.0 / ROWS
SUPERSAMPLE = 4
QUALITY = 88


def columns(row):
    """Columns of a row: 24 where it reaches within 45 degrees of the equator, 12 up to 75, 6 in
    the polar rows."""
    north = 90.0 - row * ROW_DEGREES
    near = min(abs(north), abs(north - ROW_DEGREES))
    return 24 if near < 45.0 else 12 if near < 75.0 else 6


def tile_bounds(row, col):
    """(west, east, south, north) in degrees."""
    width = 360.0 / columns(row)
    north = 90.0 - row * ROW_DEGREES
    return -180.0 + col * width, -180.0 + (col + 1) * width, north - ROW_DEGREES, north


def land_edges(path=LAND_10M):
    """The edges of every ring of the land polygons (TopoJSON, quantised and delta-coded arcs) as
    one (n, 4) array of lon0, lat0, lon1, lat1, each in its ring's direction."""
    with open(path, encoding="utf-8") as f:
        topo = json.load(f)
    sx, sy = topo["transform"]["scale"]
    tx, ty = topo["transform"]["translate"]
    arcs = []
    for arc in topo["arcs"]:
        q = np.cumsum(np.asarray(arc, np.float64), axis=0)
        arcs.append(np.column_stack([q[:, 0] * sx + tx, q[:, 1] * sy + ty]))

    def ring(ids):
        parts = []
        for i in ids:
            a = arcs[i] if i >= 0 else arcs[~i][::-1]
            parts.append(a if not parts else a[1:])
        return np.concatenate(parts)

    edges = []
    for geometry in topo["objects"]["land"]["geometries"]:
        polygons = geometry["arcs"] if geometry["type"] == "MultiPolygon" else [geometry["arcs"]]
        for polygon in polygons:
            for ids in polygon:
                p = ring(ids).copy()
                # A ring that crosses the date line jumps by about 360 degrees there: unwrapped,
                # it is one closed shape (drawn again 360 degrees to either side, below). One that
                # runs once round the pole (Antarctica) is closed along the pole instead.
                step = np.diff(p[:, 0])
                p[1:, 0] = p[0, 0] + np.cumsum(step - 360.0 * np.round(step / 360.0))
                if abs(p[-1, 0] - p[0, 0]) > 180.0:
                    pole = -90.0 if p[:, 1].mean() < 0 else 90.0
                    p = np.vstack([p, [p[-1, 0], pole], [p[0, 0], pole], p[:1]])
                edges.append(np.column_stack([p[:-1], p[1:]]))
    e = np.concatenate(edges)
    shift = np.array([360.0, 0.0, 360.0, 0.0])
    return np.concatenate([e - shift, e, e + shift])


def coverage(edges, west, east, south, north, w, h, ss=SUPERSAMPLE):
    """The fraction of each of h x w pixels (top row north) inside the polygons: ss x ss samples a
    pixel, each inside when the edges crossing its row to its left wind round it (non-zero rule)."""
    W, H = w * ss, h * ss
    sel = (np.maximum(edges[:, 1], edges[:, 3]) >= south) & (np.minimum(edges[:, 1], edges[:, 3]) <= north)
    e = edges[sel]
    ra = (north - e[:, 1]) / (north - south) * H - 0.5
    rb = (north - e[:, 3]) / (north - south) * H - 0.5
    # Rows j with lo <= j < hi: a vertex shared by two edges is counted once.
    j0 = np.clip(np.ceil(np.minimum(ra, rb)), 0, H).astype(np.int64)
    j1 = np.clip(np.ceil(np.maximum(ra, rb)), 0, H).astype(np.int64)
    n = j1 - j0
    keep = n > 0
    e, ra, rb, j0, n = e[keep], ra[keep], rb[keep], j0[keep], n[keep]
    counts = np.zeros(H * (W + 1), np.int32)
    if len(n):
        idx = np.repeat(np.arange(len(n)), n)
        start = np.cumsum(n) - n
        rows = j0[idx] + (np.arange(int(n.sum())) - start[idx])
        t = (rows - ra[idx]) / (rb[idx] - ra[idx])
        lon = e[idx, 0] + t * (e[idx, 2] - e[idx, 0])
        # A sample at column c is right of the crossing when c >= ceil(crossing); crossings left
        # of the tile count at column 0, right of it not at all.
        cols = np.clip(np.ceil((lon - west) / (east - west) * W - 0.5), 0, W).astype(np.int64)
        # Signed by the edge's direction: the land polygons touch and overlap one another in
        # places (and holes run the other way round), which the even-odd rule would turn into
        # water.
        sign = np.where(rb[idx] > ra[idx], 1.0, -1.0)
        counts += np.rint(np.bincount(rows * (W + 1) + cols, weights=sign, minlength=H * (W + 1))).astype(np.int32)
    inside = (np.cumsum(counts.reshape(H, W + 1), axis=1)[:, :W] != 0).astype(np.float32)
    return inside.reshape(h, ss, w, ss).mean(axis=(1, 3))


def box_blur(a, r):
    """Three box passes of radius r (close to a Gaussian), wrapping east-west, clamped
    north-south."""
    if r <= 0:
        return a
    out = a.astype(np.float32)
    for axis in (1, 0):
        for _ in range(3):
            pad = np.take(out, np.arange(-r - 1, out.shape[axis] + r), axis=axis, mode="wrap" if axis == 1 else "clip")
            c = np.cumsum(pad, axis=axis, dtype=np.float64)
            hi = np.take(c, np.arange(2 * r + 1, c.shape[axis]), axis=axis)
            lo = np.take(c, np.arange(0, c.shape[axis] - 2 * r - 1), axis=axis)
            out = ((hi - lo) / (2 * r + 1)).astype(np.float32)
    return out


def extend(colour, weight):
    """Colours carried past their edge: where `weight` is 0 (the other side of a coast), the
    weighted average of ever wider neighbourhoods where it is 1. A finer coast than the picture's
    then never shows the other side's colour as a fringe."""
    out = colour.copy()
    have = weight > 0.5
    wc = colour * weight[..., None]
    for r in (1, 2, 4, 8, 16, 32, 64):
        den = box_blur(weight, r)
        num = np.stack([box_blur(wc[..., k], r) for k in range(colour.shape[2])], axis=-1)
        take = ~have & (den > 0.02)
        out[take] = num[take] / den[take][:, None]
        have |= take
        if have.all():
            break
    return out


def min_filter(a, r):
    out = a
    for axis in (0, 1):
        out = np.min([np.roll(out, s, axis=axis) for s in range(-r, r + 1)], axis=0)
    return out


def max_filter(a, r):
    return -min_filter(-a, r)


class Surface:
    """The fields a tile is cut from, at the surface's own 2048 x 1024, wrapped east-west by a
    margin so that a tile on the date line resamples across it."""

    MARGIN = 16

    def __init__(self, edges):
        day = images.load_rgb(images.DAY)
        w, h = day.size
        self.size = (w, h)
        base_mask = np.asarray(images.land_mask(day)).astype(np.float32) / 255.0
        # The surface's two colourings, each everywhere: land colours where the whole picture
        # were land, water colours where it were water.
        land = np.asarray(images.cartoon_surface(day, Image.new("L", day.size, 255))).astype(np.float32)
        water = np.asarray(images.cartoon_surface(day, Image.new("L", day.size, 0))).astype(np.float32)
        land_w = min_filter((base_mask > 0.9).astype(np.float32), 1)
        water_w = min_filter((base_mask < 0.1).astype(np.float32), 1)
        self.land = extend(land, land_w)
        self.water = extend(water, water_w)
        # Natural Earth's land at the surface's resolution: lakes (water in the picture, deep
        # inside the polygons) and sea ice (land in the picture, far from any polygon) are taken
        # from the picture, since the polygons have neither.
        ne = coverage(edges, -180, 180, -90, 90, w, h, 2)
        lat = 90.0 - (np.arange(h) + 0.5) / h * 180.0
        inland = min_filter(ne, 2) > 0.99
        picture_water = base_mask < 0.5
        lakes = picture_water & inland
        for _ in range(3):
            lakes = lakes | (max_filter(lakes.astype(np.float32), 1) > 0.5) & picture_water & (ne > 0.5)
        self.lakes = box_blur(lakes.astype(np.float32), 1)
        # Sea ice forms only poleward of 60 degrees; there the picture's white counts as land.
        polar = (np.abs(lat) >= 60.0)[:, None]
        self.ice = box_blur(np.where(polar & (ne < 0.5), base_mask, 0.0).astype(np.float32), 1)

    def sample(self, field, west, east, south, north, w, h):
        """The field resampled (Lanczos) onto the w x h pixel grid of the bounds."""
        W, H = self.size
        m = self.MARGIN
        x0 = (west + 180.0) / 360.0 * W + m
        x1 = (east + 180.0) / 360.0 * W + m
        y0 = (90.0 - north) / 180.0 * H
        y1 = (90.0 - south) / 180.0 * H
        channels = field[..., None] if field.ndim == 2 else field
        out = []
        for k in range(channels.shape[2]):
            band = np.concatenate([channels[:, -m:, k], channels[:, :, k], channels[:, :m, k]], axis=1)
            im = Image.fromarray(np.ascontiguousarray(band, dtype=np.float32), mode="F")
            out.append(np.asarray(im.resize((w, h), Image.LANCZOS, box=(x0, y0, x1, y1)), dtype=np.float32))
        res = np.stack(out, axis=-1)
        return res[..., 0] if field.ndim == 2 else res


def ramp(v, width):
    """A soft threshold at 0.5 over `width` of the value: an upsampled smooth edge made crisp."""
    return np.clip((v - 0.5) / width + 0.5, 0.0, 1.0)


def lattice_noise(lon, lat, spacing, seed):
    """Value noise in [-1, 1] on a lattice of `spacing` degrees, smoothly interpolated: a
    function of the place alone, so neighbouring tiles meet without a step."""
    x, y = (lon + 180.0) / spacing, (lat + 90.0) / spacing
    i, j = np.floor(x).astype(np.int64), np.floor(y).astype(np.int64)
    fx, fy = x - i, y - j
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    period = int(round(360.0 / spacing))

    def h(a, b):
        v = ((a % period) * 374761393 + b * 668265263 + seed * 2246822519) & 0xFFFFFFFF
        v = ((v ^ (v >> 13)) * 1274126177) & 0xFFFFFFFF
        return (v ^ (v >> 16)).astype(np.float64) / 0xFFFFFFFF * 2.0 - 1.0

    top = h(i, j + 1) * (1 - fx) + h(i + 1, j + 1) * fx
    bottom = h(i, j) * (1 - fx) + h(i + 1, j) * fx
    return (bottom * (1 - fy) + top * fy).astype(np.float32)


def detail(west, east, south, north, w, h):
    """A fine brightness grain for land (about +-5 %), a few pixels to a few tens across: the
    upsampled picture alone is smooth at that scale, which reads as smeared."""
    lon = west + (np.arange(w) + 0.5) / w * (east - west)
    lat = north - (np.arange(h) + 0.5) / h * (north - south)
    lon, lat = np.meshgrid(lon, lat)
    g = np.zeros_like(lon, dtype=np.float32)
    for k, (spacing, amp) in enumerate(((0.25, 0.45), (0.12, 0.3), (0.06, 0.25))):
        g += amp * lattice_noise(lon, lat, spacing, k + 1)
    return 1.0 + 0.05 * g


def make_tile(surface, edges, row, col):
    """(land fraction, RGB image) of one tile."""
    west, east, south, north = tile_bounds(row, col)
    land = coverage(edges, west, east, south, north, TILE, TILE)
    # Lakes and ice come upsampled from the surface's resolution (six pixels a texel): a narrow
    # ramp makes their edges as sharp as the coasts without a staircase.
    lakes = ramp(surface.sample(surface.lakes, west, east, south, north, TILE, TILE), 0.25)
    ice = ramp(surface.sample(surface.ice, west, east, south, north, TILE, TILE), 0.25)
    m = np.maximum(land * (1.0 - lakes), ice)[..., None]
    lc = surface.sample(surface.land, west, east, south, north, TILE, TILE)
    lc = lc * detail(west, east, south, north, TILE, TILE)[..., None]
    wc = surface.sample(surface.water, west, east, south, north, TILE, TILE)
    rgb = np.clip(lc * m + wc * (1.0 - m) + 0.5, 0, 255).astype(np.uint8)
    return float(m.max()), Image.fromarray(rgb, mode="RGB")


def jpeg(image):
    """Baseline JPEG without chroma subsampling: a coast is mostly a change of hue, which 4:2:0
    would blur over two pixels."""
    out = io.BytesIO()
    image.save(out, format="JPEG", quality=QUALITY, optimize=True, progressive=False, subsampling="4:4:4")
    return out.getvalue()


def tile_name(row, col):
    return "%d_%d.jpg" % (row, col)


def build(out_dir, log=lambda text: print("tiles: " + text, flush=True)):
    """Writes the tiles and tiles.json into out_dir (only files whose bytes change); returns the
    number of tiles and their bytes."""
    if not os.path.exists(LAND_10M):
        raise SystemExit("tiles: %s is missing (run npm ci in tools/outlines)" % os.path.relpath(LAND_10M, REPO))
    edges = land_edges()
    surface = Surface(edges)
    os.makedirs(out_dir, exist_ok=True)
    present, total, wanted = [], 0, {"tiles.json"}
    for row in range(ROWS):
        for col in range(columns(row)):
            land, image = make_tile(surface, edges, row, col)
            if land < 1.0 / 255.0:
                continue
            data = jpeg(image)
            name = tile_name(row, col)
            wanted.add(name)
            path = os.path.join(out_dir, name)
            if not (os.path.exists(path) and open(path, "rb").read() == data):
                with open(path, "wb") as f:
                    f.write(data)
            present.append([row, col])
            total += len(data)
    for f in os.listdir(out_dir):
        if f not in wanted:
            os.remove(os.path.join(out_dir, f))
    index = {"tileSize": TILE, "rowDegrees": ROW_DEGREES, "columns": [columns(r) for r in range(ROWS)],
             "tiles": present}
    text = json.dumps(index, separators=(",", ":")) + "\n"
    path = os.path.join(out_dir, "tiles.json")
    if not (os.path.exists(path) and open(path, encoding="utf-8").read() == text):
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    log("%d of %d tiles, %.2f MB" % (len(present), sum(columns(r) for r in range(ROWS)), total / 1048576))
    return len(present), total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=os.path.join(REPO, "data", "tiles", "earth"))
    args = parser.parse_args()
    build(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
