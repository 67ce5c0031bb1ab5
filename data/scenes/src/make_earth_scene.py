#!/usr/bin/env python3
"""Writes the globe scene data/scenes/Earth1.1.json, its three marker templates, its shared
materials and the tree picture. Run from anywhere; the outputs are the same byte for byte.

The country shapes under "Gjxq" come from content/src/countries.tsv (their order) and the
anchors in content/outlines/<key>.glb; each shape object stands at its anchor, and its child of
the same name carries the packaged mesh data/outlines/<key>.glb shifted back by minus the anchor.
"""
import json
import math
import os
import struct
import zlib

import main_ui

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
DATA = os.path.join(ROOT, "data")


def r(v, n=4):
    return round(v + 0.0, n)


def globe_point(lng, lat, radius):
    la, lo = math.radians(lat), math.radians(lng)
    return [radius * math.cos(la) * math.cos(lo), radius * math.sin(la), radius * math.cos(la) * math.sin(lo)]


def lying_flat(lng, lat):
    """Euler angles (Z, X, Y order) of an object lying on the globe: its forward points into the
    globe (read by a camera looking at the surface) and its up runs north."""
    d = globe_point(lng, lat, 1.0)
    f = [-d[0], -d[1], -d[2]]
    north = [-math.sin(math.radians(lat)) * math.cos(math.radians(lng)), math.cos(math.radians(lat)),
             -math.sin(math.radians(lat)) * math.sin(math.radians(lng))]
    u = north
    # Left-handed: right = up x forward.
    rgt = [u[1] * f[2] - u[2] * f[1], u[2] * f[0] - u[0] * f[2], u[0] * f[1] - u[1] * f[0]]
    x = math.degrees(math.asin(max(-1.0, min(1.0, -f[1]))))
    y = math.degrees(math.atan2(f[0], f[2]))
    z = math.degrees(math.atan2(rgt[1], u[1]))
    return [r(x % 360, 3), r(y % 360, 3), r(z % 360, 3)]


def read_anchor(key):
    data = open(os.path.join(ROOT, "content", "outlines", key + ".glb"), "rb").read()
    size = struct.unpack_from("<I", data, 12)[0]
    doc = json.loads(data[20:20 + size].decode("utf-8"))
    return doc["nodes"][0]["extras"]["anchor"]


def countries():
    keys = []
    with open(os.path.join(ROOT, "content", "src", "countries.tsv"), encoding="utf-8") as f:
        next(f)
        for line in f:
            if line.strip():
                keys.append(line.split("\t")[0])
    if os.path.exists(os.path.join(ROOT, "content", "outlines", "beiaierlan.glb")) and "beiaierlan" not in keys:
        keys.insert(keys.index("yingguo") + 1 if "yingguo" in keys else len(keys), "beiaierlan")
    return keys


