#!/usr/bin/env python3
"""Writes data/scenes/UIGallery.json, the widget gallery: every UI control with Chinese and
English text, laid out on the 1920 x 1080 reference screen. Run it after changing the layout
here; the scene file is what the program reads."""
import json
import os

INK = "#1D3557"      # main text
SOFT = "#5C7A99"     # secondary text
PAGE = "#EAF6FF"
CARD = "#FFFFFF"
ATLAS = "uiGallery"


def rt_top_left(x, y, w, h):
    """A rectangle placed from its parent's upper-left corner, y downwards."""
    return {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
            "anchoredPosition": [x, -y], "sizeDelta": [w, h]}


def rt_stretch(left=0, right=0, top=0, bottom=0):
    return {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
            "anchoredPosition": [(left - right) / 2, (bottom - top) / 2], "sizeDelta": [-(left + right), -(top + bottom)]}


def rt_centre(w, h, dx=0, dy=0):
    return {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "pivot": [0.5, 0.5],
            "anchoredPosition": [dx, dy], "sizeDelta": [w, h]}


def text(s, size, color=INK, align="MiddleLeft", **extra):
    t = {"type": "Text", "text": s, "fontSize": size, "color": color, "alignment": align, "raycastTarget": False}
    t.update(extra)
    return t


def node(name, *components, children=None, active=True):
    n = {"name": name, "components": list(components)}
    if children:
        n["children"] = children
    if not active:
        n["active"] = False
    return n


def label(name, x, y, w, h, s, size, **kw):
    return node(name, rt_top_left(x, y, w, h), text(s, size, **kw))


def rounded(color, radius, **extra):
    r = {"type": "RoundedImage", "color": color, "cornerRadius": radius}
    r.update(extra)
    return r


def sliced(sprite, color="#FFFFFF"):
    # "type" names the component, so the image's own type is written "imageType".
    return {"type": "Image", "sprite": f"@sprite:{ATLAS}/{sprite}", "color": color, "imageType": "Sliced"}


def button(name, x, y, w, h, caption, size, look, caption_color, icon=None):
    children = []
    left = 0
    if icon:
        children.append(node("Icon", rt_top_left(24, (h - 64) / 2, 64, 64), {"type": "Image", "sprite": f"@sprite:{ATLAS}/{icon}", "raycastTarget": False}))
        left = 96
    children.append(node("Text (LBL)", rt_stretch(left=left + 12, right=12), text(caption, size, caption_color, "MiddleCenter")))
    return node(name, rt_top_left(x, y, w, h), look, {"type": "Button"}, children=children)


# ---- card A: buttons, slider, input ----
buttons_card = [
    label("title", 40, 28, 500, 52, "按钮 Buttons", 38),
    button("btnStart", 40, 96, 240, 96, "开始 Start", 38,
           rounded("#FFFFFF", 48, gradient={"rotation": -90, "keys": [[0, "#FFE27A"], [1, "#FFB21E"]]}), "#5A3A00"),
    button("btnSettings", 300, 96, 240, 96, "设置 Settings", 34, rounded("#3FA7F5", 48), "#FFFFFF"),
    button("btnTopic", 40, 208, 500, 96, "知识百科 Encyclopedia", 36, rounded("#1C78C9", 28, outlineWidth=6), "#1C78C9", icon="star"),
    node("Disabled", rt_top_left(40, 320, 500, 96), {"type": "CanvasGroup", "alpha": 0.6, "interactable": False},
         children=[button("btnSoon", 0, 0, 500, 96, "敬请期待 Coming soon", 34, rounded("#8D99AE", 28), "#FFFFFF")]),
    label("sliderTitle", 40, 432, 500, 52, "进度条 Slider", 38),
    node("Slider", rt_top_left(40, 540, 500, 88),
         {"type": "Slider", "fillRect": "@/Canvas/Buttons/Slider/Fill Area/Fill",
          "handleRect": "@/Canvas/Buttons/Slider/Handle Slide Area/Handle", "value": 0.4},
         children=[
             node("Background", rt_stretch(top=30, bottom=30), rounded("#D7E6F2", 14)),
             node("Fill Area", rt_stretch(top=30, bottom=30), children=[
                 node("Fill", rt_stretch(), rounded("#FF9F1C", 14, raycastTarget=False))]),
             node("Handle Slide Area", rt_stretch(left=44, right=44), children=[
                 node("Handle", {"type": "RectTransform", "anchorMin": [0.4, 0], "anchorMax": [0.4, 1], "sizeDelta": [88, 0]},
                      {"type": "Image", "sprite": f"@sprite:{ATLAS}/knob"},
                      children=[node("Text", rt_centre(120, 40, 0, 64), text("00:48", 28, INK, "MiddleCenter"))])]),
         ]),
    label("txtLeft", 40, 628, 200, 36, "00:48", 28, color=SOFT),
    label("txtRight", 340, 628, 200, 36, "02:00", 28, color=SOFT, align="MiddleRight"),
    label("inputTitle", 40, 672, 500, 52, "输入框 Input", 38),
    node("InputField", rt_top_left(40, 736, 500, 88), rounded("#F4F9FD", 24),
         {"type": "InputField", "textComponent": "@/Canvas/Buttons/InputField/Text",
          "placeholder": "@/Canvas/Buttons/InputField/Placeholder", "characterLimit": 20},
         children=[
             node("Border", rt_stretch(), rounded("#8DC3EE", 24, outlineWidth=3, raycastTarget=False)),
             node("Placeholder", rt_stretch(left=28, right=28), text("输入国家名 Type a country", 32, "#8DA9C4")),
             node("Text", rt_stretch(left=28, right=28), text("", 34, INK)),
         ]),
]

