#!/usr/bin/env python3
"""Draws the pictures of the default content from the list build_documents.js writes.

- flags (country atlas) from svg-country-flags, 128 px high;
- item pictures (common atlas, 256 px) and globe markers (128 px) from Twemoji, on a badge in
  the colour of the item's category; animated markers as frame sequences 1.png ... 8.png;
- route pictures (route atlas) and category icons (UI atlas) drawn here as SVG.

Every picture is an SVG rasterised by rsvg-convert and quantised by pngquant. A picture whose
SVG is unchanged since the last run is skipped (the SVG's hash is kept in a sidecar table).
"""
import concurrent.futures
import hashlib
import json
import math
import os
import re
import subprocess
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(TOOLS))
PIC = os.path.join(ROOT, 'content', 'pictures')
WORK = os.path.join(TOOLS, '.work')
TWEMOJI = os.path.join(TOOLS, 'node_modules', '@twemoji', 'svg')
FLAGS = os.path.join(TOOLS, 'node_modules', 'svg-country-flags', 'svg')
# Subjects no emoji shows: flat drawings in the emoji's 36-unit frame, one file per picture. A
# drawing may place an emoji inside itself with an empty <g data-emoji="code" transform="..."/>.
DRAWN = os.path.join(ROOT, 'content', 'pictures', 'svg')
HASHES = os.path.join(PIC, '.hashes.tsv')
FRAMES = 8
FONT = "WenQuanYi Micro Hei"

# Pictures no emoji shows well; drawn here in the emoji's 36-unit frame.
CUSTOM = {
    'pyramid': '<path fill="#F4C27A" d="M2 31 L14 9 L26 31 Z"/><path fill="#D99A3D" d="M14 9 L26 31 L30 31 Z"/>'
               '<path fill="#F7D59B" d="M18 31 L27 15 L36 31 Z"/><path fill="#D99A3D" d="M27 15 L36 31 L34 31 Z"/>'
               '<path fill="#C68A2F" d="M0 31h36v2H0z"/>',
    'obelisk': '<path fill="#77B255" d="M4 32h28v2H4z"/><path fill="#E6E2D6" d="M15 31 L16 8 H20 L21 31 Z"/>'
               '<path fill="#D4CFC0" d="M18 8 H20 L21 31 H18 Z"/><path fill="#C9C2B0" d="M16 8 L18 3 L20 8 Z"/>'
               '<path fill="#5DADEC" d="M10 34h16v1H10z"/>',
}


def svg_body(path):
    with open(path, encoding='utf-8') as f:
        s = f.read()
    return re.sub(r'^<svg[^>]*>|</svg>\s*$', '', s.strip())


def emoji_body(code):
    if code in CUSTOM:
        return CUSTOM[code]
    drawn = os.path.join(DRAWN, code + '.svg')
    if os.path.exists(drawn):
        return re.sub(r'<g data-emoji="([^"]+)"([^>]*)/>', lambda m: f'<g{m.group(2)}>{emoji_body(m.group(1))}</g>',
                      svg_body(drawn))
    return svg_body(os.path.join(TWEMOJI, code + '.svg'))


def shade(hex_colour, k):
    c = hex_colour.lstrip('#')
    r, g, b = (int(c[i:i + 2], 16) for i in (0, 2, 4))
    f = (lambda v: int(max(0, min(255, v * k)))) if k < 1 else (lambda v: int(v + (255 - v) * (k - 1)))
    return '#%02X%02X%02X' % (f(r), f(g), f(b))


def cover_svg(p):
    body = emoji_body(p['emoji'])
    c = p.get('color', '#BFD7EA')
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">'
            f'<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{shade(c, 1.35)}"/>'
            f'<stop offset="1" stop-color="{c}"/></linearGradient></defs>'
            f'<rect x="4" y="4" width="248" height="248" rx="40" fill="url(#g)"/>'
            f'<circle cx="128" cy="128" r="92" fill="#FFFFFF" fill-opacity="0.55"/>'
            f'<g transform="translate(38 38) scale(5)">{body}</g></svg>')


