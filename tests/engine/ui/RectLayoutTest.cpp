// Where anchors, pivots and layout groups put rectangles, and how the canvas scales to the screen.
#include <gtest/gtest.h>

#include "engine/scene/SceneLoader.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "tests/engine/ui/UIFixture.h"

namespace engine::uitest {
namespace {

class RectLayout : public UIFixture {};

// Size is the anchor span times the parent size, plus the size field. The pivot sits at pos from
// the matching point between the anchors. For the top bar the width is 400 - 20 = 380 and the
// pivot is at (960, 690 - 10), so the lower-left corner is (960 - 190, 680 - 60) = (770, 620).
TEST_F(RectLayout, AnchorsPivotAndOffsetsPlaceTheRectangle) {
    // Parent: 400 x 300 in the middle of the 1920 x 1080 canvas, so it spans x 760..1160, y 390..690.
    RectTransform* parent = MakeAt("parent", nullptr, {960, 540}, {400, 300});
    struct Case {
        const char* what;
        // Anchors and pivot are fractions of the parent's and the own rectangle. With stretched
        // anchors, size is a difference to the span, so negative values are insets.
        Vector2 amin, amax, pivot, pos, size;
        // World rectangle as lower-left x, y, then width and height, with y pointing up.
        Rect want;
    };
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {910, 515, 100, 50}},
        {"lower left", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {770, 410, 100, 50}},
        {"upper right", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {100, 50}, {1050, 620, 100, 50}},
        {"stretched with insets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -20}, {780, 400, 360, 280}},
        {"top bar", {0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {-20, 60}, {770, 620, 380, 60}},
        {"off-centre pivot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.25f, 0.75f}, {0, 0}, {100, 40}, {935, 510, 100, 40}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Make takes the pivot last, after position and size, unlike the field order of Case.
        RectTransform* rt = Make(c.what, parent->gameObject(), c.amin, c.amax, c.pos, c.size, c.pivot);
        EXPECT_TRUE(RectNear(rt->GetWorldRect(), c.want));
        EXPECT_TRUE(rt->ContainsScreenPoint(c.want.center()));
        // One pixel beyond the upper-right corner on both axes, which avoids asking whether the
        // edge itself counts as inside.
        EXPECT_FALSE(rt->ContainsScreenPoint(c.want.max() + Vector2(1, 1)));
    }
}

TEST_F(RectLayout, ChildrenFollowTheirParentWhenItResizes) {
    RectTransform* parent = MakeAt("parent", nullptr, {960, 540}, {400, 300});
    RectTransform* corner = Make("corner", parent->gameObject(), {1, 1}, {1, 1}, {-10, -10}, {50, 50}, {1, 1});
    RectTransform* fill = Make("fill", parent->gameObject(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
    // The parent grows about its centre to x 660..1260. The corner child keeps its offset of -10
    // from the right edge: 1260 - 10 - 50 = 1200. No frame runs in between, so the rectangles must
    // be up to date when read.
    parent->SetSizeDelta({600, 300});
    EXPECT_EQ(corner->anchoredPosition(), Vector2(-10, -10));
    EXPECT_TRUE(RectNear(corner->GetWorldRect(), {1200, 630, 50, 50}));
    EXPECT_TRUE(RectNear(fill->GetWorldRect(), {660, 390, 600, 300}));
    // A move of the plain transform (a tween of localPosition) shows up as an anchored move.
    corner->localPosition.x -= 25;
    EXPECT_EQ(corner->anchoredPosition(), Vector2(-35, -10));
    parent->SetSizeDelta({400, 300});
    // The 25 px move survives the resize as part of the offset: 1160 - 35 - 50 = 1075.
    EXPECT_TRUE(RectNear(corner->GetWorldRect(), {1075, 630, 50, 50}));
}

// Match 0 takes the width ratio to 1920, match 1 the height ratio to 1080, and values between
// blend them geometrically: at 0.5, sqrt(4/3 * 1) = 1.1547, not the mean 1.1667.
TEST_F(RectLayout, CanvasScalesTheReferenceLayoutToTheScreen) {
    struct Case {
        int w, h;
        float match, scale;
    };
    const Case cases[] = {{1920, 1080, 0.5f, 1.0f},
                          {1280, 720, 0.5f, 2.0f / 3.0f},
                          {2560, 1080, 0.0f, 4.0f / 3.0f},
                          {2560, 1080, 1.0f, 1.0f},
                          {2560, 1080, 0.5f, 1.1547005f}};
    // Stretched over the canvas, so it must cover the screen at any scale. At scale 1.1547 the
    // canvas is about 2217 x 935 units, which scales back to 2560 x 1080.
    RectTransform* full = Make("full", nullptr, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    // Fixed in reference units, so both its position and its size grow with the scale: at 2/3 it
    // is 58.67 px wide and starts at 66.67.
    RectTransform* button = Make("button", nullptr, {0, 0}, {0, 0}, {100, 100}, {88, 88}, {0, 0});
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " match " + std::to_string(c.match));
        Screen::width = c.w;
        Screen::height = c.h;
        scaler->matchWidthOrHeight = c.match;
        // Applies the new screen size and match at once, without running a frame.
        canvas->UpdateLayout();
        EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4f);
        EXPECT_TRUE(RectNear(full->GetWorldRect(), Rect(0, 0, float(c.w), float(c.h)), 0.05f));
        EXPECT_TRUE(
            RectNear(button->GetWorldRect(), Rect(100 * c.scale, 100 * c.scale, 88 * c.scale, 88 * c.scale), 0.05f));
    }
}

TEST_F(RectLayout, LayoutGroupsPlaceTheirChildren) {
    struct Want {
        const char* group;
        // Index among the group's children, in the order they were made.
        int child;
        Rect local;  // relative to the group's lower-left corner
    };
    // A 500 x 200 box for each group, lower-left corner at (100, 100).
    auto box = [&](const char* name) { return Make(name, nullptr, {0, 0}, {0, 0}, {100, 100}, {500, 200}, {0, 0}); };

    RectTransform* h = box("horizontal");
    auto* hg = h->gameObject()->AddComponent<HorizontalLayoutGroup>();
    // The order is left, right, top, bottom. The height left inside is 190, centred at y 100, so
    // the 40 high child starts at 80 and the 60 high one at 70.
    hg->padding = {10, 10, 5, 5};
    // The second child starts at 10 + 100 + 8 = 118.
    hg->spacing = 8;
    hg->childControlWidth = hg->childControlHeight = false;
    hg->childAlignment = TextAnchor::MiddleLeft;
    Make("h0", h->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 40});
    Make("h1", h->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {50, 60});

    RectTransform* v = box("vertical");
    auto* vg = v->gameObject()->AddComponent<VerticalLayoutGroup>();
    // Rows start 10 below the top: 200 - 10 - 50 = 140, and the next one at 140 - 10 - 30 = 100.
    vg->padding = {20, 20, 10, 0};
    vg->spacing = 10;
    // Together with the forced expansion this replaces the children's own width of 100 by the
    // padded width, 500 - 20 - 20 = 460. Heights stay their own.
    vg->childControlWidth = true;
    vg->childForceExpandWidth = true;
    vg->childControlHeight = false;
    vg->childAlignment = TextAnchor::UpperCenter;
    Make("v0", v->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50});
    Make("v1", v->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 30});
    auto* hidden = Make("hidden", v->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 30});
    hidden->gameObject()->SetActive(false);

    RectTransform* g = box("grid");
    auto* gg = g->gameObject()->AddComponent<GridLayoutGroup>();
    gg->cellSize = {100, 80};
    gg->spacing = {10, 10};
    gg->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    gg->constraintCount = 2;
    // Two columns make three rows. Child 4 opens the third, whose top is 200 - 2 * 90 = 20, so it
    // reaches down to -60: the grid overflows its box and does not shrink the cells. The
    // children's own 10 x 10 is replaced by the cell size.
    for (int i = 0; i < 5; ++i) Make("cell", g->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 10});

    RectTransform* centred = box("centred row");
    auto* cg = centred->gameObject()->AddComponent<HorizontalLayoutGroup>();
    // The row is 100 + 20 + 100 = 220 wide, which leaves (500 - 220) / 2 = 140 on each side.
    cg->spacing = 20;
    cg->childControlWidth = cg->childControlHeight = false;
    cg->childAlignment = TextAnchor::MiddleCenter;
    Make("c0", centred->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100});
    Make("c1", centred->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100});

    // The groups place their children during the frame, so the rectangles below are read after it.
    Frame();
    const Want wants[] = {
        {"horizontal", 0, {10, 80, 100, 40}},    {"horizontal", 1, {118, 70, 50, 60}},
        {"vertical", 0, {20, 140, 460, 50}},     {"vertical", 1, {20, 100, 460, 30}},
        {"grid", 0, {0, 120, 100, 80}},          {"grid", 1, {110, 120, 100, 80}},
        {"grid", 4, {0, -60, 100, 80}},          {"centred row", 0, {140, 50, 100, 100}},
        {"centred row", 1, {260, 50, 100, 100}},
    };
    for (auto& w : wants) {
        SCOPED_TRACE(std::string(w.group) + " child " + std::to_string(w.child));
        // Groups are looked up by object name, so the names in wants must match those given to
        // box.
        SceneObject* group = canvasObject->FindChild(w.group);
        ASSERT_NE(group, nullptr);
        Rect got = RectTransform::Of(group->GetChild(w.child))->GetWorldRect();
        // Adds the (100, 100) corner that all four boxes share. They overlap, which does not
        // matter because each group lays out its own children.
        EXPECT_TRUE(RectNear(got, Rect(w.local.x + 100, w.local.y + 100, w.local.width, w.local.height)));
    }
}