# ---- card B: a scroll view of countries ----
countries = [("中国 China", "亚洲 Asia", "globe"), ("日本 Japan", "亚洲 Asia", "star"), ("埃及 Egypt", "非洲 Africa", "rocket"),
             ("法国 France", "欧洲 Europe", "music"), ("巴西 Brazil", "南美洲 South America", "globe"),
             ("澳大利亚 Australia", "大洋洲 Oceania", "star"), ("加拿大 Canada", "北美洲 North America", "rocket"),
             ("肯尼亚 Kenya", "非洲 Africa", "music"), ("意大利 Italy", "欧洲 Europe", "globe"),
             ("印度 India", "亚洲 Asia", "star"), ("墨西哥 Mexico", "北美洲 North America", "rocket"),
             ("新西兰 New Zealand", "大洋洲 Oceania", "music")]
rows = []
for i, (name, continent, icon) in enumerate(countries):
    rows.append(node(f"item{i}", {"type": "RectTransform", "sizeDelta": [0, 112]}, rounded(CARD, 26), {"type": "Button"},
                     children=[
                         node("Image", rt_top_left(16, 16, 80, 80), rounded("#DDEFFC", 22), {"type": "Mask", "showMaskGraphic": False},
                              children=[node("Image", rt_centre(112, 112), {"type": "Image", "sprite": f"@sprite:{ATLAS}/{icon}", "raycastTarget": False})]),
                         label("name", 116, 12, 360, 50, name, 34),
                         label("continent", 116, 62, 360, 38, continent, 26, color=SOFT),
                     ]))
list_card = [
    label("title", 40, 28, 500, 52, "国家列表<size=30><color=#BFBFBF> (12)", 38),
    node("Scroll View", rt_top_left(40, 96, 500, 636), rounded("#DCEBF7", 28),
         {"type": "ScrollRect", "content": "@/Canvas/List/Scroll View/Viewport/Content", "horizontal": False},
         children=[node("Viewport", rt_stretch(), rounded("#FFFFFF", 28), {"type": "Mask", "showMaskGraphic": False},
                        children=[node("Content",
                                       {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                        "anchoredPosition": [0, 0], "sizeDelta": [0, 0]},
                                       {"type": "VerticalLayoutGroup", "padding": [14, 14, 14, 14], "spacing": 12,
                                        "childControlWidth": True, "childControlHeight": False, "childForceExpandWidth": True},
                                       {"type": "ContentSizeFitter", "verticalFit": "PreferredSize"},
                                       children=rows)])]),
    label("hint", 40, 748, 500, 44, "上下滑动查看更多 · Swipe for more", 28, color=SOFT, align="MiddleCenter"),
]

# ---- card C: pictures, text, the recycling list ----
def picture(i, icon):
    if icon == "globe":
        # A raw image: the globe's cell of the sheet, picked by texture coordinates.
        look = {"type": "RawImage", "texture": "ui/uiGallery.png", "uvRect": [296 / 512, 376 / 512, 0.25, 0.25],
                "raycastTarget": False}
    else:
        look = {"type": "Image", "sprite": f"@sprite:{ATLAS}/{icon}", "raycastTarget": False}
    return node(f"frame{i}", {"type": "RectTransform"}, dict(sliced("frame"), **{"raycastTarget": False}),
                children=[node("Icon", rt_centre(96, 96), look)])