def rect(anchor_min, anchor_max, pos, size, pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def full():
    return rect((0, 0), (1, 1), (0, 0), (0, 0))


def text(s, size, color, align="MiddleCenter"):
    return {"type": "Text", "text": s, "fontSize": size, "color": color, "alignment": align, "raycastTarget": False}


OCEANS = [  # name, pinyin, lng, lat
    ("北冰洋", "beibingyang", 20, 82),
    ("太平洋", "taipingyang", -160, 8),
    ("太平洋", "taipingyang (1)", 165, 28),
    ("大西洋", "daxiyang", -38, 25),
    ("大西洋", "daxiyang (1)", -18, -22),
    ("印度洋", "yinduyang", 78, -18),
    ("南大洋", "nandayang", 20, -62),
]
SEAS = [
    ("百慕大", "baimuda", -64.8, 32.3),
    ("南海", "nanhai", 114, 14),
    ("东海", "donghai", 125.5, 29),
    ("黄海", "huanghai", 123.5, 36),
    ("日本海", "ribenhai", 135, 40),
    ("地中海", "dizhonghai", 17, 35),
    ("黑海", "heihai", 34, 43.2),
    ("红海", "honghai", 38.5, 20),
    ("阿拉伯海", "alabohai", 64, 15),
    ("孟加拉湾", "mengjialawan", 89, 14),
    ("加勒比海", "jialebihai", -75, 15),
    ("墨西哥湾", "moxigewan", -90, 25),
    ("北海", "beihai", 3, 56),
    ("白令海", "bailinghai", -178, 58),
    ("珊瑚海", "shanhuhai", 155, -18),
    ("塔斯曼海", "tasimanhai", 160, -40),
    ("鄂霍次克海", "ehuocikehai", 150, 55),
    ("波罗的海", "boluodihai", 19.5, 57),
]


def label(name, pinyin, lng, lat, radius, font_size, char_size, material):
    return {"name": pinyin, "position": [r(v) for v in globe_point(lng, lat, radius)],
            "rotation": lying_flat(lng, lat),
            "children": [{"name": "Text (LBL)", "components": [
                {"type": "TextMesh", "text": name, "fontSize": font_size, "characterSize": char_size,
                 "anchor": "MiddleCenter", "alignment": "Center", "material": material}]}]}


def tree(name, lng, lat):
    return {"name": name, "position": [r(v) for v in globe_point(lng, lat, 10.02)],
            "components": [
                {"type": "SpriteRenderer", "sprite": {"texture": "textures/tree.png", "pixelsPerUnit": 160,
                                                      "pivot": [0.5, 0.0], "rect": TREE_RECT},
                 "material": "materials/Trees", "sortingOrder": 5},
                {"type": "LookAtCam", "path": 6}]}


def globe():
    # Each country stands at its anchor (a point of the globe frame: the view flies there); its
    # outline, named like the country, is what a tap on the country hits. The outline is picked
    # by its own triangles but not drawn: the picked country shows through the globe's overlay
    # texture, and the category browser lights single outlines by their renderer.
    shapes = []
    for key in countries():
        a = read_anchor(key)
        shapes.append({"name": key, "position": [r(v, 5) for v in a], "children": [
            {"name": key, "position": [r(-v, 5) for v in a], "components": [
                {"type": "MeshRenderer", "enabled": False, "mesh": "outlines/" + key + ".glb",
                 "material": "materials/CountryShape"},
                {"type": "MeshCollider"}]}]})
    return {
        "name": "Earth",
        "components": [
            {"type": "EarthPoints", "myLocation": "@/Earth/Earth/myLocation"},
            {"type": "MeshRenderer", "mesh": "sphere:10",
             "material": {"name": "Earth", "shader": "Globe", "_blend": 0}},
            # "Globe/Far" while the near picture does not show.
            {"type": "GlobeSurface"},
            # A tap on the bare globe: the outlines (10.02) and markers stand above it.
            {"type": "SphereCollider", "radius": 10},
            # The sky turns with the globe's spin.
            {"type": "RotateSkybox"},
            {"type": "HighlightEffect", "glowWidth": 3, "glowColor": [0.45, 0.8, 1.0, 0.85],
             "includeChildren": False},
        ],
        "children": [
            # The surface in finer tiles under a near camera, faded in over the globe's own.
            {"name": "EarthTiles", "components": [{"type": "EarthTiles"}]},
            # The night layer: its material and renderer hold the city lights and whether they
            # show, the globe's shader draws them (NightLights), so it has no shell of its own.
            {"name": "EarthNight", "components": [
                {"type": "MeshRenderer",
                 "material": {"name": "EarthNight", "shader": "Globe/Night"}},
                {"type": "NightLights"}]},
            {"name": "EarthOther", "components": [
                {"type": "MeshRenderer", "mesh": "shell:10.03",
                 "material": {"name": "EarthOther", "shader": "Globe/Overlay"}}]},
            # The played route's picture on the globe, shown once its animation has ended.
            {"name": "EarthLine", "components": [
                {"type": "MeshRenderer", "enabled": False, "mesh": "shell:10.04",
                 "material": {"name": "EarthLine", "shader": "Unlit/Transparent"}}]},
            {"name": "Line"},
            {"name": "Gjxq", "children": shapes},
            {"name": "Trees", "active": False, "children": [
                {"name": "shu", "children": [
                    {"name": "riben", "children": [
                        tree("树松1", 138.7, 35.4), tree("树松2", 140.1, 37.0), tree("树松3", 136.2, 35.9)]},
                    {"name": "zhongguo", "children": [
                        tree("树松1", 110.5, 29.3), tree("树松2", 117.3, 30.4), tree("树松3", 103.0, 30.7)]},
                    {"name": "jianada", "children": [
                        tree("树松1", -120.0, 56.0), tree("树松2", -100.0, 54.0), tree("树松3", -78.0, 50.0)]},
                    {"name": "baxi", "children": [
                        tree("树松1", -62.0, -4.0), tree("树松2", -55.0, -8.0), tree("树松3", -66.0, -9.0)]},
                ]}]},
            {"name": "Text", "children": [
                label(n, p, lo, la, 10.06, 64, 0.16, "materials/DaYang") for n, p, lo, la in OCEANS]},
            {"name": "Text (1)", "children": [
                {"name": "Others", "children": [
                    label(n, p, lo, la, 10.06, 48, 0.085, "materials/XiaoYang") for n, p, lo, la in SEAS]}]},
            # Markers leave at the globe's edge: faded out before their point reaches the limb,
            # not drawn or tapped beyond it.
            # Where places crowd, markers gather into a bubble with their count; the sea names
            # stay free of markers.
            {"name": "Img", "components": [
                {"type": "MarkerHorizon", "radius": 10, "fadeDegrees": 8},
                {"type": "MarkerDeclutter", "bubblePixels": 100, "bubbleTemplate": "@template:markerBubble"}],
             "children": [{"name": "KN"}, {"name": "SC"}]},
            {"name": "myLocation", "components": [
                {"type": "SpriteRenderer", "sprite": {"texture": "textures/tree.png", "pixelsPerUnit": 400,
                                       "rect": TREE_RECT},
                 "sortingOrder": 15}]},
        ],
    }


def moon():
    # It shows about 120 px of its 2048 px picture's half: a quarter of the picture draws the same.
    # A coarser sphere than the globe's: at that size 48 columns stray from a circle by a sixth of
    # a pixel, and the globe's 96 drew triangles of a few pixels each, costly to rasterize.
    return {"name": "moon", "position": [21, 7, -3], "rotation": [0, 90, 0], "components": [
        {"type": "MeshRenderer", "mesh": "sphere:2.7:48",
         "material": {"name": "Moon", "shader": "Globe/Moon",
                      "_MainTex": {"texture": "textures/moon.jpg", "droppedLevels": 2}}},
        {"type": "SphereCollider", "radius": 2.7},
        # Lit for its real age as the camera sees it, not by the globe's sun.
        {"type": "MoonPhase"}]}


def waypoints():
    # Far end first: the whole globe with room around it, then closer and higher, so that at
    # each position the camera looks down from the middle of that position's tilt range (the
    # globe camera's flights and drag limits assume it).
    mins = [-60, -58, -55, -52, -50, -47, -44, -41, -38, -35]
    maxs = [60, 70, 80, 90, 100, 108, 116, 125, 134, 142]
    pts = []
    for i in range(11):
        t = i / 10.0
        dist = 36.0 - 23.0 * (t ** 0.9)
        k = min(i, 9)
        e = math.radians((mins[k] + maxs[k]) / 2.0)
        pts.append([0, r(dist * math.sin(e), 3), r(-dist * math.cos(e), 3)])
    return pts


def download_canvas():
    return {
        # The download screen: a friendly sky with the bar, the file and megabyte line and the
        # percentage. The cover hides the progress until a download with bytes to fetch
        # reports; the failure view shows only when a download fails.
        "name": "CanvasDownload",
        "components": [
            {"type": "RectTransform"},
            {"type": "Canvas", "sortingOrder": 100},
            {"type": "CanvasScaler", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5},
            {"type": "CanvasDownload", "_slider": "@/CanvasDownload/bar", "_text1": "@/CanvasDownload/text1",
             "_text2": "@/CanvasDownload/text2", "_mask1": "@/CanvasDownload/mask1",
             "_bg1": "@/CanvasDownload/bg1", "_btnBack": "@/CanvasDownload/mask1/card/btnBack"},
        ],
        "children": [
            {"name": "sky", "components": [
                full(), {"type": "RoundedImage", "color": "#FFFFFF", "cornerRadius": 0,
                         "gradient": {"rotation": -90, "keys": [[0, "#7FD3FF"], [1, "#2E7BD6"]]}}]},
            {"name": "sun", "components": [
                rect((1, 1), (1, 1), (-260, -200), (220, 220)),
                {"type": "RoundedImage", "color": "#FFD54A", "cornerRadius": 110}]},
            {"name": "cloud1", "components": [
                rect((0, 1), (0, 1), (330, -230), (360, 110)),
                {"type": "RoundedImage", "color": "#FFFFFFE0", "cornerRadius": 55}]},
            {"name": "cloud2", "components": [
                rect((0, 1), (0, 1), (520, -300), (260, 90)),
                {"type": "RoundedImage", "color": "#FFFFFFC8", "cornerRadius": 45}]},
            {"name": "planet", "components": [
                rect((0.5, 0.5), (0.5, 0.5), (0, 170), (300, 300)),
                {"type": "RoundedImage", "color": "#FFFFFF", "cornerRadius": 150,
                 "gradient": {"rotation": -45, "keys": [[0, "#5BD17A"], [1, "#1E9E5A"]]}}]},
            {"name": "title", "components": [
                rect((0.5, 0.5), (0.5, 0.5), (0, -60), (1400, 110)),
                text("小小地球，马上出发！", 76, "#FFFFFF")]},
            {"name": "bar", "components": [
                rect((0.5, 0.5), (0.5, 0.5), (0, -190), (1100, 64)),
                {"type": "Slider", "fillRect": "@/CanvasDownload/bar/Fill Area/Fill", "value": 0,
                 "interactable": False}],
             "children": [
                 {"name": "Background", "components": [
                     full(), {"type": "RoundedImage", "color": "#FFFFFF", "cornerRadius": 32, "outlineWidth": 0}]},
                 {"name": "Fill Area", "components": [rect((0, 0), (1, 1), (0, 0), (-16, -16))], "children": [
                     {"name": "Fill", "components": [
                         full(), {"type": "RoundedImage", "color": "#FFFFFF", "cornerRadius": 24,
                                  "raycastTarget": False,
                                  "gradient": {"rotation": 0, "keys": [[0, "#FFB21E"], [1, "#FF7A59"]]}}]}]}]},
            {"name": "text1", "components": [
                rect((0.5, 0.5), (0.5, 0.5), (-120, -275), (900, 60)),
                text("", 36, "#FFFFFF", "MiddleLeft")]},
            {"name": "text2", "components": [
                rect((0.5, 0.5), (0.5, 0.5), (450, -275), (200, 60)),
                text("0.00%", 40, "#FFF4B8", "MiddleRight")]},
            {"name": "bg1", "components": [
                rect((0.5, 0.5), (0.5, 0.5), (0, -230), (1200, 200)),
                {"type": "RoundedImage", "color": "#2E7BD6", "cornerRadius": 40}],
             "children": [{"name": "Text", "components": [
                 full(), text("正在打开地球，请稍等一下下……", 44, "#FFFFFF")]}]},
            {"name": "mask1", "active": False, "components": [
                full(), {"type": "Image", "color": "#0B2A4ACC"}],
             "children": [
                 {"name": "card", "components": [
                     rect((0.5, 0.5), (0.5, 0.5), (0, 0), (1000, 520)),
                     {"type": "RoundedImage", "color": "#FFFFFF", "cornerRadius": 48}],
                  "children": [
                      {"name": "Text", "components": [
                          rect((0.5, 1), (0.5, 1), (0, -150), (900, 100)),
                          text("哎呀，网络开小差了", 60, "#1D3557")]},
                      {"name": "Text (1)", "components": [
                          rect((0.5, 1), (0.5, 1), (0, -250), (900, 80)),
                          text("请检查网络后再回来看看地球吧", 38, "#5C7A99")]},
                      {"name": "btnBack", "components": [
                          rect((0.5, 0), (0.5, 0), (0, 110), (320, 100)),
                          {"type": "RoundedImage", "color": "#FFFFFF", "cornerRadius": 50,
                           "gradient": {"rotation": -90, "keys": [[0, "#FFE27A"], [1, "#FFB21E"]]}},
                          {"type": "Button"}],
                       "children": [{"name": "Text (LBL)", "components": [
                           full(), text("返回", 44, "#5A3A00")]}]}]}]},
        ],
    }


def scene():
    return {
        "name": "Earth1.1",
        "objects": [
            {"name": "MainManager", "components": [{
                "type": "MainManager", "aAManager": "@/AAManager", "earthWebRequest": "@/EarthWebRequest",
                "audioManager": "@/AudioManager", "goMoon": "@/MoonPlace/moon",
                "spriteTemplate": "@template:spriteTemplate",
                "spriteCountryTemplate": "@template:spriteCountryTemplate",
                "spriteGifTemplate": "@template:spriteGifTemplate",
                "uI3D": "@/UI3D", "modelParent": "@/Model", "postProcessing": "@/PostProcessing",
                # Marker sizes for the packaged pictures (128-pixel markers, 128-pixel-high flags).
                "spritesScale": 0.3, "spritesCountryScale": 0.15}]},
            {"name": "AAManager", "components": [{"type": "AAManager"}]},
            {"name": "EarthWebRequest", "components": [{"type": "EarthWebRequest"}]},
            # The host addresses these two by name: "CrossPlatform" takes "ReceiveMsg",
            # "AndroidVSVistar" takes "ReceiveAndroidMsg".
            {"name": "CrossPlatform", "components": [{"type": "CrossPlatform"}]},
            {"name": "AndroidVSVistar", "components": [{"type": "AndroidVSVistar"}]},
            guarded(main_ui.main_ui()),
            main_ui.ui3d(),
            main_ui.ui3d_ani(),
            # Stop icons draw over the globe and the route lines.
            {"name": "LineManager", "components": [
                {"type": "LineManager", "_spriteTopMat": {"name": "SpriteTop", "shader": "Sprites/OnTop"}}]},
            {"name": "Lights", "children": [
                # Shines from where the Sun stands at the moment shown and turns with the globe;
                # the model view, with the globe away, keeps this angle.
                {"name": "SunLight", "rotation": [10, 72, 0],
                 "components": [{"type": "Light", "color": "#FFF8EE", "intensity": 1.05},
                                {"type": "SunLight", "earth": "@/Earth/Earth"}]},
                # Switched on while a route draws: light from the camera's side, so a route
                # that runs into the night side stays readable. The sun stays on throughout.
                {"name": "EarthLight", "active": False, "rotation": [0, 0, 0],
                 "components": [{"type": "Light", "color": "#FFF4E0", "intensity": 0.45}]},
                # The model view's key light, from above on the +X +Z side. The globe's light
                # stays on and reaches a model's -X side; this one lights the sides that one
                # misses, so no face is lit twice into plain white and the -Z side, lit only a
                # little, stays in shade for the shape to read.
                {"name": "ModelLight", "active": False, "rotation": [33, 226, 0],
                 "components": [{"type": "Light", "color": "#FFFFFF", "intensity": 1.0}]}]},
            # The tilt pivot holds the globe; the globe turns about its own polar axis.
            {"name": "Earth", "children": [globe()]},
            # The Moon's place: beside the globe and a little behind it, outside the globe's spin
            # and tilt, so drags and the self-spin never swing it in front of the globe. Seen from
            # every camera position on the path it stays clear of the globe's disc; from the far
            # end it sits to the right of the globe where a child can tap it. The place stays
            # active while the model view hides the Moon, so the Moon can be found again.
            {"name": "MoonPlace", "children": [moon()]},
            # The model view's stage: the close-up model is placed under it and the camera's
            # rotate control orbits it while the globe is hidden.
            {"name": "Model"},
            # The globe view's colour grading, off in the model view. Neutral values: the globe
            # keeps its look, and a neutral volume costs no extra pass.
            {"name": "PostProcessing", "components": [
                {"type": "PostProcessVolume", "exposure": 1, "contrast": 1, "saturation": 1, "vignette": 0}]},
            {"name": "CameraPath", "components": [{"type": "SmoothPath", "waypoints": waypoints()}]},
            {"name": "CM vcam", "components": [
                {"type": "PathDolly", "path": "@/CameraPath"},
                {"type": "VirtualCamera", "lookAt": "@/Earth", "fieldOfView": 50}]},
            {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -36], "components": [
                {"type": "Camera", "fieldOfView": 50, "nearClipPlane": 0.3, "farClipPlane": 400,
                 "clearFlags": "Skybox", "backgroundColor": "#123A66"},
                {"type": "Skybox", "material": {"name": "Skybox", "shader": "Skybox/Panoramic",
                                                "_MainTex": "textures/skybox.jpg", "_Exposure": 0.55,
                                                "_Rotation": 0}},
                {"type": "CameraDirector"},
                # The model view's orbit, switched on by it. The tallest packaged model (16 high)
                # fills most of the height at the nearest distance; the farthest is where the
                # view from the 3D list swings in from.
                {"type": "CamRotateControl", "enabled": False, "target": "@/Model", "distance": 29,
                 "distanceMin": 15, "distanceMax": 60}]},
            {"name": "CamOp", "components": [{"type": "CamOp", "cvc": "@/CM vcam", "csp": "@/CameraPath",
                                               "_transEarth": "@/Earth/Earth"}]},
            {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
            download_canvas(),
            {
                # The five sound channels, found by child name. The scene music and an item's own
                # music loop until paused or stopped; narration, names and clicks play once.
                "name": "AudioManager",
                "components": [{"type": "AudioManager"}],
                "children": [
                    {"name": "asBgm", "components": [{"type": "AudioSource", "clip": "audio/bgm.mp3", "loop": True, "volume": 0.5}]},
                    {"name": "asClickSound", "components": [{"type": "AudioSource", "clip": "audio/click.mp3", "volume": 0.8}]},
                    {"name": "asItem", "components": [{"type": "AudioSource"}]},
                    {"name": "asItemName", "components": [{"type": "AudioSource"}]},
                    {"name": "asItemBg", "components": [{"type": "AudioSource", "loop": True, "volume": 0.5}]},
                ],
            },
            # The small UI behaviours' own canvases, over the main UI and under the download screen.
            tip_canvas(),
            overlay_canvas(),
            log_canvas(),
            {"name": "ClickLogger", "components": [{"type": "GetClickBtn"}, {"type": "ClickRayCastHitControl"}]},
            # Taps on the globe: the Moon, route stops, country outlines and markers.
            {"name": "EarthClick", "components": [{"type": "EarthClick"}]},
        ],
    }


# The main UI's elements over the globe, by path under "UIMain": a press that starts on one of
# them must not turn or zoom the globe.
GUARDED = ["panelMenu2", "btnMenuTopic", "panelTopic/bg", "panelList/bg", "panelList/bg/btnHidePanelList",
           "panelList/btnShowPanelList", "panelTop/bg", "popDetail", "panelCountry/bg", "panelCommon/bg"]


def guarded(ui):
    for path in GUARDED:
        o = ui
        for part in path.split("/"):
            o = next(c for c in o["children"] if c["name"] == part)
        o["components"].append({"type": "OnUIClicked", "can": "@/" + ui["name"]})
    return ui


def scaled_canvas(sorting):
    return [{"type": "RectTransform"}, {"type": "Canvas", "sortingOrder": sorting},
            {"type": "CanvasScaler", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5}]


def tip_canvas():
    # A dark rounded card centred near the top, well inside the outer 24 px, with one line of
    # 40 px text; see-through to touches, so a tip never swallows a tap meant for the globe.
    return {"name": "CanvasTip",
            "components": scaled_canvas(90) + [{"type": "CanvasTip", "cgTip": "@/CanvasTip/cgTip"}],
            "children": [
                {"name": "cgTip", "components": [
                    rect((0.5, 1), (0.5, 1), (0, -112), (880, 112)),
                    {"type": "CanvasGroup", "alpha": 0, "interactable": False, "blocksRaycasts": False},
                    {"type": "RoundedImage", "color": "#0B2A4AE6", "cornerRadius": 28, "raycastTarget": False}],
                 "children": [{"name": "Text", "components": [
                     rect((0, 0), (1, 1), (0, 0), (-64, 0)), text("", 40, "#FFFFFF")]}]}]}


def overlay_canvas():
    # The picture laid over the globe after a route's animation: switched on by the route's end
    # and off by a topic switch. Touches pass through it.
    return {"name": "CanvasOverlay",
            "components": scaled_canvas(-10) + [
                {"type": "CanvasOverlay", "rawImage": "@/CanvasOverlay/RawImage"}],
            "children": [{"name": "RawImage", "components": [
                full(), {"type": "RawImage", "enabled": False, "color": "#0B2A4A33", "raycastTarget": False}]}]}


def log_canvas():
    # The developer overlay: the log down the left, the frame rate at the top right.
    return {"name": "LogCanvas", "active": False,
            "components": scaled_canvas(200) + [
                {"type": "LogCanvas", "text": "@/LogCanvas/text", "text1": "@/LogCanvas/text1"}],
            "children": [
                {"name": "text", "components": [
                    rect((0, 0), (0, 1), (40, 0), (900, -80), pivot=(0, 0.5)),
                    text("", 28, "#FFFFFF", "UpperLeft")]},
                {"name": "text1", "components": [
                    rect((1, 1), (1, 1), (-40, -40), (400, 60), pivot=(1, 1)),
                    text("", 32, "#FFF4B8", "UpperRight")]}]}


# The tap area of a still marker: the packaged marker pictures are 128 pixels at 100 pixels per
# unit, centred, and the loading pipeline fits the box to the picture a marker gets (flags differ
# in width). An animated marker has none until its first frame shows: the frame gives its box.
MARKER_BOX = {"type": "BoxCollider", "center": [0, 0, 0], "size": [1.28, 1.28, 0.02]}


# Markers draw over the globe and its night and overlay shells (no depth test): a marker stands
# whole on its place, and the horizon rule of the marker container decides which are seen.
def marker_template(name, extra):
    return {"name": name, "object": {"name": name, "components": [
        {"type": "SpriteRenderer", "sortingOrder": 10, "material": "materials/Markers"},
        {"type": "LookAtCam", "path": 6}] + extra}}


# The bubble that stands for a group of markers: a white disc in a calm blue ring with the count
# in large dark-blue figures. The declutter turns it to face the screen and sizes it in pixels.
def bubble_template():
    name = "markerBubble"
    return {"name": name, "object": {"name": name, "components": [
        {"type": "SpriteRenderer", "sprite": {"texture": "textures/bubble.png", "pixelsPerUnit": 128},
         "material": "materials/Markers", "sortingOrder": 20},
        {"type": "BoxCollider", "center": [0, 0, 0], "size": [1, 1, 0.02]},
        {"type": "MarkerBubble", "zoomSteps": 3}],
        "children": [{"name": "count", "position": [0, -0.02, 0], "components": [
            {"type": "TextMesh", "text": "2", "fontSize": 64, "characterSize": 0.072, "color": "#1D3557",
             "anchor": "MiddleCenter", "alignment": "Center", "material": "materials/BubbleCount"}]}]}}


def bubble_picture():
    # 128 px: a soft shadow, a white disc, a 9 px blue ring; edges smoothed over one pixel.
    w = h = 128
    px = [0] * (w * h * 4)
    cx = cy = 63.5
    outer, ring = 58.0, 9.0
    for y in range(h):
        for x in range(w):
            d = math.hypot(x - cx, y - cy)
            ds = math.hypot(x - cx, y - cy - 3)
            shadow = max(0.0, min(1.0, (outer + 4 - ds) / 6.0)) * 0.28
            disc = max(0.0, min(1.0, outer + 0.5 - d))
            inner = max(0.0, min(1.0, outer - ring + 0.5 - d))
            # blue ring outside, white inside
            r_, g_, b_ = (46 * (1 - inner) + 255 * inner, 123 * (1 - inner) + 255 * inner,
                          214 * (1 - inner) + 255 * inner)
            a = disc + shadow * (1 - disc)
            if a <= 0:
                continue
            k = disc / a
            i = (y * w + x) * 4
            px[i:i + 4] = [int(r_ * k + 11 * (1 - k)), int(g_ * k + 42 * (1 - k)), int(b_ * k + 74 * (1 - k)),
                           int(round(255 * a))]
    return png(w, h, px)


def png(width, height, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# The tree is 64 x 96 on a 64 x 128 picture (the rows above it clear): a picture with sides of
# powers of two samples like the globe's other pictures, so its sprites draw with the same
# compiled program instead of one of their own. Its sprites take the lower 96 rows.
TREE_RECT = [0, 0, 64, 96]


def tree_picture():
    w, h, pad = 64, 96, 32
    px = [0] * (w * (h + pad) * 4)
    def put(x, y, c):
        i = ((y + pad) * w + x) * 4
        px[i:i + 4] = c
    for y in range(h):
        for x in range(w):
            cx = x - w / 2 + 0.5
            if y >= 80 and abs(cx) <= 5:
                put(x, y, [120, 78, 40, 255])
            for top, bottom, half in ((4, 40, 20), (22, 62, 26), (42, 84, 31)):
                if top <= y < bottom and abs(cx) <= half * (y - top) / (bottom - top) + 1:
                    shade = 40 if cx < 0 else 0
                    put(x, y, [40 + shade // 2, 150 + shade, 60 + shade // 2, 255])
    return png(w, h + pad, px)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text if isinstance(text, bytes) else text.encode("utf-8"))


def main():
    header = ("// The globe scene (written by data/scenes/src/make_earth_scene.py). The main manager is\n"
              "// created first: the other objects reach it through its static instance.\n")
    write(os.path.join(DATA, "scenes", "Earth1.1.json"),
          header + json.dumps(scene(), ensure_ascii=False, indent=1) + "\n")
    templates = {
        "spriteTemplate": marker_template("spriteTemplate", [MARKER_BOX]),
        "spriteCountryTemplate": marker_template("spriteCountryTemplate", [MARKER_BOX]),
        "spriteGifTemplate": marker_template("spriteGifTemplate", [{"type": "SpriteGif"}]),
        "markerBubble": bubble_template(),
    }
    for name, t in templates.items():
        write(os.path.join(DATA, "templates", name + ".json"),
              "// A globe marker (written by data/scenes/src/make_earth_scene.py).\n"
              + json.dumps(t, ensure_ascii=False, indent=1) + "\n")
    for name, t in main_ui.templates().items():
        write(os.path.join(DATA, "templates", name + ".json"),
              "// A list part of the main UI (written by data/scenes/src/make_earth_scene.py).\n"
              + json.dumps({"name": name, "object": t}, ensure_ascii=False, indent=1) + "\n")
    materials = {
        "DaYang": {"shader": "Text", "_FaceColor": [1, 1, 1, 1], "_Color": [0.85, 0.95, 1, 0.9]},
        "XiaoYang": {"shader": "Text", "_FaceColor": [1, 1, 1, 0], "_Color": [0.9, 0.97, 1, 0.95]},
        "Trees": {"shader": "Sprites/Default", "_Color": [1, 1, 1, 0]},
        "CountryShape": {"shader": "Unlit/Transparent", "_Color": [1.0, 0.84, 0.29, 0.55]},
        "Markers": {"shader": "Sprites/OnTop"},
        # The count draws after the bubble it sits on.
        "BubbleCount": {"shader": "Text", "renderQueue": 4001},
    }
    for name, m in materials.items():
        write(os.path.join(DATA, "materials", name + ".json"), json.dumps(m, indent=1) + "\n")
    write(os.path.join(DATA, "textures", "tree.png"), tree_picture())
    write(os.path.join(DATA, "textures", "bubble.png"), bubble_picture())


if __name__ == "__main__":
    main()
