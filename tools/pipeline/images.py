"""The globe's pictures from NASA Blue Marble (Debian xplanet-images), the sky from the Milky Way
panorama and the Moon from the Clementine-based map (Debian stellarium-data).

Every picture is equirectangular, 2:1: column 0 starts at longitude -180 and the top row at
latitude +90, so pixel (x, y) of a W x H picture covers the longitude -180 + 360 (x + 0.5) / W
and the latitude 90 - 180 (y + 0.5) / H at its centre. The engine's decoder stores rows
bottom-up, so in texture coordinates u = (lng + 180) / 360 and v = (lat + 90) / 180, which is
how the engine's UV sphere lays its vertices: longitude 0 (u = 0.5) on +X, +90 on +Z, the North
Pole (v = 1) on +Y.
"""
import io

import numpy as np
from PIL import Image, ImageFilter

DAY = "/usr/share/xplanet/images/earth.jpg"
NIGHT = "/usr/share/xplanet/images/night.jpg"
MILKY_WAY = "/usr/share/stellarium/textures/milkyway.png"
MOON = "/usr/share/stellarium/textures/moon_4k.jpg"

SIZE = (2048, 1024)


def jpeg(image, quality=90):
    """Baseline JPEG bytes without metadata: the same pixels always give the same bytes."""
    out = io.BytesIO()
    image.save(out, format="JPEG", quality=quality, optimize=True, progressive=False, subsampling="4:2:0")
    return out.getvalue()


def load_rgb(path, size=SIZE):
    with Image.open(path) as im:
        im = im.convert("RGB")
        if im.size != size:
            im = im.resize(size, Image.LANCZOS)
        return im


def water_of(day):
    """True where the day picture shows water: blue clearly above red and green, and red low
    (bright blue-white ice and snow in shadow stay land). Open ocean in Blue Marble is a dark
    blue near (0, 0, 50); shallow seas and lakes run to (0, 64, 118)."""
    a = np.asarray(day).astype(np.int16)
    r, g, b = a[..., 0], a[..., 1], a[..., 2]
    return (b > r + 20) & (b >= g + 8) & (r < 110)


def land_mask(day):
    """The land/sea mask: land 255, water 0, one grey channel. A 5x5 median drops the single
    pixels the colour test gets wrong on coasts and in mountain shadows; a slight blur softens
    the coastline for the shader's lookups."""
    land = np.where(water_of(day), 0, 255).astype(np.uint8)
    im = Image.fromarray(land, mode="L").filter(ImageFilter.MedianFilter(5))
    return im.filter(ImageFilter.GaussianBlur(0.8))


def cartoon_surface(day, mask):
    """The near-zoom surface: the same Earth in brighter colours. Land keeps its colours and
    its detail, more saturated (it is what the nearest zoom magnifies: smoothing it there is
    what a child sees as blur); water becomes a friendly blue, lighter where the original is
    lighter (shallow seas, lakes)."""
    hsv = np.asarray(day.convert("HSV")).astype(np.float32)
    hsv[..., 1] = np.clip(hsv[..., 1] * 1.45, 0, 255)
    hsv[..., 2] = np.clip(hsv[..., 2] * 1.08 + 6, 0, 255)
    land = np.asarray(Image.fromarray(hsv.astype(np.uint8), mode="HSV").convert("RGB")).astype(np.float32)

    src = np.asarray(day).astype(np.float32)
    depth = np.clip((src[..., 2] + src[..., 1] - 50.0) / 130.0, 0.0, 1.0)[..., None]
    deep = np.array([28, 104, 196], np.float32)
    shallow = np.array([86, 186, 232], np.float32)
    water = deep + (shallow - deep) * depth

    m = (np.asarray(mask).astype(np.float32) / 255.0)[..., None]
    out = land * m + water * (1.0 - m)
    return Image.fromarray(np.clip(out + 0.5, 0, 255).astype(np.uint8), mode="RGB")


def night_lights(night):
    """City lights a little brighter, so that they still show through the night layer's blend."""
    a = np.asarray(night).astype(np.float32)
    return Image.fromarray(np.clip(a * 1.35 + 0.5, 0, 255).astype(np.uint8), mode="RGB")


def globe_textures():
    """{file name: JPEG bytes} of the four globe textures."""
    day = load_rgb(DAY)
    mask = land_mask(day)
    return {
        "day.jpg": jpeg(day, 90),
        "second.jpg": jpeg(cartoon_surface(day, mask), 88),
        "mask.jpg": jpeg(mask, 90),
        "night.jpg": jpeg(night_lights(load_rgb(NIGHT)), 88),
    }


def sky_and_moon():
    """{file name: JPEG bytes}: the Milky Way panorama (2048 x 1024, already equirectangular;
    its alpha is opaque everywhere and is dropped) and the Moon (4096 x 2048 map brought to
    2048 x 1024; column 0 at selenographic longitude -180, so the centre of the near side is
    the picture's centre, u = 0.5, +X of a UV sphere)."""
    return {
        "skybox.jpg": jpeg(load_rgb(MILKY_WAY), 88),
        "moon.jpg": jpeg(load_rgb(MOON), 88),
    }
