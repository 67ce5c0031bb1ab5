"""Route objects: content/routes/line<id>.json -> the template "line<id>", the scene-file object
tree the route line manager instantiates under the globe's "Line". The route's animation
numbers travel on the object itself, in its EarthLine component, so there is one place that
says how a route plays:

  line<id>              EarthLine: id, camera stops (movePos), end zoom and time, speed, and
                        references to the parts below
    Line0, Line1, ...   one LineRenderer per authored polyline, points in the globe frame
    aniParent           (inactive) where the animation puts its growing copies of the lines
    aniLine             (inactive) the look of a growing copy: a LineRenderer without points
    explain             one child per stop, named by the stop id, at the stop icon's point:
      <id>/HuanYou      SpriteRenderer with the stop icon "@sprite:saLine/<icon>", and the
                        box a tap hits
      <id>/Text (LBL)   TextMesh with the stop's name, just south of the icon
    Points              (inactive) one child per waypoint label, named by the label:
      <name>            EarthLinePoint (the vertex index of Line0 that lights it) and its
                        HighlightEffect (off until lit)
      <name>/Text (LBL) its TextMesh, dimmed until lit

Icons and labels are mirrored in x (negative x scale) like the globe markers, which are turned
to the camera the same way.
"""
import jsonfmt
import math

LINE_WIDTH = 0.06
LINE_COLOUR = "#FFC83D"
ICON_SCALE = 0.3        # 128-pixel icons at 100 pixels per unit: 0.38 globe units
ICON_BOX = [1.28, 1.28, 0.02]   # the icon's own size, before ICON_SCALE
LABEL_DROP = 0.35       # globe units south of the icon
LABEL = {"fontSize": 48, "characterSize": 0.05, "anchor": "MiddleCenter", "alignment": "Center"}


def _round(v):
    return [round(float(c), 4) for c in v]


def _south(p, distance):
    """A point `distance` south of p along the globe's surface direction (same radius)."""
    x, y, z = p
    r = math.sqrt(x * x + y * y + z * z)
    lat = math.asin(y / r)
    lng = math.atan2(z, x)
    north = (-math.sin(lat) * math.cos(lng), math.cos(lat), -math.sin(lat) * math.sin(lng))
    return [-distance * c for c in north]


def _label(text, alpha=1.0):
    colour = "#FFFFFF" if alpha >= 1.0 else "#FFFFFF%02X" % round(alpha * 255)
    return dict({"type": "TextMesh", "text": text, "color": colour, "sortingOrder": 13}, **LABEL)


def template(route):
    """The scene-file text of the route's object tree."""
    name = route["name"]
    earth = route["EarthLine"]
    children = []

    def polyline(positions, order):
        return {"type": "LineRenderer", "positions": positions,
                "startWidth": LINE_WIDTH, "endWidth": LINE_WIDTH,
                "startColor": LINE_COLOUR, "endColor": LINE_COLOUR,
                "useWorldSpace": False, "sortingOrder": order}

    for line in route["_aniLines"]:
        children.append({"name": line["name"],
                         "components": [polyline([_round(p) for p in line["positions"]], 5)]})
    children.append({"name": "aniParent", "active": False})
    children.append({"name": "aniLine", "active": False, "components": [polyline([], 6)]})
    stops = []
    for stop in route["explain"]:
        stops.append({
            "name": stop["name"],
            "position": _round(stop["position"]),
            "children": [
                {"name": "HuanYou", "scale": [-ICON_SCALE, ICON_SCALE, 1],
                 "components": [{"type": "SpriteRenderer", "sprite": "@sprite:saLine/" + stop["HuanYou"],
                                 "sortingOrder": 12},
                                {"type": "BoxCollider", "size": ICON_BOX}]},
                {"name": "Text (LBL)", "position": _round(_south(stop["position"], LABEL_DROP)),
                 "scale": [-1, 1, 1], "components": [_label(stop["Text (LBL)"])]},
            ],
        })
    children.append({"name": "explain", "children": stops})
    points = []
    for point in route["Points"]:
        points.append({
            "name": point["name"],
            "position": _round(point["position"]),
            "components": [{"type": "EarthLinePoint", "Index": point["Index"]},
                           {"type": "HighlightEffect", "enabled": False}],
            "children": [{"name": "Text (LBL)", "scale": [-1, 1, 1], "components": [_label(point["Text (LBL)"], 0.2)]}],
        })
    children.append({"name": "Points", "active": False, "children": points})
    component = {
        "type": "EarthLine",
        "_aniParent": "@./aniParent",
        "_aniLines": ["@./" + line["name"] for line in route["_aniLines"]],
        "_aniLineTemplate": "@./aniLine",
        "id": earth["id"],
        "movePos": earth["movePos"],
        "_endLevel": earth["_endLevel"],
        "_endTime": earth["_endTime"],
        "lineSpeed": earth["lineSpeed"],
        "threshold": earth["threshold"],
    }
    doc = {"name": name, "objects": [{"name": name, "components": [component], "children": children}]}
    return jsonfmt.text(doc)
