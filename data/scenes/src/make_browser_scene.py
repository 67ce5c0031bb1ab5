#!/usr/bin/env python3
"""Writes the category browser's scene data/scenes/EarthBrowser.json and its templates
(data/templates/browser*.json). The globe itself is the globe scene's (make_earth_scene.py),
packed into the browser's globe bundle by tools/browser/make_browser_bundles.py; the scene
holds the loading screen, the empty place the globe is put in, the category panel with its
tabs and lists, the 3D model list, and the buttons of the globe and model modes.
Run from anywhere; the outputs are the same byte for byte.
"""
import copy
import json
import os

import make_earth_scene as earth
from make_earth_scene import full, rect, text

DATA = earth.DATA
NAME = "EarthBrowser"

# The look: a calm deep blue frame, white cards, one warm accent, one selection colour.
FRAME = "#0E2F57F0"
CARD = "#FFFFFF"
INK = "#1D3557"
SOFT = "#5C7A99"
ACCENT = "#FF7732"
SELECT = "#FFE13E"

# List, its cell class, its scroll object, its tab label; in tab-index order.
LISTS = [
    ("JingXuan", "JingXuan", "JingXuan Scroll Rect", "精选"),
    ("Country", None, "CountryScroll View", "国家"),
    ("Monument", "MonumentItem", "Monument Scroll Rect", "古迹"),
    ("Natural", "NaturalItem", "Natural Scroll Rect", "自然"),
    ("Animal", "AnimalItem", "Animal Scroll Rect", "动物"),
    ("Memorial", "MemorialItem", "Memorial Scroll Rect", "纪念"),
    ("Vacation", "VacationItem", "Vacation Scroll Rect", "度假"),
    ("Park", "ParkItem", "Park Scroll Rect", "公园"),
    ("Museum", "MuseumItem", "Museum Scroll Rect", "博物馆"),
    ("Red", "RedItem", "Red Scroll Rect", "红色"),
    ("Film", "FilmItem", "Film Scroll Rect", "影视"),
    ("Religioust", "ReligioustItem", "Religioust Scroll Rect", "宗教"),
]

PANEL_W = 640      # a third of the reference width
PANEL_TOP = 24
# Every category in sight at once, four tabs a row: nothing to hunt for behind a scroll.
TAB_W, TAB_H, TAB_GAP, TAB_COLUMNS = 140, 96, 16, 4
TABS_H = 3 * TAB_H + 2 * TAB_GAP
LIST_TOP = 104 + TABS_H + 56  # below the tabs and the count line
CELL = (288, 300)  # two picture cards a row


def node(name, *components, children=None, active=True, **extra):
    o = {"name": name, "components": list(components)}
    if children:
        o["children"] = children
    if not active:
        o["active"] = False
    o.update(extra)
    return o


def top_left(x, y, w, h):
    return rect((0, 1), (0, 1), (x, -y), (w, h), pivot=(0, 1))


def picture_at(x, y, w, h):
    # Like top_left, pivoted on the middle: a picture kept in its proportions sits centred in
    # its place instead of against the top-left corner.
    return rect((0, 1), (0, 1), (x + w / 2, -(y + h / 2)), (w, h), pivot=(0.5, 0.5))


def rounded(color, radius, **kw):
    d = {"type": "RoundedImage", "color": color, "cornerRadius": radius}
    d.update(kw)
    return d


