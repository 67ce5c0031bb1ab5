// The canvas's draw list, CPU-side: clipping by masks, group alpha, drawing order.
#include <gtest/gtest.h>

#include "engine/ui/Image.h"
#include "tests/engine/ui/UIFixture.h"

namespace engine::uitest {
namespace {

class DrawList : public UIFixture {};

TEST_F(DrawList, MasksClipTheirChildrenAndCanHideTheirOwnGraphic) {
    RectTransform* frame = MakeAt("frame", nullptr, {500, 500}, {100, 100});
    frame->gameObject()->AddComponent<UIImage>()->color = Color::red();
    auto* mask = frame->gameObject()->AddComponent<Mask>();
    RectTransform* picture = Make("picture", frame->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {30, 30}, {200, 200});
    picture->gameObject()->AddComponent<UIImage>()->color = Color::blue();
    Frame();

    const UIDrawList& dl = canvas->drawList();
    EXPECT_EQ(dl.graphicsDrawn, 2);
    Rect bounds{};
    bool first = true;
    for (auto& v : dl.vertices) {
        if (v.color != Color32(0, 0, 255)) continue;
        bounds = first ? Rect(v.position, {0, 0})
                       : Rect::MinMaxRect(std::min(bounds.xMin(), v.position.x), std::min(bounds.yMin(), v.position.y),
                                          std::max(bounds.xMax(), v.position.x), std::max(bounds.yMax(), v.position.y));
        first = false;
    }
    // The 200 x 200 picture is cut to the frame, 450..550 on both axes.
    EXPECT_TRUE(RectNear(bounds, {450, 450, 100, 100}, 0.01f));

    mask->showMaskGraphic = false;
    Frame();
    EXPECT_EQ(canvas->drawList().graphicsDrawn, 1);
    for (auto& v : canvas->drawList().vertices) EXPECT_NE(v.color, Color32(255, 0, 0));

    // Moved entirely outside its mask, the picture draws nothing.
    picture->SetAnchoredPosition({300, 0});
    Frame();
    EXPECT_EQ(canvas->drawList().graphicsDrawn, 0);
}

TEST_F(DrawList, GroupAlphaMultipliesAndOrderFollowsTheTree) {
    RectTransform* panel = MakeAt("panel", nullptr, {500, 500}, {300, 300});
    panel->gameObject()->AddComponent<UIImage>()->color = Color(1, 1, 1, 1);
    panel->gameObject()->AddComponent<CanvasGroup>()->alpha = 0.5f;
    RectTransform* child = MakeAt("child", panel->gameObject(), {0, 0}, {50, 50});
    child->gameObject()->AddComponent<UIImage>()->color = Color(0, 1, 0, 0.5f);
    Frame();
    const UIDrawList& dl = canvas->drawList();
    ASSERT_EQ(dl.vertices.size(), 8u);
    EXPECT_EQ(dl.vertices[0].color, Color32(255, 255, 255, 128));  // the panel first: behind its child
    EXPECT_EQ(dl.vertices[4].color, Color32(0, 255, 0, 64));
    // Nothing changed: the canvas reports so (no redraw needed).
    Frame();
    EXPECT_FALSE(canvas->changedLastFrame());
    panel->GetComponent<CanvasGroup>()->alpha = 0;
    Frame();
    EXPECT_TRUE(canvas->changedLastFrame());
    EXPECT_EQ(canvas->drawList().graphicsDrawn, 0);
}

}  // namespace
}  // namespace engine::uitest
