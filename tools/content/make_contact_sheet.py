#!/usr/bin/env python3
"""Writes docs/contact_sheet.png (every flag, item picture, marker, route, category, 3D picture
and UI icon with its name) and docs/narration_lengths.md (the seconds of every narration)."""
import base64
import json
import os
import subprocess
import sys
from xml.sax.saxutils import escape

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(TOOLS))
CONTENT = os.path.join(ROOT, 'content')
DOCS = os.path.join(ROOT, 'docs')
FONT = "WenQuanYi Micro Hei"
CELL, PIC, COLS = 120, 96, 16


def image(path, x, y, w, h):
    d = base64.b64encode(open(path, 'rb').read()).decode()
    return (f'<image x="{x}" y="{y}" width="{w}" height="{h}" preserveAspectRatio="xMidYMid meet" '
            f'href="data:image/png;base64,{d}"/>')


def sections():
    docs = os.path.join(CONTENT, 'documents')
    kn = json.load(open(os.path.join(docs, 'knowledge.json'), encoding='utf-8'))
    sc = json.load(open(os.path.join(docs, 'scenic.json'), encoding='utf-8'))
    d3 = json.load(open(os.path.join(docs, '3d.json'), encoding='utf-8'))
    line = json.load(open(os.path.join(docs, 'routes.json'), encoding='utf-8'))
    moon = json.load(open(os.path.join(docs, 'moon.json'), encoding='utf-8'))
    pic = lambda *p: os.path.join(CONTENT, 'pictures', *p)
    stem = lambda f: os.path.splitext(os.path.basename(f))[0]
    out = []
    flags = [(pic('country', stem(c['coverImg']) + '.png'), c['name'])
             for g in kn['content'][0]['allCountryData'] for c in g['countryList']]
    out.append(('国家旗帜 Flags', flags))
    items = [d for c in kn['content'][1:] for d in c['allData']] + [d for c in sc['content'] for d in c['allData']] + [moon]
    out.append(('条目图片 Item pictures', [(pic('common', stem(d['coverImg']) + '.png'), d['name']) for d in items]))
    markers = []
    for d in items:
        base = stem(d['earthShowImg'])
        p = pic('frames', base, '1.png') if d['isDynamicDiagram'] else pic('earth', base + '.png')
        markers.append((p, d['name'] + (' ▶' if d['isDynamicDiagram'] else '')))
    out.append(('地球标记 Globe markers (▶ animated, first frame)', markers))
    out.append(('3D 模型 3D list', [(pic('sa3D', d['modelUrl'] + '.png'), d['name']) for d in d3['content']]))
    routes = []
    for r in line['content']:
        routes.append((pic('line', stem(r['lineIcon']) + '.png'), r['lineName']))
        routes += [(pic('line', stem(s['detailImg']) + '.png'), s['name']) for s in r['allData']]
    out.append(('环游路线 Routes', routes))
    cats = [(pic('ui', c['categoryName'] + '@2x.png'), c['categoryName']) for c in kn['content']]
    cats += [(pic('ui', stem(c['icon']) + '.png'), c['categoryName']) for c in sc['content']]
    out.append(('分类图标 Category icons', cats))
    svg = os.path.join(CONTENT, 'ui', 'svg')
    ui = sorted(f[:-4] for f in os.listdir(svg) if f.endswith('.svg')) if os.path.isdir(svg) else []
    out.append(('界面图标 UI icons', [(pic('ui', n + '.png'), n) for n in ui]))
    return out