TEST_F(RectLayout, ContentSizeFitterGrowsAListWithItsRows) {
    // Starts with height 0. Anchor and pivot are both at the top left, so a change of height moves
    // the bottom edge.
    RectTransform* content = Make("content", nullptr, {0, 1}, {0, 1}, {50, -50}, {300, 0}, {0, 1});
    auto* vg = content->gameObject()->AddComponent<VerticalLayoutGroup>();
    vg->padding = {0, 0, 5, 5};
    vg->spacing = 10;
    // Rows keep their own height of 50, and the fitter's preferred height is the sum of these plus
    // spacing and padding.
    vg->childControlHeight = false;
    auto* fit = content->gameObject()->AddComponent<ContentSizeFitter>();
    fit->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    for (int i = 0; i < 3; ++i) Make("row", content->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 50});
    // Runs the layout of this subtree right away, so the height is final without a frame.
    LayoutRebuilder::ForceRebuildLayoutImmediate(content);
    EXPECT_FLOAT_EQ(content->rect().height, 5 + 3 * 50 + 2 * 10 + 5);
    // The top stays where it was: rows go downwards.
    EXPECT_NEAR(content->GetWorldRect().yMax(), 1080 - 50, 0.01f);
}

TEST_F(RectLayout, SceneFilesBuildRectTransformsAndWidgets) {
    const char* scene = R"({
      "name": "t",
      "objects": [{
        "name": "Canvas",
        "components": [{"type": "RectTransform"}, {"type": "Canvas", "sortingOrder": 2}, {"type": "CanvasScaler"}],
        "children": [{
          "name": "Label",
          "components": [
            {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
             "anchoredPosition": [40, -30], "sizeDelta": [600, 80]},
            {"type": "Text", "text": "你好 Hello", "fontSize": 48, "alignment": "MiddleCenter", "color": "#336699"}
          ]
        }, {
          "name": "Row",
          "components": [
            {"type": "RectTransform", "sizeDelta": [400, 100]},
            {"type": "HorizontalLayoutGroup", "padding": [4, 4, 2, 2], "spacing": 12, "childAlignment": "MiddleCenter"},
            {"type": "RoundedImage", "cornerRadius": 24, "gradient": {"rotation": -90, "keys": [[0, "#FFF7BD"], [1, "#FFDC3D"]]}}
          ]
        }]
      }]
    })";
    auto result = SceneLoader::LoadSceneText(scene, "inline");
    // Has to stop the test here, because the roots are indexed next.
    ASSERT_TRUE(result.ok()) << result.error;
    // Ownership moves to the world, and root is a plain pointer to the attached object.
    SceneObject* root = world().Attach(std::move(result.roots[0]));
    Frame();
    auto* label = RectTransform::Of(root->FindChild("Label"));
    ASSERT_NE(label, nullptr);
    // Anchor and pivot at the top left with y up: the top edge is at 1080 - 30 = 1050 and the
    // lower edge 80 below it.
    EXPECT_TRUE(RectNear(label->GetWorldRect(), {40, 1080 - 30 - 80, 600, 80}));
    auto* text = root->FindChild("Label")->GetComponent<Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "你好 Hello");
    EXPECT_EQ(text->alignment, TextAnchor::MiddleCenter);
    // Compared as bytes, so the float form of the hex colour needs no tolerance.
    EXPECT_EQ(Color32(text->color), Color32(0x33, 0x66, 0x99));
    auto* row = root->FindChild("Row");
    EXPECT_EQ(row->GetComponent<HorizontalLayoutGroup>()->padding.left, 4);
    auto* rounded = row->GetComponent<RoundedImage>();
    // Checked first, because a missing or half-read gradient would make the checks below it
    // meaningless.
    ASSERT_EQ(rounded->gradient.keys.size(), 2u);
    // The scene text has no key for this, so giving a gradient is enough to have it on.
    EXPECT_TRUE(rounded->gradient.enabled);
    EXPECT_FLOAT_EQ(rounded->gradient.rotation, -90);
    EXPECT_EQ(root->GetComponent<Canvas>()->sortingOrder, 2);
}

}  // namespace
}  // namespace engine::uitest
