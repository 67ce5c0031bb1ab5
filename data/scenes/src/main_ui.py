"""The main UI of the globe scene: the canvas object "UIMain" with its panels, the tip canvas,
and the list templates the main UI fills its lists with. make_earth_scene.py writes them.

Layout at the 1920 x 1080 reference, landscape: the topic button and the category menu on the
left edge, the side list panel (576 wide, under a third of the screen) on the right edge, the
globe free in between. Every control is at least 96 px on its short side; text is 28 px and up
(body 32, titles 40-48) in the packaged CJK font.
"""

ROOT = "@/UIMain"

# A calm deep-blue frame, white text, one warm accent and a gold selection.
FRAME = "#0E2A52F2"
CARD = "#16396BFF"
CARD_LIGHT = "#1F4E8CFF"
DIM = "#061A33D9"
WHITE = "#FFFFFF"
SOFT = "#CFE0F5"
ACCENT = "#FF7732"
INK = "#1B2B48"  # labels on the light category cards

UI = "@sprite:saUI/"


def rect(anchor_min, anchor_max, pos, size, pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def full(inset=0):
    return rect((0, 0), (1, 1), (0, 0), (-2 * inset, -2 * inset))


def top_left(x, y, w, h):
    return rect((0, 1), (0, 1), (x, -y), (w, h), (0, 1))


def top_right(x, y, w, h):
    return rect((1, 1), (1, 1), (-x, -y), (w, h), (1, 1))


def sized(w, h):
    return {"type": "RectTransform", "sizeDelta": [w, h]}


def text(s, size, color=WHITE, align="MiddleLeft", **extra):
    t = {"type": "Text", "text": s, "fontSize": size, "color": color, "alignment": align, "raycastTarget": False}
    t.update(extra)
    return t


def rounded(color, radius=28, **extra):
    r = {"type": "RoundedImage", "color": color, "cornerRadius": radius}
    r.update(extra)
    return r


def image(sprite, color=WHITE, raycast=True, **extra):
    i = {"type": "Image", "color": color, "preserveAspect": True}
    if sprite is not None:
        i["sprite"] = UI + sprite
    if not raycast:
        i["raycastTarget"] = False
    i.update(extra)
    return i


def obj(name, components, children=None, active=True):
    o = {"name": name}
    if not active:
        o["active"] = False
    o["components"] = components
    if children:
        o["children"] = children
    return o


def icon_button(name, placement, sprite, bg=CARD_LIGHT, radius=28, pad=16, children=None, active=True):
    """A rounded button with its sprite drawn inside on a child "Image"."""
    kids = [obj("Image", [full(pad), image(sprite, raycast=False)])] + (children or [])
    return obj(name, [placement, rounded(bg, radius), {"type": "Button"}], kids, active)


def scroll_view(path, placement, content_layout, name="Scroll View", content_children=None, viewport_graphic=None):
    """A vertical scroll view; `path` is the scroll view's own scene path."""
    return obj(name, [placement, {"type": "ScrollRect", "content": path + "/Viewport/Content",
                                  "viewport": path + "/Viewport", "horizontal": False}], [
        obj("Viewport", [full(), viewport_graphic or rounded("#FFFFFF01", 24), {"type": "Mask", "showMaskGraphic": False}], [
            obj("Content", [rect((0, 1), (1, 1), (0, 0), (0, 0), (0.5, 1))] + content_layout
                + [{"type": "ContentSizeFitter", "verticalFit": "PreferredSize"}], content_children)])])


def column(spacing=16, pad=(0, 0, 8, 8)):
    return [{"type": "VerticalLayoutGroup", "padding": list(pad), "spacing": spacing, "childControlWidth": True,
             "childControlHeight": False, "childForceExpandWidth": True, "childForceExpandHeight": False}]


def grid(columns, cell=(256, 240), spacing=16):
    return [{"type": "GridLayoutGroup", "padding": [0, 0, 8, 8], "cellSize": list(cell),
             "spacing": [spacing, spacing], "constraint": "FixedColumnCount", "constraintCount": columns}]


# ---- the side list panel ----------------------------------------------------------------

BG = ROOT + "/panelList/bg"
PANEL_W = 576
LIST_TOP = 136


def list_area(path, top=LIST_TOP, layout=None):
    return scroll_view(path + "/Scroll View", rect((0, 0), (1, 1), (0, (24 - top) / 2), (-48, -(top + 24))),
                       layout or column())


def header_title(name, s, width=400, x=32):
    return obj(name, [top_left(x, 24, width, 96), text(s, 44, supportRichText=True)])


def panel_country():
    p = BG + "/panelCountry"
    return obj("panelCountry", [full()], [
        obj("label", [top_left(32, 24, 184, 96), text("国家列表", 44)]),
        obj("txtCount", [top_left(216, 24, 200, 96), text("(0)", 32, "#BFBFBF")]),
        list_area(p),
    ], active=False)


def panel_common():
    p = BG + "/panelCommon"
    field = p + "/InputField"
    return obj("panelCommon", [full()], [
        header_title("title", ""),
        obj("InputField", [top_left(32, 136, 512, 96), rounded(CARD_LIGHT, 48),
                           {"type": "InputField", "textComponent": field + "/Text",
                            "placeholder": field + "/Placeholder", "characterLimit": 12}], [
            obj("icon", [rect((0, 0.5), (0, 0.5), (24, 0), (56, 56), (0, 0.5)), image("搜索@2x", raycast=False)]),
            obj("Placeholder", [rect((0, 0), (1, 1), (40, 0), (-128, 0)), text("搜一搜名字", 32, "#9FB7D6")]),
            obj("Text", [rect((0, 0), (1, 1), (40, 0), (-128, 0)), text("", 32)]),
        ]),
        list_area(p, top=248),
    ], active=False)


def panel_3d():
    # Beside the sliding part rather than in it: the 3D list shows while the route list is out.
    p = ROOT + "/panelList/panel3D"
    return obj("panel3D", [full(), rounded(FRAME, 32)], [
        header_title("title", "3D列表"),
        icon_button("btnBack", top_right(32, 24, 96, 96), "返回@2x"),
        list_area(p, layout=grid(2)),
    ], active=False)


def panel_line():
    p = BG + "/panelLine"
    return obj("panelLine", [full()], [
        header_title("title", "环游路线"),
        icon_button("btn3D", top_right(32, 24, 96, 96), "3D@2x"),
        list_area(p),
        # Shown when there is no route to list.
        obj("txtEmpty", [rect((0, 1), (1, 1), (0, -LIST_TOP - 40), (-64, 96), (0.5, 1)),
                         text("暂无路线", 36, SOFT, "MiddleCenter")], active=False),
    ], active=False)


def slider(path):
    return obj("Slider", [top_left(32, 792, 512, 48),
                          {"type": "Slider", "fillRect": path + "/Fill Area/Fill",
                           "handleRect": path + "/Handle Slide Area/Handle", "value": 0}], [
        obj("Background", [rect((0, 0.5), (1, 0.5), (0, 0), (0, 16)), rounded("#FFFFFF40", 8)]),
        obj("Fill Area", [rect((0, 0.5), (1, 0.5), (0, 0), (-48, 16))], [
            obj("Fill", [full(), rounded(ACCENT, 8, raycastTarget=False)])]),
        obj("Handle Slide Area", [rect((0, 0), (1, 1), (0, 0), (-48, 0))], [
            obj("Handle", [rect((0, 0), (0, 1), (0, 0), (48, 0)), rounded(WHITE, 24)], [
                obj("Text", [rect((0.5, 1), (0.5, 1), (0, 8), (120, 44), (0.5, 0)), text("00:00", 28, WHITE, "MiddleCenter")],
                    active=False)])]),
        obj("txtLeft", [rect((0, 0), (0, 0), (0, -4), (160, 40), (0, 1)), text("00:00", 28, SOFT)]),
        obj("txtRight", [rect((1, 0), (1, 0), (0, -4), (160, 40), (1, 1)), text("00:00", 28, SOFT, "MiddleRight")]),
    ])


def panel_detail():
    p = BG + "/panelDetail"
    title = p + "/title"
    return obj("panelDetail", [full()], [
        icon_button("btnBack", top_left(32, 24, 96, 96), "返回@2x"),
        obj("title", [top_left(144, 24, 288, 96),
                      {"type": "ScrollRect", "content": title + "/Viewport/Content", "viewport": title + "/Viewport",
                       "vertical": False}], [
            obj("Viewport", [full(), rounded("#FFFFFF01", 0), {"type": "Mask", "showMaskGraphic": False}], [
                obj("Content", [rect((0, 0), (0, 1), (0, 0), (0, 0), (0, 0.5)),
                                {"type": "HorizontalLayoutGroup", "childControlWidth": True, "childControlHeight": True,
                                 "childForceExpandWidth": False, "childForceExpandHeight": True},
                                {"type": "ContentSizeFitter", "horizontalFit": "PreferredSize"}], [
                    obj("Text", [sized(0, 96), text("", 44, horizontalOverflow="Overflow")])])])]),
        obj("PImage", [top_left(32, 136, 512, 288), rounded(CARD, 24)], [
            obj("riCountry", [full(8), image(None, raycast=False)]),
            obj("RawImage", [rect((0, 0), (0, 0), (28, 44), (24, 24)), {"type": "RawImage", "color": ACCENT,
                                                                          "raycastTarget": False}], active=False),
            obj("countryBg", [rect((0, 0), (0, 0), (16, 16), (224, 56), (0, 0)), rounded("#0E2A52CC", 28,
                                                                                       raycastTarget=False)],
                active=False),
            obj("piCountry", [rect((0, 0), (0, 0), (56, 16), (184, 56), (0, 0))], [
                obj("Text", [full(), text("", 28)])], active=False),
            icon_button("piModel", rect((1, 0), (1, 0), (-16, 16), (96, 96), (1, 0)), "3D@2x", active=False),
        ]),
        scroll_view(p + "/Scroll View", top_left(32, 440, 512, 336), column(0, (0, 0, 0, 0)), content_children=[
            # As tall as its text, so the body scrolls over the whole narration.
            obj("Text", [sized(0, 0), text("", 32, SOFT, "UpperLeft", supportRichText=True, lineSpacing=1.2),
                         {"type": "ContentSizeFitter", "verticalFit": "PreferredSize"}])]),
        slider(p + "/Slider"),
        icon_button("btnPrev", rect((0.5, 0), (0.5, 0), (-168, 40), (96, 96), (0.5, 0)), "上一个@3x"),
        icon_button("btnPlay", rect((0.5, 0), (0.5, 0), (0, 32), (112, 112), (0.5, 0)), "播放按钮@3x", bg=ACCENT,
                    radius=56, pad=20),
        icon_button("btnNext", rect((0.5, 0), (0.5, 0), (168, 40), (96, 96), (0.5, 0)), "下一个@3x"),
    ], active=False)


def panel_list():
    return obj("panelList", [rect((1, 0), (1, 1), (-24, 0), (PANEL_W, -48), (1, 0.5))], [
        panel_3d(),
        # Out of sight (anchored x 600) until a list is chosen.
        obj("bg", [rect((0, 0), (1, 1), (600, 0), (0, 0)), rounded(FRAME, 32)], [
            panel_country(),
            panel_common(),
            panel_line(),
            panel_detail(),
            # Header controls, shown by the panel mode.
            obj("btnLang", [top_right(32, 24, 96, 96), rounded(CARD_LIGHT, 28), {"type": "Button"}], [
                obj("bg", [full(12), image("中文@3x", raycast=False)])], active=False),
            icon_button("btnLargeList", top_right(32, 24, 96, 96), "列表@2x", active=False),
            # Drawer handles on the panel's outer edge.
            icon_button("btnHidePanelList", rect((0, 0.5), (0, 0.5), (0, 88), (96, 160), (1, 0.5)), "收起@2x",
                        bg=FRAME, radius=32, pad=20, active=False),
            # The markers' switch: shown while the list is out (it would sit on the list's
            # opener at the screen edge otherwise).
            icon_button("btnShowEarthImg", rect((0, 0.5), (0, 0.5), (0, -88), (96, 144), (1, 0.5)), "打开@2x",
                        bg=FRAME, radius=32, pad=20, active=False),
        ]),
        obj("btnShowPanelList", [rect((1, 0.5), (1, 0.5), (24, 0), (112, 200), (1, 0.5)), rounded(FRAME, 32),
                                 {"type": "Button"}], [
            obj("Image", [rect((0.5, 1), (0.5, 1), (0, -24), (56, 56), (0.5, 1)), image("展开@2x", raycast=False)]),
            obj("btnPlay", [rect((0.5, 0), (0.5, 0), (0, 24), (72, 72), (0.5, 0)), image("播放按钮@3x", raycast=False)]),
        ], active=False),
    ])


# ---- the left edge: topic button and category menu ------------------------------------------

def menu2():
    m = ROOT + "/panelMenu2"

    def menu(name, active=True):
        view = scroll_view(m + "/" + name, rect((0, 0), (1, 1), (0, 0), (-32, -32)), column(16, (0, 0, 0, 0)),
                           name=name)
        return view if active else obj(view["name"], view["components"], view.get("children"), active=False)

    return obj("panelMenu2", [top_left(0, 168, 200, 864), rounded(FRAME, 32)], [
        obj("tab", [rect((1, 0.5), (1, 0.5), (-8, 0), (104, 160), (0, 0.5)), rounded(FRAME, 32, raycastTarget=False)]),
        obj("btnShowPanelMenu2", [rect((1, 0.5), (1, 0.5), (0, 0), (96, 160), (0, 0.5)),
                                  image("展开-28＊44@2x(1)"), {"type": "Button"}]),
        menu("scMenu"),
        # The view opens on the world scenery topic: the knowledge menu waits for its topic.
        menu("knMenu", active=False),
    ])


def menu_topic():
    return obj("btnMenuTopic", [top_left(32, 32, 336, 112), rounded(FRAME, 36), {"type": "Button"}], [
        obj("Text (LBL)", [rect((0, 0), (1, 1), (-24, 0), (-96, 0)), text("世界美景", 44, WHITE, "MiddleCenter")]),
        obj("arrow", [rect((1, 0.5), (1, 0.5), (-28, 0), (40, 40), (1, 0.5)), image("展开@2x", raycast=False)]),
    ])


TOPICS = [("btnKn", "知识百科"), ("btnSc", "世界美景"), ("btnLine", "地球环游")]


def panel_topic():
    buttons = []
    for i, (name, label) in enumerate(TOPICS):
        selected = i == 1
        buttons.append(obj(name, [top_left(24, 24 + i * 136, 480, 120),
                                  rounded("#2F6DB5" if selected else CARD, 32, outlineWidth=0), {"type": "Button"}], [
            obj("Image", [rect((0, 0.5), (0, 0.5), (24, 0), (80, 80), (0, 0.5)), image(label + "@2x", raycast=False)]),
            obj("Text (LBL)", [rect((0, 0), (1, 1), (40, 0), (-240, 0)), text(label, 44)]),
            obj("select", [rect((1, 0.5), (1, 0.5), (-24, 0), (56, 56), (1, 0.5)), image("选中@2x", raycast=False)],
                active=selected),
        ]))
    # The backdrop closes the chooser; a press on it also reaches the category button under it.
    return obj("panelTopic", [full(), {"type": "Image", "color": "#061A3366"}, {"type": "EventTrigger"}], [
        obj("bg", [top_left(32, 160, 528, 24 + 3 * 136), rounded(FRAME, 36)], buttons)], active=False)


# ---- the toolbar and the settings panel ---------------------------------------------------

# Bottom-left, clear of the category menu (x 0..200, down to 48 px above the bottom edge), the
# mini player and the route's end button (bottom centre) and the side list (right third).
TOOL = 96
TOOL_GAP = 16
TOOL_X = 232
TOOL_Y = 32
TOOL_H = TOOL + 8 + 32  # icon, gap, label
TOOLS = [("btnBack", "退出@2x", "退出"), ("btnLocation", "定位@2x", "我的位置"), ("btnQuiz", "答题@2x", "答题"),
         ("btnSetting", "设置@2x", "设置")]


def toolbar():
    buttons = []
    for i, (name, sprite, label) in enumerate(TOOLS):
        # The whole column, icon and label, is the target.
        buttons.append(obj(name, [rect((0, 0), (0, 0), (i * (TOOL + TOOL_GAP), 0), (TOOL, TOOL_H), (0, 0)),
                                  {"type": "Image", "color": "#FFFFFF00"}, {"type": "Button"}], [
            obj("Image", [rect((0.5, 1), (0.5, 1), (0, 0), (TOOL, TOOL), (0.5, 1)), image(sprite, raycast=False)]),
            obj("Text (LBL)", [rect((0.5, 0), (0.5, 0), (0, 0), (TOOL + TOOL_GAP, 32), (0.5, 0)),
                               text(label, 24, WHITE, "MiddleCenter")]),
        ]))
    width = len(TOOLS) * TOOL + (len(TOOLS) - 1) * TOOL_GAP
    return obj("toolbar", [rect((0, 0), (0, 0), (TOOL_X, TOOL_Y), (width, TOOL_H), (0, 0))], buttons)


def setting_row(y, icon, label, switch):
    return [
        obj(switch + "Icon", [top_left(32, y + 12, 72, 72), image(icon, raycast=False)]),
        obj(switch + "Label", [top_left(120, y, 200, 96), text(label, 36)]),
        # The switch picture is the button; 144 x 96 keeps the 128 x 72 picture a full target.
        obj(switch, [top_right(32, y, 144, 96), image("开@2x"), {"type": "Button"}]),
    ]


# Right of the category menu's handle (x 200..296 at the menu's middle), above the toolbar.
SETTING_X = 320


def panel_setting():
    # Opens above the toolbar. The see-through backdrop takes a tap beside
    # the card and closes the panel; the card itself is not a button, so taps on it stay there.
    return obj("panelSetting", [full()], [
        obj("backdrop", [full(), {"type": "Image", "color": "#061A3340"}, {"type": "Button"}]),
        obj("bg", [rect((0, 0), (0, 0), (SETTING_X, TOOL_Y + TOOL_H + TOOL_GAP), (512, 480), (0, 0)), rounded(FRAME, 32)],
            [obj("title", [top_left(32, 24, 240, 96), text("设置", 44)]),
             icon_button("btnClose", top_right(24, 24, 96, 96), "关闭@2x")]
            + setting_row(136, "背景音乐@2x", "背景音乐", "btnBgm")
            + setting_row(248, "音效@2x", "按键音效", "btnSound")
            # Where the pictures, sounds and data come from, for the grown-ups.
            + [obj("btnCredits", [top_left(32, 360, 448, 96), rounded(CARD_LIGHT, 28), {"type": "Button"}], [
                obj("Text (LBL)", [full(), text("致谢", 36, WHITE, "MiddleCenter")])])]),
    ], active=False)


def panel_credits():
    # Every source of the pictures, sounds and data with its licence, opened from the settings
    # panel. The list is filled from the packaged credits file when the panel opens.
    p = ROOT + "/panelCredits/bg"
    return obj("panelCredits", [full(), {"type": "Image", "color": DIM}], [
        obj("bg", [full(96), rounded(FRAME, 36)], [
            obj("title", [top_left(48, 32, 1200, 96), text("致谢", 48)]),
            icon_button("btnClose", top_right(48, 32, 96, 96), "关闭@2x"),
            scroll_view(p + "/Scroll View", rect((0, 0), (1, 1), (0, -56), (-96, -176)), column(0, (0, 0, 0, 0)),
                        content_children=[
                            obj("Text", [sized(0, 0), text("", 28, SOFT, "UpperLeft", supportRichText=True,
                                                           lineSpacing=1.2),
                                         {"type": "ContentSizeFitter", "verticalFit": "PreferredSize"}])]),
        ])], active=False)


# ---- the large lists, the top card, the mini player and the rest ---------------------------

def large(name, title, layout):
    p = ROOT + "/" + name + "/bg"
    return obj(name, [full(), {"type": "Image", "color": DIM}], [
        obj("bg", [full(96), rounded(FRAME, 36)], [
            obj("title", [top_left(48, 32, 1200, 96), text(title, 48, supportRichText=True)]),
            icon_button("btnLargeListOff", top_right(160, 32, 96, 96), "收起@2x"),
            icon_button("btnClose", top_right(48, 32, 96, 96), "关闭@2x"),
            scroll_view(p + "/Scroll View", rect((0, 0), (1, 1), (0, -56), (-96, -176)), layout),
        ])], active=False)


def panel_top():
    # The top card over the globe after a marker is picked. Its see-through backdrop takes the
    # press that closes the card (and hands it on to the category buttons beneath).
    return obj("panelTop", [full(), {"type": "Image", "color": "#00000001"}], [
        obj("bg", [rect((0.5, 1), (0.5, 1), (0, -32), (760, 216), (0.5, 1)), rounded(FRAME, 36), {"type": "Button"}], [
            obj("Image", [rect((0, 0.5), (0, 0.5), (24, 0), (168, 168), (0, 0.5)), rounded(CARD, 24, raycastTarget=False)],
                [obj("Image", [full(8), image(None, raycast=False)])]),
            obj("Text (LBL)", [rect((0, 1), (1, 1), (104, -28), (-272, 72), (0.5, 1)), text("", 48)]),
            obj("Text (LBL) (1)", [rect((0, 1), (1, 1), (104, -112), (-272, 64), (0.5, 1)),
                                   text("", 32, SOFT, supportRichText=True)]),
        ])], active=False)


def pop_detail():
    return obj("popDetail", [rect((0.5, 0), (0.5, 0), (0, 32), (264, 128), (0.5, 0)), rounded(FRAME, 40)], [
        obj("btnIcon", [rect((0, 0.5), (0, 0.5), (16, 0), (104, 104), (0, 0.5)), rounded(CARD, 24), {"type": "Button"}], [
            obj("Image", [full(6), image(None, raycast=False)])]),
        icon_button("btnPlay", rect((1, 0.5), (1, 0.5), (-16, 0), (104, 104), (1, 0.5)), "播放按钮@3x", bg=ACCENT,
                    radius=52, pad=20),
    ], active=False)


def main_ui():
    b = BG
    ui = {
        "type": "UIMain",
        "btnMenu2Template": "@template:btnMenu2Template",
        "knMenu2Parent": ROOT + "/panelMenu2/knMenu/Viewport/Content",
        "scMenu2Parent": ROOT + "/panelMenu2/scMenu/Viewport/Content",
        "lineParent": b + "/panelLine/Scroll View/Viewport/Content",
        "saUI": "@asset:saUI",
        "panelTopic": ROOT + "/panelTopic",
        "listTopicButtons": [ROOT + "/panelTopic/bg/" + name for name, _ in TOPICS],
        "btnMenuTopic": ROOT + "/btnMenuTopic",
        "panelList": ROOT + "/panelList",
        "panel3D": ROOT + "/panelList/panel3D",
        "panelCountry": b + "/panelCountry",
        "panelCommon": b + "/panelCommon",
        "panelLine": b + "/panelLine",
        "panelDetail": b + "/panelDetail",
        "panelTop": ROOT + "/panelTop",
        "countryTitleTemplate": "@template:countryTitleTemplate",
        "panelItemTemplate": "@template:panelItemTemplate",
        "itemTemplate": "@template:itemTemplate",
        "lineItemTemplate": "@template:lineItemTemplate",
        "slider": b + "/panelDetail/Slider",
        "btnBackToTop": ROOT + "/btnBackToTop",
        "popDetail": ROOT + "/popDetail",
        "panelSetting": ROOT + "/panelSetting",
        "panelCredits": ROOT + "/panelCredits",
        "_linePrompt": ROOT + "/txtLinePrompt",
        "_btnEndAni": ROOT + "/btnEndAni",
        # Topic buttons in the frame's blues rather than greys.
        "cSelect": "#2F6DB5",
        "cUnSelect": CARD,
    }
    return obj("UIMain", [
        {"type": "RectTransform"},
        {"type": "Canvas", "sortingOrder": 10},
        {"type": "CanvasScaler", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5},
        ui,
    ], [
        menu2(),
        menu_topic(),
        panel_list(),
        icon_button("btnBackToTop", rect((1, 0), (1, 0), (-72, 56), (112, 112), (1, 0)), "回到顶部@2x", bg=ACCENT,
                    radius=56, pad=22, active=False),
        pop_detail(),
        obj("btnEndAni", [rect((0.5, 0), (0.5, 0), (0, 40), (296, 104), (0.5, 0)), rounded(ACCENT, 52),
                          {"type": "Button"}], [
            obj("Image", [rect((0, 0.5), (0, 0.5), (24, 0), (56, 56), (0, 0.5)), image("结束动画@2x", raycast=False)]),
            obj("Text (LBL)", [rect((0, 0), (1, 1), (32, 0), (-112, 0)), text("结束动画", 40, WHITE, "MiddleCenter")]),
        ], active=False),
        obj("txtLinePrompt", [rect((0.5, 1), (0.5, 1), (0, -48), (900, 80), (0.5, 1)),
                              text("", 36, WHITE, "MiddleCenter", supportRichText=True)], active=False),
        panel_top(),
        # Above the top card's backdrop, so the toolbar answers while a card is open; under the
        # large lists and the topic chooser, which cover the whole screen when they open.
        toolbar(),
        panel_setting(),
        large("panelCountry", "国家列表", column(16, (0, 0, 8, 8))),
        large("panelCommon", "", grid(6)),
        panel_topic(),
        panel_credits(),
        obj("PopDetail", [{"type": "RectTransform"}, {"type": "PopDetail"}]),
    ])


def tip_canvas():
    # The short tip over the globe, above the main UI and under the download screen.
    return obj("CanvasTip", [
        {"type": "RectTransform"},
        {"type": "Canvas", "sortingOrder": 50},
        {"type": "CanvasScaler", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5},
        {"type": "CanvasTip"},
    ], [
        obj("cgTip", [rect((0.5, 0.5), (0.5, 0.5), (0, 280), (720, 112)), rounded("#0E2A52E6", 56),
                      {"type": "CanvasGroup", "alpha": 0, "blocksRaycasts": False}], [
            obj("Text", [full(), text("", 40, WHITE, "MiddleCenter")])]),
    ])


# ---- the model view: its panel and the loading overlay ----------------------------------------

def ui3d():
    """The 3D mode panel, a canvas of its own: the main UI is hidden while a model shows. The
    model keeps the middle; the name sits on a card at the top, back and language in the top
    corners, and one low row at the bottom holds the play button and, beside it, the lyric
    bubble in the warm accent, below the feet of the tallest model."""
    r3 = "@/UI3D"
    return obj("UI3D", [
        {"type": "RectTransform"},
        {"type": "Canvas", "sortingOrder": 20},
        {"type": "CanvasScaler", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5},
        {"type": "UI3D", "txtName": r3 + "/title/txtName", "txtContent": r3 + "/bubble/txtContent"},
    ], [
        icon_button("btnBack", top_left(32, 24, 96, 96), "返回@2x", bg=FRAME),
        obj("title", [rect((0.5, 1), (0.5, 1), (0, -24), (720, 96), (0.5, 1)), rounded(FRAME, 32,
                                                                                    raycastTarget=False)], [
            obj("txtName", [full(24), text("", 44, WHITE, "MiddleCenter")])]),
        obj("btnLang", [top_right(32, 24, 96, 96), rounded(FRAME, 28), {"type": "Button"}], [
            obj("bg", [full(12), image("中文@3x", raycast=False)])]),
        # Dark ink on the accent reads at better than 5:1.
        obj("bubble", [rect((0.5, 0), (0.5, 0), (72, 40), (1040, 112), (0.5, 0)), rounded(ACCENT, 32,
                                                                                      raycastTarget=False)], [
            obj("txtContent", [full(24), text("", 36, INK, "MiddleCenter")])], active=False),
        obj("btnPlay", [rect((0.5, 0), (0.5, 0), (-528, 40), (112, 112), (0.5, 0)), image("播放按钮@3x"),
                        {"type": "Button"}]),
    ], active=False)


def ui3d_ani():
    """The model's loading overlay: a card with a bar in the middle, over the panel. Touches
    pass through it, so back still works while a model is on its way."""
    ra = "@/UI3DAni"
    return obj("UI3DAni", [
        {"type": "RectTransform"},
        {"type": "Canvas", "sortingOrder": 30},
        {"type": "CanvasScaler", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5},
        {"type": "UI3DAni", "slider": ra + "/card/Slider"},
    ], [
        obj("card", [rect((0.5, 0.5), (0.5, 0.5), (0, 0), (720, 240)), rounded(FRAME, 32, raycastTarget=False)], [
            obj("Text", [rect((0, 1), (1, 1), (0, -32), (-64, 64), (0.5, 1)),
                         text("模型马上就来……", 40, WHITE, "MiddleCenter")]),
            obj("Slider", [rect((0.5, 0), (0.5, 0), (0, 56), (560, 40), (0.5, 0)),
                           {"type": "Slider", "fillRect": ra + "/card/Slider/Fill Area/Fill", "value": 0,
                            "interactable": False}], [
                obj("Background", [full(), rounded("#FFFFFF40", 20, raycastTarget=False)]),
                obj("Fill Area", [full(4)], [
                    obj("Fill", [full(), rounded(ACCENT, 16, raycastTarget=False)])])]),
        ]),
    ])


# ---- templates ---------------------------------------------------------------------------

def templates():
    btn_menu2 = obj("btnMenu2Template", [sized(168, 152), image("矩形@2x(1)", preserveAspect=False),
                                         {"type": "Button"}], [
        obj("Image", [rect((0.5, 1), (0.5, 1), (0, -16), (80, 80), (0.5, 1)), image(None, raycast=False)]),
        obj("Text (LBL)", [rect((0, 0), (1, 0), (0, 12), (-8, 40), (0.5, 0)), text("", 28, INK, "MiddleCenter")]),
    ])
    country_title = obj("countryTitleTemplate", [sized(0, 72), {"type": "Country_Title", "descTex": "@./Text"}], [
        obj("Text", [rect((0, 0), (1, 1), (8, 0), (-16, 0)), text("", 36, "#FFD27A")])])
    panel_item = obj("panelItemTemplate", [sized(0, 240),
                                           {"type": "HorizontalLayoutGroup", "spacing": 16, "childControlWidth": False,
                                            "childControlHeight": False, "childForceExpandWidth": False,
                                            "childForceExpandHeight": False}])
    item = obj("itemTemplate", [sized(256, 240), rounded(CARD, 28), {"type": "Button"}], [
        obj("Image", [rect((0.5, 1), (0.5, 1), (0, -12), (232, 160), (0.5, 1)), rounded(CARD_LIGHT, 24,
                                                                                        raycastTarget=False)], [
            obj("Image", [full(), image(None, raycast=False)], active=False)]),
        obj("name", [rect((0, 0), (1, 0), (0, 8), (-16, 56), (0.5, 0)), text("", 32, WHITE, "MiddleCenter")]),
        obj("ri360", [rect((1, 1), (1, 1), (-16, -20), (64, 64), (1, 1)), image("360@2x", raycast=False)],
            active=False),
    ])
    # Text runs between the icon (left) and the play button (right).
    line_item = obj("lineItemTemplate", [sized(0, 200), rounded("#FFFFFF", 32), {"type": "Button"}], [
        obj("C", [full(), {"type": "CanvasGroup"}], [
            obj("icon", [rect((0, 0.5), (0, 0.5), (24, 0), (128, 128), (0, 0.5)), rounded(CARD_LIGHT, 28,
                                                                                      raycastTarget=False)], [
                obj("icon", [full(8), image(None, raycast=False)])]),
            obj("title", [rect((0, 1), (1, 1), (168, -24), (-296, 56), (0, 1)), text("", 40)]),
            obj("Text", [rect((0, 1), (1, 1), (168, -88), (-296, 80), (0, 1)),
                         text("", 28, SOFT, "UpperLeft")]),
        ]),
        obj("btnPlay", [rect((1, 0.5), (1, 0.5), (-20, 0), (96, 96), (1, 0.5)), image("播放按钮@3x"),
                        {"type": "Button"}]),
        obj("wait", [rect((1, 0), (1, 0), (-16, 16), (136, 48), (1, 0)), rounded("#0E2A52CC", 24,
                                                                             raycastTarget=False)], [
            obj("Text", [full(), text("敬请期待", 28, WHITE, "MiddleCenter")])], active=False),
    ])
    return {
        "btnMenu2Template": btn_menu2,
        "countryTitleTemplate": country_title,
        "panelItemTemplate": panel_item,
        "itemTemplate": item,
        "lineItemTemplate": line_item,
    }