def button(name, x, y, w, h, label, anchor=(0, 1), color="#FFFFFF", ink=INK, size=36, active=True):
    r = rect(anchor, anchor, (x, y), (w, h), pivot=anchor)
    return node(name, r, rounded(color, min(h // 2, 32)), {"type": "Button"}, active=active, children=[
        node("Text", full(), text(label, size, ink))])


def earth_template():
    """The globe of the globe scene as the browser's bundle holds it: the marker registry is
    added and the country shapes are placed by the browser's start, so they are left out."""
    g = copy.deepcopy(earth.globe())
    # The browser's start gives the globe its rim-light shader (which draws no city lights and
    # takes no far/near switch), so the globe keeps its one program and the night layer its
    # shell.
    g["components"] = [c for c in g["components"] if c["type"] not in ("EarthPoints", "GlobeSurface")]
    g["children"] = [c for c in g["children"] if c["name"] not in ("Gjxq", "Trees", "myLocation")]
    for child in g["children"]:
        if child["name"] == "EarthNight":
            child["components"] = [{"type": "MeshRenderer", "mesh": "shell:10.01",
                                    "material": {"name": "EarthNight", "shader": "Globe/Night"}}]
    return {"name": "Earth", "objects": [g]}


def gjxq_template():
    shapes = next(c for c in earth.globe()["children"] if c["name"] == "Gjxq")
    return {"name": "browserGjxq", "object": copy.deepcopy(shapes)}


def sprite_template():
    # The highlight marker and the featured markers: a picture standing on the globe, turned to
    # the child, tappable.
    return {"name": "browserSpriteTemplate", "object": {"name": "browserSpriteTemplate", "components": [
        {"type": "SpriteRenderer", "sortingOrder": 10}, {"type": "LookAtCam", "path": 6},
        {"type": "BoxCollider", "center": [0, 0, 0], "size": [2, 2, 0.02]},
        {"type": "SpriteListID"}]}}


def rim_light_template():
    return {"name": "browserRimLight", "object": {"name": "RimLight", "rotation": [0, 180, 0], "components": [
        {"type": "Light", "color": "#9FD0FF", "intensity": 0.35}]}}


def picture_cell(cls):
    # A card: the cover picture above, the name below; the whole card is the button.
    return node("Cell", top_left(0, 0, *CELL), rounded(CARD, 28), {"type": "Button"}, {"type": cls},
                active=False, children=[
                    node("Image", picture_at((CELL[0] - 196) // 2, 16, 196, 196),
                         {"type": "Image", "color": "#FFFFFF", "preserveAspect": True, "raycastTarget": False}),
                    node("Text", top_left(8, 220, CELL[0] - 16, 64), text("", 32, INK))])


def recycling(name, path, cls, active):
    return node(name, top_left(0, 0, PANEL_W, 1080 - LIST_TOP - 2 * PANEL_TOP - 16),
                {"type": "RecyclingList", "content": path + "/Viewport/Content", "horizontal": False,
                 "cellTemplate": path + "/Cell", "columns": 2, "spacing": [16, 16], "padding": [24, 24, 8, 24]},
                active=active, children=[
                    node("Viewport", full(), {"type": "Image", "color": "#FFFFFF00"}, {"type": "Mask"}, children=[
                        node("Content", {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
                                         "pivot": [0, 1]})]),
                    picture_cell(cls)])


def country_scroll(path):
    return node("CountryScroll View", top_left(0, 0, PANEL_W, 1080 - LIST_TOP - 2 * PANEL_TOP - 16),
                {"type": "ScrollRect", "content": path + "/Viewport/Content", "horizontal": False},
                {"type": "CountryView", "TitlePrb": "@template:browserCountryTitle",
                 "ItemPrb": "@template:browserCountryRow", "CountryPrb": "@template:browserCountryCell",
                 "ScrollRect": path, "ParentTran": path + "/Viewport/Content",
                 "ContentRectTran": path + "/Viewport/Content", "CountryScrollView": path},
                active=False, children=[
                    node("Viewport", full(), {"type": "Image", "color": "#FFFFFF00"}, {"type": "Mask"}, children=[
                        node("Content", {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
                                         "pivot": [0, 1], "sizeDelta": [0, 0]},
                             {"type": "VerticalLayoutGroup", "padding": [24, 24, 0, 0], "spacing": 0,
                              "childControlWidth": False, "childControlHeight": False})])])


def country_templates():
    title = {"name": "browserCountryTitle", "object": node(
        "Title", top_left(0, 0, 592, 80), {"type": "Country_Title", "descTex": "@./Text"}, children=[
            node("Text", rect((0, 0), (1, 1), (8, 0), (-16, 0)), text("", 40, "#FFFFFF", "MiddleLeft"))])}
    row = {"name": "browserCountryRow", "object": node(
        "Row", top_left(0, 0, 592, 216),
        {"type": "HorizontalLayoutGroup", "spacing": 20, "padding": [0, 0, 0, 16],
         "childControlWidth": False, "childControlHeight": False})}
    cell = {"name": "browserCountryCell", "object": node(
        "CountryCell", top_left(0, 0, 184, 200), rounded(CARD, 28), {"type": "Button"},
        {"type": "Country_Item", "descTex": "@./Text", "iconImg": "@./Image"}, children=[
            node("Image", picture_at(20, 16, 144, 112),
                 {"type": "Image", "color": "#FFFFFF", "preserveAspect": True, "raycastTarget": False}),
            node("Text", top_left(4, 136, 176, 56), text("", 32, INK))])}
    return [title, row, cell]


def explain_panel():
    p = "@/Canvas/ExplainPanel"
    tabs = []
    for i, (key, _, _, label) in enumerate(LISTS):
        col, row = i % TAB_COLUMNS, i // TAB_COLUMNS
        b = button("Tab%d" % i, 0, 0, TAB_W, TAB_H, label, size=32)
        b["components"][0] = top_left(16 + col * (TAB_W + TAB_GAP), row * (TAB_H + TAB_GAP), TAB_W, TAB_H)
        tabs.append(b)
    lists = []
    for key, cls, scroll, _ in LISTS:
        path = p + "/Lists/" + scroll
        lists.append(country_scroll(path) if cls is None else recycling(scroll, path, cls, False))
    return node("ExplainPanel", rect((0, 0), (0, 1), (PANEL_TOP, 0), (PANEL_W, -2 * PANEL_TOP), pivot=(0, 0.5)),
                rounded(FRAME, 32), {"type": "ExplainPanel", "countText": p + "/CountText",
                                     "SearchScrollView": p + "/SearchScroll View", "clearBtn": p + "/InputField/ClearBtn",
                                     "btnBackToTop": p + "/BackToTop"}, children=[
        *search_row(p),
        button("HideBtn", -24, -20, 136, 96, "收起", anchor=(1, 1), color="#FFFFFF33", ink="#FFFFFF", size=32),
        node("TitleScroll View", top_left(0, 104, PANEL_W, TABS_H),
             {"type": "ScrollRect", "content": p + "/TitleScroll View/Viewport/Content", "vertical": False,
              "horizontal": False},
             children=[node("Viewport", full(), children=[
                 node("Content", top_left(0, 0, PANEL_W, TABS_H), children=tabs)])]),
        node("CountText", top_left(32, 104 + TABS_H + 8, 560, 40), text("", 28, "#DCEBF7", "MiddleLeft")),
        node("Lists", top_left(0, LIST_TOP, PANEL_W, 1080 - LIST_TOP - 2 * PANEL_TOP - 16), children=lists),
        *search_results(p),
    ])


def search_row(p):
    """The search box in the panel's top row, its clear button inside it and the search button
    beside it; the word is sent by the button or the keyboard's enter."""
    field = p + "/InputField"
    return [
        node("InputField", top_left(24, 8, 312, 96), rounded(CARD, 48),
             {"type": "InputField", "textComponent": field + "/Text", "placeholder": field + "/Placeholder",
              "characterLimit": 12}, children=[
            node("Placeholder", rect((0, 0), (1, 1), (-32, 0), (-112, 0)), text("搜一搜", 32, "#9FB7D6", "MiddleLeft")),
            node("Text", rect((0, 0), (1, 1), (-32, 0), (-112, 0)), text("", 32, INK, "MiddleLeft")),
            button("ClearBtn", -8, 0, 80, 80, "×", anchor=(1, 0.5), color="#E3ECF5", ink=INK, size=40)]),
        with_search(button("SearchBtn", 352, -8, 112, 96, "搜索", color=ACCENT, ink="#FFFFFF", size=36), p),
    ]


def with_search(b, p):
    view = p + "/SearchScroll View"
    b["components"].append({
        "type": "SearchBtn", "inputField": p + "/InputField", "goNoResult": view + "/NoResult",
        "TitlePrb": "@template:browserCountryTitle", "ItemPrb": "@template:browserCountryRow",
        "TitleBarPrb": "@template:browserCountryTitle", "CountryPrb": "@template:browserCountryCell",
        "countryItem": "@template:browserCountryRow", "CountryObj": "@template:browserCountryCell",
        "ScrollRect": view, "ParentTran": view + "/Viewport/Content", "ContentRectTran": view + "/Viewport/Content",
        "SearchScrollView": view, "SpriteTemplate": "@template:browserSpriteTemplate",
        "searchButton": p + "/SearchBtn", "clearButton": p + "/InputField/ClearBtn"})
    return b


def search_results(p):
    """The results in place of the tabs and lists, the too-short tip under the box and the
    back-to-top button of a list scrolled down."""
    view = p + "/SearchScroll View"
    return [
        node("SearchScroll View", top_left(0, 104, PANEL_W, 1080 - 104 - 2 * PANEL_TOP - 16),
             {"type": "ScrollRect", "content": view + "/Viewport/Content", "horizontal": False},
             active=False, children=[
            node("Viewport", full(), {"type": "Image", "color": "#FFFFFF00"}, {"type": "Mask"}, children=[
                node("Content", {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
                                 "pivot": [0, 1], "sizeDelta": [0, 0]},
                     {"type": "VerticalLayoutGroup", "padding": [24, 24, 0, 0], "spacing": 0,
                      "childControlWidth": False, "childControlHeight": False})]),
            node("NoResult", top_left(24, 40, 592, 120), rounded("#FFFFFF22", 28), active=False, children=[
                node("Text", full(), text("没有找到，换个词试试吧", 36, "#FFFFFF"))])]),
        node("Tip", top_left(24, 112, 592, 80), rounded("#0B2A4AE6", 28), active=False, children=[
            node("Text", full(), text("请至少输入两个字", 32, "#FFFFFF"))]),
        button("BackToTop", -24, 24, 176, 96, "回顶部", anchor=(1, 0), color=ACCENT, ink="#FFFFFF", size=32,
               active=False),
    ]


def pop_panel():
    """The selected place's card above the globe, clear of the side panel: its name, its picture,
    the listen button, the 3D button for a place with a model, and the close button."""
    return node("PopPanel", rect((0.5, 1), (0.5, 1), (PANEL_W / 2, -PANEL_TOP), (520, 520), pivot=(0.5, 1)),
                rounded(CARD, 32), active=False, children=[
        node("Name", top_left(24, 16, 376, 96), text("", 40, INK, "MiddleLeft")),
        button("CloseBtn", -16, -16, 96, 96, "×", anchor=(1, 1), color="#E3ECF5", ink=INK, size=48),
        node("Image", picture_at(60, 120, 400, 272),
             {"type": "Image", "color": "#FFFFFF", "preserveAspect": True, "raycastTarget": False}),
        button("ListenBtn", 24, -408, 224, 96, "听一听", color=ACCENT, ink="#FFFFFF", size=36),
        button("3DTipBtn", 272, -408, 224, 96, "看3D", color=SELECT, ink=INK, size=36),
    ])


def model3d_panel():
    p = "@/Canvas/Model3DPanel"
    return node("Model3DPanel", rect((0, 0), (0, 1), (PANEL_TOP, 0), (PANEL_W, -2 * PANEL_TOP), pivot=(0, 0.5)),
                rounded(FRAME, 32), {"type": "Model3DPanel"}, active=False, children=[
        node("Title", top_left(32, 20, 280, 64), text("3D模型", 44, "#FFFFFF", "MiddleLeft")),
        button("ExplainBtn", -176, -20, 136, 96, "看世界", anchor=(1, 1), color=ACCENT, ink="#FFFFFF", size=32),
        button("HideBtn", -24, -20, 136, 96, "收起", anchor=(1, 1), color="#FFFFFF33", ink="#FFFFFF", size=32),
        node("Model Scroll Rect", top_left(0, 120, PANEL_W, 1080 - 120 - 2 * PANEL_TOP - 16),
             {"type": "RecyclingList", "content": p + "/Model Scroll Rect/Viewport/Content", "horizontal": False,
              "cellTemplate": p + "/Model Scroll Rect/Cell", "columns": 2, "spacing": [16, 16],
              "padding": [24, 24, 8, 24]},
             children=[
                 node("Viewport", full(), {"type": "Image", "color": "#FFFFFF00"}, {"type": "Mask"}, children=[
                     node("Content", {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
                                      "pivot": [0, 1]})]),
                 picture_cell("Model")])])


# Where the sidebar shows its picture or its small model, in reference pixels from the top left.
SIDE_PIC = (32, 120, 576, 324)
TOGGLE_TO_PICTURE = "@sprite:saUI/世界美景@2x"
TOGGLE_TO_MODEL = "@sprite:saUI/3D@2x"


def icon_button(name, r, sprite, active=True):
    """A round picture button: the icon is the button's only graphic (an object draws one), so
    no card goes behind it; the icons of saUI bring their own round face."""
    return node(name, r, {"type": "Image", "sprite": sprite, "preserveAspect": True, "color": "#FFFFFF"},
                {"type": "Button"}, active=active)


def sidebar_panel():
    """The narration sidebar of one chosen place, where the category panel stands."""
    p = "@/Canvas/SidebarPanel_3D"
    x, y, w, h = SIDE_PIC
    row_y, b, gap = 900, 100, 19
    label = lambda name, i, text_, active=True: button(name, 32 + i * (b + gap), -row_y, b, b, text_, size=30,
                                                         active=active)
    icon = lambda name, i, sprite, active=True: icon_button(name, top_left(32 + i * (b + gap), row_y, b, b), sprite,
                                                            active)
    bar = node("Slider", top_left(32, 800, 576, 40),
               {"type": "Slider", "fillRect": p + "/Slider/Fill Area/Fill",
                "handleRect": p + "/Slider/Handle Slide Area/Handle", "value": 0}, children=[
        node("Background", rect((0, 0.5), (1, 0.5), (0, 0), (0, 16)), rounded("#FFFFFF40", 8)),
        node("Fill Area", rect((0, 0.5), (1, 0.5), (0, 0), (-48, 16)), children=[
            node("Fill", full(), rounded(ACCENT, 8, raycastTarget=False))]),
        node("Handle Slide Area", rect((0, 0), (1, 1), (0, 0), (-48, 0)), children=[
            node("Handle", rect((0, 0), (0, 1), (0, 0), (48, 0)), rounded(CARD, 24))])])
    return node("SidebarPanel_3D", rect((0, 0), (0, 1), (PANEL_TOP, 0), (PANEL_W, -2 * PANEL_TOP), pivot=(0, 0.5)),
                rounded(FRAME, 32),
                {"type": "SidebarPanel_3D", "slider": p + "/Slider", "PlayedTex": p + "/PlayedTex",
                 "UnplayedTex": p + "/UnplayedTex", "SoundButton": p + "/SoundButton",
                 "soundOn": "@sprite:saUI/SoundOn", "soundOff": "@sprite:saUI/SoundOff",
                 # The toggle shows what a tap brings: the picture while the model shows, and
                 # the other way round.
                 "spritesImageBtn": [TOGGLE_TO_PICTURE, TOGGLE_TO_MODEL],
                 "audioSource": "@/Narration", "image": p + "/Image", "NameTex": p + "/NameTex",
                 "sliderTex": p + "/Scroll View/Viewport/Content/Text",
                 "Full_screenBtn": p + "/Full_screenBtn", "ImgBtn": p + "/ImgBtn",
                 "smallModelCamera": "@/SmallModelCamera", "modelView": p + "/ModelArea"},
                active=False, children=[
        node("NameTex", top_left(32, 20, 280, 64), text("", 40, "#FFFFFF", "MiddleLeft")),
        button("BackBtn", -176, -20, 136, 96, "回地球", anchor=(1, 1), color=ACCENT, ink="#FFFFFF", size=32),
        button("RecoverBtn", -24, -20, 136, 96, "收起", anchor=(1, 1), color="#FFFFFF33", ink="#FFFFFF", size=32),
        node("Image", picture_at(x, y, w, h), {"type": "Image", "color": "#FFFFFF", "preserveAspect": True}),
        # Drags here turn the small model the camera below shows in this place.
        node("ModelArea", top_left(x, y, w, h), {"type": "RawImage", "color": "#FFFFFF"},
             {"type": "ShowModelControl", "modelTransform": "@/ModelControl"}, active=False),
        node("Scroll View", top_left(32, 464, 576, 300),
             {"type": "ScrollRect", "content": p + "/Scroll View/Viewport/Content", "horizontal": False}, children=[
            node("Viewport", full(), {"type": "Image", "color": "#FFFFFF00"}, {"type": "Mask"}, children=[
                node("Content", {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
                                 "pivot": [0, 1], "sizeDelta": [0, 300]}, children=[
                    node("Text", full(), text("", 32, "#FFFFFF", "UpperLeft"))])])]),
        bar,
        node("PlayedTex", top_left(32, 844, 200, 40), text("00:00", 28, "#DCEBF7", "MiddleLeft")),
        node("UnplayedTex", top_left(408, 844, 200, 40), text("00:00", 28, "#DCEBF7", "MiddleRight")),
        icon("UpperBtn", 0, "@sprite:saUI/上一个@3x"), icon("NextBtn", 1, "@sprite:saUI/下一个@3x"),
        icon("SoundButton", 2, "@sprite:saUI/SoundOff"), icon("ImgBtn", 3, TOGGLE_TO_PICTURE, active=False),
        label("Full_screenBtn", 4, "全屏", active=False),
    ])


def small_model_camera():
    # Draws only the small models' layer, into the picture the sidebar shows in its place.
    return {"name": "SmallModelCamera", "active": False, "components": [
        {"type": "Camera", "fieldOfView": 40, "nearClipPlane": 0.3, "farClipPlane": 400, "clearFlags": "SolidColor",
         "backgroundColor": "#163F6E", "depth": -1, "cullingMask": 1 << 9},
        {"type": "CamShowModel", "target": "@/ModelControl", "_isTouch": True, "distance": 22, "distanceMin": 10,
         "distanceMax": 80}]}


GALLERY_CELL = (240, 300)


def park_gallery():
    """The parks' gallery: a strip of picture cards along the bottom, clear of the side panel
    and of the mode buttons; each card is the name above its picture."""
    p = "@/Canvas/ParkGallery"
    w = 1920 - PANEL_W - 2 * PANEL_TOP - 232 - 3 * 24
    return node("ParkGallery", rect((0, 0), (0, 0), (PANEL_W + 2 * PANEL_TOP, PANEL_TOP), (w, 420), pivot=(0, 0)),
                rounded(FRAME, 32), {"type": "ScrollRect", "content": p + "/Viewport/Content", "vertical": False},
                active=False, children=[
        node("Title", top_left(32, 16, 400, 64), text("公园画廊", 44, "#FFFFFF", "MiddleLeft")),
        button("HideBtn", -24, -12, 136, 96, "收起", anchor=(1, 1), color="#FFFFFF33", ink="#FFFFFF", size=32),
        node("Viewport", rect((0, 0), (1, 1), (0, -56), (0, -112)), {"type": "Image", "color": "#FFFFFF00"},
             {"type": "Mask"}, children=[
            node("Content", {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 1], "pivot": [0, 1],
                             "sizeDelta": [2000, 0]},
                 {"type": "HorizontalLayoutGroup", "spacing": 16, "padding": [24, 24, 0, 0],
                  "childControlWidth": False, "childControlHeight": False})])])


def park_cell_template():
    w, h = GALLERY_CELL
    return {"name": "browserParkCell", "object": node(
        "ParkCell", top_left(0, 0, w, h), rounded(CARD, 28), children=[
            node("Text", top_left(8, 8, w - 16, 56), text("", 32, INK)),
            node("Image", picture_at(16, 72, w - 32, h - 88),
                 {"type": "Image", "color": "#FFFFFF", "preserveAspect": True, "raycastTarget": False})])}


def attractions_cell_template():
    # A search result: the place's cover above, its name below; the whole card is the button.
    return {"name": "browserAttractionsCell", "object": node(
        "AttractionsCell", top_left(0, 0, 184, 200), rounded(CARD, 28), {"type": "Button"},
        {"type": "Attractions_Item"}, children=[
            node("Image", picture_at(20, 16, 144, 112),
                 {"type": "Image", "color": "#FFFFFF", "preserveAspect": True, "raycastTarget": False}),
            node("Text", top_left(4, 136, 176, 56), text("", 32, INK))])}


def with_component(n, component):
    n["components"].append(component)
    return n


def category_test_panel():
    # The two buttons that ask the category service directly; a developer turns the panel on.
    return node("CategoryTest", rect((1, 0), (1, 0), (-24, 24), (232, 224), pivot=(1, 0)), active=False, children=[
        with_component(button("GetParkBtn", 0, 0, 232, 104, "公园接口", anchor=(1, 1), size=32), {"type": "GetParkBtn"}),
        with_component(button("BtnClick", 0, -120, 232, 104, "分类接口", anchor=(1, 1), size=32), {"type": "BtnClick"}),
    ])


def loading_panel():
    # The loading screen: the same friendly sky as the globe scene's download screen.
    c = earth.download_canvas()
    sky, sun, cloud1, cloud2, planet = c["children"][:5]
    bar = copy.deepcopy(c["children"][6])
    bar["name"] = "Slider"
    bar["components"][1]["fillRect"] = "@/Canvas/LoadingPanel/Slider/Fill Area/Fill"
    return node("LoadingPanel", full(), children=[
        sky, sun, cloud1, cloud2, planet,
        node("title", rect((0.5, 0.5), (0.5, 0.5), (0, -60), (1400, 110)), text("马上就去看世界！", 76, "#FFFFFF")),
        bar,
        node("tip", rect((0.5, 0.5), (0.5, 0.5), (0, -290), (1200, 60)), text("正在准备地球和图片……", 40, "#FFF4B8"))])


def canvas():
    return node("Canvas", {"type": "RectTransform"}, {"type": "Canvas"},
                {"type": "CanvasScaler", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5}, children=[
        explain_panel(),
        model3d_panel(),
        sidebar_panel(),
        # The globe mode's buttons, down the right edge, clear of the panel.
        node("EarthPanel", rect((1, 0), (1, 1), (-24, 0), (232, -48), pivot=(1, 0.5)), children=[
            button("ExplainBtn", 0, -8, 232, 104, "看世界", anchor=(1, 1), color=ACCENT, ink="#FFFFFF", size=40),
            button("Model3DBtn", 0, -128, 232, 104, "3D模型", anchor=(1, 1), size=40),
            button("ParkBtn", 0, -248, 232, 104, "画廊", anchor=(1, 1), size=40),
        ]),
        park_gallery(),
        category_test_panel(),
        # The model mode's buttons.
        node("ModelPanel", rect((1, 0), (1, 1), (-24, 0), (232, -48), pivot=(1, 0.5)), {"type": "ModelPanel"},
             active=False, children=[
            button("BackBtn", 0, -8, 232, 104, "回地球", anchor=(1, 1), color=ACCENT, ink="#FFFFFF", size=40),
            # Round, under the middle of the back button.
            icon_button("Play_StopBtn", rect((1, 1), (1, 1), (-64, -128), (104, 104), pivot=(1, 1)),
                        "@sprite:saUI/SoundOff"),
        ]),
        # Brings a folded panel back.
        button("ExpandBtn", PANEL_TOP, 0, 136, 136, "展开", anchor=(0, 0.5), color=ACCENT, ink="#FFFFFF", size=36,
               active=False),
        pop_panel(),
        loading_panel(),
    ])


def scene():
    return {"name": NAME, "objects": [
        # The host's stand-in: it knows the packaged data folder before the first frame.
        {"name": "AndroidTestBtn", "components": [{"type": "AndroidTestBtn"}]},
        {"name": "ResourceManager", "components": [
            {"type": "ResourceManager", "modelParent": "@/Model", "modelControlParent": "@/ModelControl"}]},
        {"name": "Load", "components": [{
            "type": "Load", "spriteTemplate": "@template:browserSpriteTemplate",
            "rimLightTemplate": "@template:browserRimLight", "gjxqTemplate": "@template:browserGjxq",
            "slider": "@/Canvas/LoadingPanel/Slider", "loadingPanel": "@/Canvas/LoadingPanel",
            "earthParent": "@/EarthParent", "rimShader": "Globe"}]},
        {"name": "UIContro", "components": [{
            "type": "UIContro", "ExplainPanel": "@/Canvas/ExplainPanel", "Model3DPanel": "@/Canvas/Model3DPanel",
            "EarthPanel": "@/Canvas/EarthPanel", "ModelPanel": "@/Canvas/ModelPanel",
            "ExpandBtn": "@/Canvas/ExpandBtn", "lists": "@/Canvas/ExplainPanel/Lists",
            "ModelListView": "@/Canvas/Model3DPanel/Model Scroll Rect",
            "tabs": "@/Canvas/ExplainPanel/TitleScroll View/Viewport/Content",
            "soundOn": "@sprite:saUI/SoundOn", "soundOff": "@sprite:saUI/SoundOff",
            "narration": "@/Narration", "markerTemplate": "@template:browserSpriteTemplate"}]},
        {"name": "ReadCountryJson", "components": [{"type": "ReadCountryJson"}]},
        {"name": "Park", "components": [{
            "type": "Park", "Parkperfab": "@template:browserParkCell",
            "ParkParent": "@/Canvas/ParkGallery/Viewport/Content", "ParkScrollView": "@/Canvas/ParkGallery",
            "ParkBtn": "@/Canvas/EarthPanel/ParkBtn"}]},
        {"name": "ClickShowOrHide", "components": [{
            "type": "ClickShowOrHide", "popPanel": "@/Canvas/PopPanel", "nameTex": "@/Canvas/PopPanel/Name",
            "image": "@/Canvas/PopPanel/Image"}]},
        earth.tip_canvas(),
        {"name": "Lights", "children": [
            {"name": "SunLight", "rotation": [10, 72, 0],
             "components": [{"type": "Light", "color": "#FFF8EE", "intensity": 1.05}]}]},
        {"name": "EarthParent"},
        {"name": "Model"},
        # The small copies stand far below the globe, seen only by their own camera.
        {"name": "ModelControl", "position": [0, -1000, 0]},
        small_model_camera(),
        {"name": "CameraPath", "components": [{"type": "SmoothPath", "waypoints": earth.waypoints()}]},
        {"name": "CM vcam", "components": [
            {"type": "PathDolly", "path": "@/CameraPath"},
            {"type": "VirtualCamera", "lookAt": "@/EarthParent", "fieldOfView": 50}]},
        {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -36], "components": [
            {"type": "Camera", "fieldOfView": 50, "nearClipPlane": 0.3, "farClipPlane": 400,
             "clearFlags": "Skybox", "backgroundColor": "#123A66"},
            {"type": "Skybox", "material": {"name": "Skybox", "shader": "Skybox/Panoramic",
                                            "_MainTex": "textures/skybox.jpg", "_Exposure": 0.55, "_Rotation": 0}},
            {"type": "CameraDirector"},
            {"type": "CamRotateControl", "enabled": False, "target": "@/Model", "distance": 35,
             "distanceMin": 20, "distanceMax": 60}]},
        {"name": "CamOp", "components": [{"type": "CamOp", "cvc": "@/CM vcam", "csp": "@/CameraPath"}]},
        {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
        # The content client: the sidebar's listening records.
        {"name": "EarthWebRequest", "components": [{"type": "EarthWebRequest"}]},
        canvas(),
        {"name": "Bgm", "components": [{"type": "AudioSource", "clip": "audio/bgm.mp3", "loop": True, "volume": 0.5}]},
        {"name": "ClickSound", "components": [{"type": "AudioSource", "clip": "audio/click.mp3", "volume": 0.8}]},
        # The narration of a place or model; the music keeps quiet while it plays.
        {"name": "Narration", "components": [{"type": "AudioSource"}]},
    ]}


def templates():
    return ([sprite_template(), rim_light_template(), gjxq_template()] + country_templates()
            + [park_cell_template(), attractions_cell_template()])


def main():
    header = ("// The category browser's scene (written by data/scenes/src/make_browser_scene.py). Its\n"
              "// start builds the globe from the packaged bundles and fills the lists.\n")
    earth.write(os.path.join(DATA, "scenes", NAME + ".json"),
                header + json.dumps(scene(), ensure_ascii=False, indent=1) + "\n")
    for t in templates():
        earth.write(os.path.join(DATA, "templates", t["name"] + ".json"),
                    "// A part of the category browser (written by data/scenes/src/make_browser_scene.py).\n"
                    + json.dumps(t, ensure_ascii=False, indent=1) + "\n")


if __name__ == "__main__":
    main()