def marker_transform(anim, t):
    """Emoji transform inside the marker for frame phase t in [0, 1)."""
    s = math.sin(2 * math.pi * t)
    if anim == 'hop':
        h = abs(math.sin(math.pi * t))
        squash = 1 - 0.12 * (1 - h) ** 4
        return f'translate(18 {33 - 7 * h}) scale({2 - squash:.3f} {squash:.3f}) translate(-18 -33)'
    if anim == 'sway':
        return f'rotate({8 * s:.2f} 18 33)'
    if anim == 'swim':
        return f'translate({3 * s:.2f} 0) rotate({6 * math.cos(2 * math.pi * t):.2f} 18 18)'
    if anim == 'fly':
        return f'translate(0 {-3 * s:.2f}) rotate({5 * math.cos(2 * math.pi * t):.2f} 18 18)'
    if anim == 'spin':
        # A turn about the upright axis that never shows the picture edge-on: a frame of zero
        # width would be a bare disc, and the marker would blink empty as it plays.
        w = math.cos(2 * math.pi * t)
        w = math.copysign(0.3 + 0.7 * abs(w), w)
        return f'translate(18 0) scale({w:.3f} 1) translate(-18 0)'
    if anim == 'bob':
        return f'translate(0 {-2.5 * s:.2f}) rotate({3 * s:.2f} 18 30)'
    if anim == 'flow':
        return f'translate(0 {1.5 * s:.2f}) scale(1 {1 + 0.06 * s:.3f})'
    return ''


def marker_svg(p, t=None):
    body = emoji_body(p['emoji'])
    c = p.get('color', '#BFD7EA')
    tr = marker_transform(p.get('anim', ''), t) if t is not None else ''
    sparkle = ''
    if t is not None and p.get('anim') == 'flow':
        a = 0.35 + 0.35 * math.sin(2 * math.pi * t)
        sparkle = f'<ellipse cx="64" cy="104" rx="40" ry="8" fill="#FFFFFF" fill-opacity="{a:.2f}"/>'
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">'
            f'<circle cx="64" cy="64" r="60" fill="#FFFFFF"/><circle cx="64" cy="64" r="54" fill="{c}"/>{sparkle}'
            f'<g transform="translate(24 24) scale(2.2222)"><g transform="{tr}">{body}</g></g></svg>')


def flag_svg(p):
    with open(os.path.join(FLAGS, p['alpha2'].lower() + '.svg'), encoding='utf-8') as f:
        return f.read()


def stop_svg(p, size):
    body = emoji_body(p['emoji'])
    label = p.get('label', '')
    if size == 128:
        return (f'<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">'
                f'<circle cx="64" cy="64" r="60" fill="#FFD54F"/><circle cx="64" cy="64" r="52" fill="#FFF8E1"/>'
                f'<g transform="translate(28 28) scale(2)">{body}</g></svg>')
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="512" height="320" viewBox="0 0 512 320">'
            f'<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#FFF3C4"/>'
            f'<stop offset="1" stop-color="#FFD27A"/></linearGradient></defs>'
            f'<rect width="512" height="320" rx="32" fill="url(#g)"/>'
            f'<g transform="translate(176 36) scale(4.4)">{body}</g>'
            f'<text x="256" y="300" font-family="{FONT}" font-size="34" text-anchor="middle" fill="#5D4037">{label}</text>'
            f'</svg>')


def line_icon_svg(p):
    body = emoji_body(p['emoji'])
    grey = p.get('state', 1) == 0
    bg = '#9E9E9E' if grey else '#FFB74D'
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="160" height="160" viewBox="0 0 160 160">'
            f'<rect x="4" y="4" width="152" height="152" rx="28" fill="{bg}"/>'
            f'<path d="M24 118 C 56 70, 104 120, 136 46" fill="none" stroke="#FFFFFF" stroke-width="6" '
            f'stroke-dasharray="10 8" stroke-linecap="round"/>'
            f'<g transform="translate(38 30) scale(2.3)">{body}</g></svg>')