pictures = [picture(i, icon) for i, icon in enumerate(["star", "globe", "rocket"])]
more_card = [
    label("title", 40, 28, 500, 52, "图片 Pictures", 38),
    node("Grid", rt_top_left(40, 92, 500, 150),
         {"type": "GridLayoutGroup", "cellSize": [150, 150], "spacing": [25, 25], "constraint": "FixedColumnCount", "constraintCount": 3},
         children=pictures),
    label("textTitle", 40, 266, 500, 52, "文字 Text", 38),
    node("Paragraph", rt_top_left(40, 326, 500, 196),
         text("地球是我们共同的家园，有七大洲和四大洋。The Earth is our home. <color=#FF7732>这一行正在朗读。</color>",
              30, INK, "UpperLeft", lineSpacing=1.15)),
    label("listTitle", 40, 540, 500, 52, "循环列表<size=28><color=#BFBFBF> (5000)", 38),
    node("Recycling List", rt_top_left(40, 604, 500, 206), rounded("#DCEBF7", 28),
         {"type": "RecyclingList", "content": "@/Canvas/More/Recycling List/Viewport/Content", "horizontal": False,
          "cellTemplate": "@/Canvas/More/Recycling List/Cell", "totalCount": 5000, "spacing": [0, 10],
          "padding": [10, 10, 10, 10]},
         children=[
             node("Viewport", rt_stretch(), rounded("#FFFFFF", 28), {"type": "Mask", "showMaskGraphic": False},
                  children=[node("Content", {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0, 1]})]),
             node("Cell", rt_top_left(0, 0, 480, 88), rounded("#FFF4E0", 22), {"type": "Button"},
                  {"type": "CellIndexLabel", "format": "第 {0} 项 · Item {0}"},
                  children=[node("Icon", rt_top_left(16, 12, 64, 64), {"type": "Image", "sprite": f"@sprite:{ATLAS}/play", "raycastTarget": False}),
                            label("Text", 100, 0, 360, 88, "", 32)],
                  active=False),
         ]),
]

scene = {
    "name": "UIGallery",
    "objects": [
        node("EventSystem", {"type": "EventSystem"}),
        node("Canvas", {"type": "RectTransform"}, {"type": "Canvas"},
             {"type": "CanvasScaler", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5},
             children=[
                 node("Background", rt_stretch(), {"type": "Image", "color": PAGE}),
                 label("Header", 60, 34, 1400, 76, "控件展示 · UI Gallery", 60),
                 label("Subtitle", 60, 110, 1400, 50, "给小朋友用的按钮、列表和文字 · Buttons, lists and text for children", 32, color=SOFT),
                 node("Buttons", rt_top_left(60, 190, 580, 850), sliced("panel"), children=buttons_card),
                 node("List", rt_top_left(670, 190, 580, 850), sliced("panel"), children=list_card),
                 node("More", rt_top_left(1280, 190, 580, 850), sliced("panel"), children=more_card),
             ]),
    ],
}


def dump(o, indent=0):
    """Objects on their own lines, components one a line."""
    pad = "  " * indent
    if isinstance(o, dict) and ("components" in o or "objects" in o):
        lines = []
        for k, v in o.items():
            if k == "components":
                items = [pad + "    " + json.dumps(c, ensure_ascii=False) for c in v]
                lines.append(pad + '  "components": [\n' + ",\n".join(items) + "\n" + pad + "  ]")
            elif k in ("children", "objects"):
                items = [dump(c, indent + 2) for c in v]
                lines.append(pad + '  "' + k + '": [\n' + ",\n".join(items) + "\n" + pad + "  ]")
            else:
                lines.append(pad + "  " + json.dumps(k) + ": " + json.dumps(v, ensure_ascii=False))
        return pad + "{\n" + ",\n".join(lines) + "\n" + pad + "}"
    return pad + json.dumps(o, ensure_ascii=False)


here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "..", "scenes", "UIGallery.json")
with open(out, "w", encoding="utf-8") as f:
    f.write("// The widget gallery: every UI control with Chinese and English text (written by\n")
    f.write("// data/ui/src/make_gallery_scene.py).\n")
    f.write(dump(scene))
    f.write("\n")
print("wrote", os.path.normpath(out))
