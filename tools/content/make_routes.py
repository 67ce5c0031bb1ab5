#!/usr/bin/env python3
"""Authors the route objects "line<id>" of the open routes from content/src/text/routes.json.

A route object holds what its route animation reveals: the polyline along great circles
through the stops, or through a stop's "port" and the "via" points on the way to it (the old
roads' towns, the sea lanes round the coasts), with vertices in the globe frame (Y up/north,
longitude 0 on +X, +90 on +Z) at a radius a little above the globe's 10; the camera stops that
follow the drawing, the waypoint labels with the vertex index at which each lights up, the
stops' icons and labels, and the end zoom. Camera stop k waits as long as the drawing needs for
the leg that ends at stop k (the line is drawn at 2 globe units per second).
"""
import json
import math
import os
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(TOOLS))
SRC = os.path.join(ROOT, 'content', 'src', 'text', 'routes.json')
OUT = os.path.join(ROOT, 'content', 'routes')
WORK = os.path.join(TOOLS, '.work')

LINE_RADIUS = 10.05
ICON_RADIUS = 10.25
LABEL_RADIUS = 10.45
STEP_DEG = 1.5           # arc between neighbouring vertices
DRAW_SPEED = 2.0         # globe units per second (lineSpeed 200 x threshold 0.01)
FIRST_STOP_TIME = 1.5
STOP_LEVEL = 5.5


def unit(lat, lng):
    la, ln = math.radians(lat), math.radians(lng)
    return (math.cos(la) * math.cos(ln), math.sin(la), math.cos(la) * math.sin(ln))


def to_latlng(v):
    x, y, z = v
    return math.degrees(math.atan2(y, math.hypot(x, z))), math.degrees(math.atan2(z, x))


def slerp(a, b, t):
    dot = max(-1.0, min(1.0, sum(p * q for p, q in zip(a, b))))
    om = math.acos(dot)
    if om < 1e-9:
        return a
    s = math.sin(om)
    return tuple((math.sin((1 - t) * om) * p + math.sin(t * om) * q) / s for p, q in zip(a, b))


def r6(v, r):
    return [round(c * r, 4) for c in v]


def arc(a, b):
    return math.degrees(math.acos(max(-1.0, min(1.0, sum(p * q for p, q in zip(a, b))))))


def build(route):
    stops = route['stops']
    units = [unit(s['lat'], s['lng']) for s in stops]
    # The line runs through each stop's "port" when it has one (a ship anchors off a city that
    # lies inland or on the coast), and through a stop's "via" points on the way to it (the sea
    # lanes round the coasts); the icons and camera stops stay at the cities.
    ports = [unit(*s['port']) if 'port' in s else u for s, u in zip(stops, units)]
    verts = [ports[0]]
    stop_index = [0]
    legs = []
    for s, b in zip(stops[1:], ports[1:]):
        leg = 0.0
        for w in [unit(*v) for v in s.get('via', [])] + [b]:
            a = verts[-1]
            ang = arc(a, w)
            n = max(2, math.ceil(ang / STEP_DEG))
            for k in range(1, n + 1):
                verts.append(slerp(a, w, k / n))
            leg += math.radians(ang) * LINE_RADIUS
        stop_index.append(len(verts) - 1)
        legs.append(leg)
    move = [{'pos': r6(units[0], 10.0), 'level': STOP_LEVEL - 0.5, 'xPercent': 0.0, 'time': FIRST_STOP_TIME}]
    for u, leg in zip(units[1:], legs):
        move.append({'pos': r6(u, 10.0), 'level': STOP_LEVEL, 'xPercent': 0.0, 'time': round(leg / DRAW_SPEED, 2)})
    rid = route['id']
    obj = {
        'name': f'line{rid}',
        **({'sea': True} if route.get('sea') else {}),
        'EarthLine': {
            'id': rid,
            'movePos': move,
            '_endLevel': route['endLevel'],
            '_endTime': route['endTime'],
            'lineSpeed': 200,
            'threshold': 0.01,
        },
        '_aniLines': [{'name': 'Line0', 'positions': [r6(v, LINE_RADIUS) for v in verts]}],
        'explain': [{'name': str(s['id']), 'position': r6(u, ICON_RADIUS),
                     'HuanYou': f'line{rid}_stop{s["id"]}_marker', 'Text (LBL)': s['name']}
                    for s, u in zip(stops, units)],
        'Points': [{'name': s['name'], 'position': r6(u, LABEL_RADIUS), 'Index': i, 'Text (LBL)': s['name']}
                   for s, u, i in zip(stops, units, stop_index)],
        'lineEarth': f'lineEarth{rid}',
        'lineOverlay': f'lineOverlay{rid}',
    }
    path = [to_latlng(v) for v in verts]
    return obj, {'id': rid, 'lineName': route['lineName'], 'path': path, 'stops': stops}


def main():
    src = json.load(open(SRC, encoding='utf-8'))
    os.makedirs(OUT, exist_ok=True)
    paths = []
    wanted = set()
    for route in src['routes']:
        if route['state'] != 1:
            continue
        if not 4 <= len(route['stops']) <= 8:
            raise SystemExit(f'route {route["id"]}: an open route has 4 to 8 stops')
        obj, p = build(route)
        name = f'line{route["id"]}.json'
        wanted |= {name, f'lineEarth{route["id"]}.png', f'lineOverlay{route["id"]}.png'}
        text = json.dumps(obj, ensure_ascii=False, indent=1) + '\n'
        target = os.path.join(OUT, name)
        if not os.path.exists(target) or open(target, encoding='utf-8').read() != text:
            with open(target, 'w', encoding='utf-8') as f:
                f.write(text)
        paths.append(p)
        total = sum(m['time'] for m in obj['EarthLine']['movePos'][1:])
        print(f'make_routes: line{route["id"]}: {len(obj["_aniLines"][0]["positions"])} vertices, '
              f'{len(obj["Points"])} labels, drawn in {total:.1f} s')
    for f in os.listdir(OUT):
        if f not in wanted and f != 'README.md':
            os.remove(os.path.join(OUT, f))
    os.makedirs(WORK, exist_ok=True)
    with open(os.path.join(WORK, 'route_paths.json'), 'w', encoding='utf-8') as f:
        json.dump(paths, f, ensure_ascii=False)


if __name__ == '__main__':
    sys.exit(main())