# Category icons: white pictograms on a rounded square, drawn for this project.
ICONS = {
    '国家': '<circle cx="48" cy="48" r="30" fill="none" stroke="#fff" stroke-width="6"/>'
           '<ellipse cx="48" cy="48" rx="13" ry="30" fill="none" stroke="#fff" stroke-width="5"/>'
           '<path d="M18 48h60M24 32h48M24 64h48" stroke="#fff" stroke-width="5"/>',
    '动物': '<ellipse cx="48" cy="60" rx="17" ry="14" fill="#fff"/><circle cx="26" cy="42" r="8" fill="#fff"/>'
           '<circle cx="40" cy="28" r="8" fill="#fff"/><circle cx="56" cy="28" r="8" fill="#fff"/>'
           '<circle cx="70" cy="42" r="8" fill="#fff"/>',
    '人物': '<circle cx="48" cy="30" r="13" fill="#fff"/><path d="M22 80 C22 56 74 56 74 80 Z" fill="#fff"/>',
    '交通与航天': '<path d="M48 12 C62 24 64 44 60 64 H36 C32 44 34 24 48 12 Z" fill="#fff"/>'
              '<circle cx="48" cy="38" r="6" fill="#6FA8DC"/><path d="M36 54 L24 72 H38 Z M60 54 L72 72 H58 Z" fill="#fff"/>'
              '<path d="M42 68 H54 L48 84 Z" fill="#FFE082"/>',
    '风俗文化': '<rect x="40" y="12" width="16" height="8" rx="2" fill="#fff"/><ellipse cx="48" cy="48" rx="24" ry="28" fill="#fff"/>'
            '<path d="M34 30 V66 M48 20 V76 M62 30 V66" stroke="#F8C291" stroke-width="3"/>'
            '<path d="M44 76 H52 L50 88 H46 Z" fill="#fff"/>',
    '自然奇观': '<path d="M8 78 L36 30 L52 56 L62 42 L88 78 Z" fill="#fff"/><path d="M36 30 L44 44 L36 40 L28 44 Z" fill="#A8E6CF"/>',
    '古迹遗址': '<path d="M14 34 L48 14 L82 34 Z" fill="#fff"/><rect x="20" y="38" width="8" height="34" fill="#fff"/>'
            '<rect x="36" y="38" width="8" height="34" fill="#fff"/><rect x="52" y="38" width="8" height="34" fill="#fff"/>'
            '<rect x="68" y="38" width="8" height="34" fill="#fff"/><rect x="12" y="74" width="72" height="8" fill="#fff"/>',
    '城市地标': '<path d="M48 8 L56 40 L66 84 H58 L52 60 H44 L38 84 H30 L40 40 Z" fill="#fff"/>'
            '<path d="M42 44 H54" stroke="#C3CFE2" stroke-width="4"/>',
    '宫殿与庙宇': '<path d="M20 46 C20 26 76 26 76 46 Z" fill="#fff"/><path d="M48 14 V24" stroke="#fff" stroke-width="4"/>'
             '<rect x="16" y="48" width="64" height="30" fill="#fff"/><path d="M40 78 V62 C40 54 56 54 56 62 V78 Z" fill="#F5B7B1"/>',
}


def category_svg(p):
    c = p.get('color', '#8EC5FC')
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96" viewBox="0 0 96 96">'
            f'<rect width="96" height="96" rx="22" fill="{c}"/>{ICONS[p["label"]]}</svg>')


def globe_xy(lat, lng, w, h):
    return ((lng + 180.0) / 360.0 * w, (90.0 - lat) / 180.0 * h)


def line_earth_svg(route):
    """The whole route laid on an equirectangular map of the globe (u from longitude -180 to 180,
    v from latitude 90 at the top), transparent elsewhere."""
    w, h = 2048, 1024
    pts = [globe_xy(la, ln, w, h) for la, ln in route['path']]
    d = 'M' + ' L'.join(f'{x:.1f} {y:.1f}' for x, y in pts)
    dots = ''.join(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="7" fill="#FFF3C4" stroke="#FF8F00" stroke-width="3"/>'
                   for x, y in (globe_xy(s['lat'], s['lng'], w, h) for s in route['stops']))
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'<path d="{d}" fill="none" stroke="#FFB300" stroke-opacity="0.35" stroke-width="14" stroke-linejoin="round"/>'
            f'<path d="{d}" fill="none" stroke="#FFD54F" stroke-width="5" stroke-linejoin="round"/>{dots}</svg>')


def line_overlay_svg(route):
    """A light frame around the screen with the route's name, shown over the globe at the end."""
    w, h = 1920, 1080
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'<defs><radialGradient id="v" cx="0.5" cy="0.5" r="0.75"><stop offset="0.6" stop-color="#000" stop-opacity="0"/>'
            f'<stop offset="1" stop-color="#1A237E" stop-opacity="0.45"/></radialGradient></defs>'
            f'<rect width="{w}" height="{h}" fill="url(#v)"/>'
            f'<rect x="660" y="40" width="600" height="90" rx="45" fill="#FFF8E1" fill-opacity="0.9"/>'
            f'<text x="960" y="100" font-family="{FONT}" font-size="46" text-anchor="middle" fill="#6D4C41">'
            f'{route["lineName"]}</text></svg>')


