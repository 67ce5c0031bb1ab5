#!/usr/bin/env python3
"""Rasterises the UI pictures drawn in content/ui/svg/ into content/pictures/ui/, one PNG per SVG
with the same base name (the sprite name the code looks up, "开@2x", "预合成 1_00007", ...) at the
SVG's own width and height, quantised by pngquant like the other pictures.

A picture whose SVG is unchanged since the last run is skipped (hashes in .hashes.tsv beside this
script); a missing PNG is always drawn again, since the picture step of tools/content clears
pictures/ui of every file it did not draw itself.
"""
import hashlib
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SVG = os.path.join(HERE, 'svg')
OUT = os.path.join(os.path.dirname(HERE), 'pictures', 'ui')
HASHES = os.path.join(HERE, '.hashes.tsv')


def load_hashes():
    h = {}
    if os.path.exists(HASHES):
        for line in open(HASHES, encoding='utf-8').read().splitlines():
            k, v = line.split('\t')
            h[k] = v
    return h


def render(name, svg, out):
    tmp = out + '.tmp.png'
    subprocess.run(['rsvg-convert', '-o', tmp], input=svg, check=True)
    q = subprocess.run(['pngquant', '--force', '--strip', '--speed', '1', '--quality', '65-95', '--output', out, tmp])
    if q.returncode != 0:  # nothing gained by quantising: keep the plain rendering
        os.replace(tmp, out)
    elif os.path.exists(tmp):
        os.remove(tmp)


def main():
    os.makedirs(OUT, exist_ok=True)
    old = load_hashes()
    new = {}
    made = 0
    for f in sorted(os.listdir(SVG)):
        if not f.endswith('.svg'):
            continue
        name = f[:-4]
        svg = open(os.path.join(SVG, f), 'rb').read()
        digest = hashlib.sha256(svg).hexdigest()[:16]
        new[name] = digest
        out = os.path.join(OUT, name + '.png')
        if old.get(name) == digest and os.path.exists(out):
            continue
        render(name, svg, out)
        made += 1
    # Pictures whose drawing was removed go too; the category icons beside them are not ours.
    for name in set(old) - set(new):
        p = os.path.join(OUT, name + '.png')
        if os.path.exists(p):
            os.remove(p)
    with open(HASHES, 'w', encoding='utf-8') as fh:
        fh.write(''.join(f'{k}\t{new[k]}\n' for k in sorted(new)))
    print(f'make_ui_icons: {made} drawn, {len(new) - made} up to date')
    return 0


if __name__ == '__main__':
    sys.exit(main())