def contact_sheet():
    parts, y = [], 10
    for title, cells in sections():
        parts.append(f'<text x="12" y="{y + 26}" font-family="{FONT}" font-size="22" fill="#263238">{escape(title)}</text>')
        y += 40
        for i, (path, label) in enumerate(cells):
            x, yy = 10 + (i % COLS) * CELL, y + (i // COLS) * (CELL + 18)
            parts.append(f'<rect x="{x}" y="{yy}" width="{CELL - 8}" height="{CELL + 10}" rx="8" fill="#FFFFFF"/>')
            parts.append(image(path, x + (CELL - 8 - PIC) / 2, yy + 4, PIC, PIC))
            parts.append(f'<text x="{x + (CELL - 8) / 2}" y="{yy + CELL + 2}" font-family="{FONT}" font-size="13" '
                         f'text-anchor="middle" fill="#37474F">{escape(label)}</text>')
        y += ((len(cells) + COLS - 1) // COLS) * (CELL + 18) + 10
    w = 20 + COLS * CELL
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{y}" viewBox="0 0 {w} {y}">'
           f'<rect width="{w}" height="{y}" fill="#ECEFF1"/>{"".join(parts)}</svg>')
    os.makedirs(DOCS, exist_ok=True)
    out = os.path.join(DOCS, 'contact_sheet.png')
    tmp = out + '.tmp.png'
    subprocess.run(['rsvg-convert', '-o', tmp], input=svg.encode('utf-8'), check=True)
    r = subprocess.run(['pngquant', '--force', '--strip', '--quality', '60-90', '--output', out, tmp])
    if r.returncode != 0:
        os.replace(tmp, out)
    elif os.path.exists(tmp):
        os.remove(tmp)


def narration_lengths():
    docs = os.path.join(CONTENT, 'documents')
    dur = {}
    for line in open(os.path.join(CONTENT, 'src', 'durations.tsv'), encoding='utf-8').read().splitlines()[1:]:
        f = line.split('\t')
        dur[f[0]] = float(f[1])
    kn = json.load(open(os.path.join(docs, 'knowledge.json'), encoding='utf-8'))
    sc = json.load(open(os.path.join(docs, 'scenic.json'), encoding='utf-8'))
    d3 = json.load(open(os.path.join(docs, '3d.json'), encoding='utf-8'))
    moon = json.load(open(os.path.join(docs, 'moon.json'), encoding='utf-8'))
    line = json.load(open(os.path.join(docs, 'routes.json'), encoding='utf-8'))
    rows = []
    for g in kn['content'][0]['allCountryData']:
        rows += [(f'国家 / {g["countryCategory"]}', c) for c in g['countryList']]
    for c in kn['content'][1:]:
        rows += [(c['categoryName'], d) for d in c['allData']]
    for c in sc['content']:
        rows += [(f'美景 / {c["categoryName"]}', d) for d in c['allData']]
    rows += [('3D', d) for d in d3['content']] + [('月球', moon)]
    out = ['# Narration lengths', '',
           'Seconds of every narration of the packaged content, as synthesised (speech plus the lead-in '
           'and closing pauses). Generated by `tools/content/make_contact_sheet.py`.', '',
           '| Group | Name | English name | Chinese narration (s) | English narration (s) |', '|---|---|---|---|---|']
    total = 0.0
    for group, d in rows:
        zh, en = dur[d['audioUrl']], dur[d['audioEnUrl']]
        total += zh + en
        out.append(f'| {group} | {d["name"]} | {d["nameEn"]} | {zh:.1f} | {en:.1f} |')
    out += ['', '| Route | Stop | Chinese narration (s) |', '|---|---|---|']
    for r in line['content']:
        out.append(f'| {r["lineName"]} | (route) | {dur[r["audioUrl"]]:.1f} |')
        total += dur[r['audioUrl']]
        for s in r['allData']:
            out.append(f'| {r["lineName"]} | {s["name"]} | {dur[s["audioUrl"]]:.1f} |')
            total += dur[s['audioUrl']]
    out += ['', f'In all: {total / 60:.1f} minutes of narration.', '']
    with open(os.path.join(DOCS, 'narration_lengths.md'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(out))


def main():
    contact_sheet()
    narration_lengths()
    print('make_contact_sheet: docs/contact_sheet.png, docs/narration_lengths.md')


if __name__ == '__main__':
    sys.exit(main())