def load_hashes():
    h = {}
    if os.path.exists(HASHES):
        for line in open(HASHES, encoding='utf-8').read().splitlines():
            k, v = line.split('\t')
            h[k] = v
    return h


def render(task, hashes):
    rel, svg, args = task
    out = os.path.join(PIC, rel)
    digest = hashlib.sha256((svg + repr(args)).encode('utf-8')).hexdigest()[:16]
    if hashes.get(rel) == digest and os.path.exists(out):
        return rel, digest, False
    os.makedirs(os.path.dirname(out), exist_ok=True)
    tmp = out + '.tmp.png'
    subprocess.run(['rsvg-convert', *args, '-o', tmp], input=svg.encode('utf-8'), check=True)
    q = subprocess.run(['pngquant', '--force', '--strip', '--speed', '1', '--quality', '65-95', '--output', out, tmp])
    if q.returncode != 0:  # nothing gained by quantising: keep the plain rendering
        os.replace(tmp, out)
    elif os.path.exists(tmp):
        os.remove(tmp)
    return rel, digest, True


def tasks(pictures, routes):
    out = []
    for p in pictures:
        k, n = p['kind'], p['name']
        if k == 'flag':
            out.append((f'country/{n}.png', flag_svg(p), ['-h', '128']))
        elif k == 'item':
            out.append((f'common/{n}.png', cover_svg(p), []))
            out.append((f'earth/{n}_earth.png', marker_svg(p), []))
            if p['animated']:
                for i in range(FRAMES):
                    out.append((f'frames/{n}_earth/{i + 1}.png', marker_svg(p, i / FRAMES), []))
        elif k == 'stop':
            out.append((f'line/{n}.png', stop_svg(p, 512), []))
            out.append((f'line/{n}_marker.png', stop_svg(p, 128), []))
        elif k == 'lineIcon':
            out.append((f'line/{n}.png', line_icon_svg(p), []))
        elif k == 'lineDetail':
            out.append((f'line/{n}.png', stop_svg({**p, 'label': ''}, 512), []))
        elif k == 'category':
            out.append((f'ui/{n}.png', category_svg(p), []))
    for r in routes:
        out.append((f'../routes/lineEarth{r["id"]}.png', line_earth_svg(r), []))
        out.append((f'../routes/lineOverlay{r["id"]}.png', line_overlay_svg(r), []))
    return out


def main():
    pictures = json.load(open(os.path.join(WORK, 'pictures.json'), encoding='utf-8'))
    routes_file = os.path.join(WORK, 'route_paths.json')
    routes = json.load(open(routes_file, encoding='utf-8')) if os.path.exists(routes_file) else []
    hashes = load_hashes()
    todo = tasks(pictures, routes)
    made = 0
    new = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as ex:
        for rel, digest, fresh in ex.map(lambda t: render(t, hashes), todo):
            new[rel] = digest
            made += fresh
    with open(HASHES, 'w', encoding='utf-8') as f:
        f.write(''.join(f'{k}\t{new[k]}\n' for k in sorted(new)))
    # Pictures no longer listed are removed, so the atlas sources hold exactly the named sprites.
    # UI icons drawn from content/ui/svg belong to the icon step and are left alone.
    wanted = {os.path.normpath(os.path.join(PIC, k)) for k in new}
    svg_dir = os.path.join(os.path.dirname(PIC), 'ui', 'svg')
    ui_icons = {os.path.splitext(f)[0] for f in os.listdir(svg_dir)} if os.path.isdir(svg_dir) else set()
    for sub in ('country', 'common', 'earth', 'frames', 'line', 'ui'):
        for dirpath, _, files in os.walk(os.path.join(PIC, sub)):
            for f in files:
                full = os.path.normpath(os.path.join(dirpath, f))
                if sub == 'ui' and os.path.splitext(f)[0] in ui_icons:
                    continue
                if full not in wanted:
                    os.remove(full)
    print(f'make_pictures: {made} drawn, {len(todo) - made} up to date')


if __name__ == '__main__':
    sys.exit(main())
