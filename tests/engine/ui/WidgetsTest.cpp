// The input field, UI tweens and the gallery scene driven by touches.
#include <gtest/gtest.h>

#include "engine/scene/SceneManager.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITweens.h"
#include "tests/engine/ui/UIFixture.h"

namespace engine::uitest {
namespace {

// Runs an input field, two kinds of tween and a whole loaded scene through real frames, with input
// fed to Input and a frame stepped before its effect is checked. The first two tests use the
// fixture's 1920 x 1080 screen, where canvas units and touch positions agree. The gallery test
// builds its own TestWorld instead, because it loads a scene that brings its own canvas and runs
// at a smaller screen size.
class Widgets : public UIFixture {};

TEST_F(Widgets, InputFieldTakesTypedAndComposedTextAndEndsItsEdit) {
    RectTransform* box = MakeAt("InputField", nullptr, {500, 500}, {500, 88});
    box->gameObject()->AddComponent<UIImage>();
    auto* field = box->gameObject()->AddComponent<InputField>();
    RectTransform* label = Make("Text", box->gameObject(), {0, 0}, {1, 1}, {0, 0}, {-40, 0});
    field->textComponent = label->gameObject()->AddComponent<Text>();
    RectTransform* hint = Make("Placeholder", box->gameObject(), {0, 0}, {1, 1}, {0, 0}, {-40, 0});
    auto* placeholder = hint->gameObject()->AddComponent<Text>();
    placeholder->SetText("输入国家名");
    field->placeholder = placeholder;
    // The limit counts characters, not bytes: "中国" is six bytes in UTF-8 yet leaves room for four
    // more letters.
    field->characterLimit = 6;
    std::vector<std::string> changes, ends;
    field->onValueChanged.AddListener([&](const std::string& s) { changes.push_back(s); });
    field->onEndEdit.AddListener([&](const std::string& s) { ends.push_back(s); });
    Frame();

    TouchDown({500, 500});
    TouchUp({500, 500});
    EXPECT_TRUE(field->isFocused());
    // An input method composing "zhong": shown after the text, not part of it.
    Input::FeedComposition("zhong", 5);
    Frame();
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(field->textComponent->text(), "zhong");
    // The hint gives way to the composition although text() is still empty, so its visibility
    // cannot be decided from the committed text alone.
    EXPECT_FALSE(hint->gameObject()->activeSelf());
    // It commits "中国"; then Latin typing.
    Input::FeedComposition("", 0);
    Input::FeedText("中国");
    Frame();
    Input::FeedText("abcdef");  // only four more fit
    Frame();
    EXPECT_EQ(field->text(), "中国abcd");
    Input::FeedKey(KeyCode::Backspace, true);
    Frame();
    // The release gets a frame of its own; press and release together remove one character.
    Input::FeedKey(KeyCode::Backspace, false);
    Frame();
    EXPECT_EQ(field->text(), "中国abc");
    // Composing "zhong" adds no entry, and the overlong input is reported already cut to the
    // limit.
    EXPECT_EQ(changes, (std::vector<std::string>{"中国", "中国abcd", "中国abc"}));
    EXPECT_TRUE(ends.empty());
    // A press elsewhere ends the edit.
    TouchDown({1500, 900});
    TouchUp({1500, 900});
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{"中国abc"}));
    // Return ends it too, once; typing while not focused does nothing.
    TouchDown({500, 500});
    TouchUp({500, 500});
    tw.PressKey(KeyCode::Return);
    Frame(2);
    // One end came from the press outside, the other from Return; the second frame after it adds
    // none.
    EXPECT_EQ(ends.size(), 2u);
    Input::FeedText("x");
    Frame();
    EXPECT_EQ(field->text(), "中国abc");
    field->SetText("");
    EXPECT_TRUE(hint->gameObject()->activeSelf());
}

TEST_F(Widgets, TweensMoveAnchoredPositionsAndFadeGroups) {
    RectTransform* panel = Make("panel", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {600, 0}, {400, 300});
    auto* group = panel->gameObject()->AddComponent<CanvasGroup>();
    bool done = false;
    DOAnchorPosX(panel, 0, 0.3f).OnComplete([&] { done = true; });
    DOFade(group, 0, 0.5f);
    // Out-quad at half time has covered 1 - 0.5 * 0.5 = 0.75 of the way, which leaves x near 150,
    // where a linear tween would be at 300.
    Frame(9);  // 0.15 s: half way in time, further along with the out-quad ease
    EXPECT_GT(panel->anchoredPosition().x, 0);
    EXPECT_LT(panel->anchoredPosition().x, 300);
    // 21 frames make 0.35 s: the 0.3 s move is over while the 0.5 s fade still runs until the next
    // 12.
    Frame(12);
    EXPECT_TRUE(done);
    EXPECT_FLOAT_EQ(panel->anchoredPosition().x, 0);
    Frame(12);
    EXPECT_FLOAT_EQ(group->alpha, 0);
    // A tween of a destroyed panel stops without touching it.
    RectTransform* other = Make("other", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 10});
    auto h = DOAnchorPos(other, {100, 100}, 1);
    Frame();
    world().Destroy(other->gameObject());
    Frame(2);
    EXPECT_FALSE(h.IsActive());
}

TEST(GalleryScene, LoadsAndRespondsToTouches) {
    RegisterUIComponents();
    TestWorld tw;
    Screen::width = 1280;  // not the reference size: everything scales by 2/3
    Screen::height = 720;
    ASSERT_TRUE(tw.LoadScene("UIGallery"));
    tw.Step();
    for (auto& r : tw.log().Records()) EXPECT_NE(r.level, LogLevel::Error) << r.text;
    SceneObject* canvas = tw.world().Find("Canvas");
    ASSERT_NE(canvas, nullptr);
    for (const char* path : {"Buttons/btnStart", "Buttons/Slider/Handle Slide Area/Handle/Text", "Buttons/InputField",
                             "List/Scroll View/Viewport/Content", "More/Recycling List/Viewport/Content"})
        EXPECT_NE(canvas->FindChild(path), nullptr) << path;
    // Every touch target is at least 88 reference pixels on its short side.
    for (const char* path : {"Buttons/btnStart", "Buttons/btnSettings", "Buttons/btnTopic", "Buttons/Slider",
                             "Buttons/InputField", "List/Scroll View/Viewport/Content/item0"}) {
        Rect r = RectTransform::Of(canvas->FindChild(path))->GetWorldRect();
        // World rectangles are in screen pixels at 2/3 scale, so 1.5 turns them back into
        // reference pixels: 88 of those are about 58.7 on this screen.
        EXPECT_GE(std::min(r.width, r.height) * 1.5f, 88 - 0.01f) << path;
    }
    auto* start = canvas->FindChild("Buttons/btnStart")->GetComponent<Button>();
    int clicks = 0;
    start->onClick.AddListener([&] { ++clicks; });
    // Taken from the laid-out button, so the touch lands on it at any scale.
    const Vector2 p = RectTransform::Of(start->gameObject())->GetWorldRect().center();
    Input::FeedTouchDown(0, p);
    tw.Step();
    Input::FeedTouchUp(0, p);
    tw.Step();
    EXPECT_EQ(clicks, 1);
    auto* list = canvas->FindChild("More/Recycling List")->GetComponent<RecyclingList>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->firstShownIndex(), 0);
    SceneObject* first = list->CellAt(0);
    ASSERT_NE(first, nullptr);
    // Items are indexed from 0 but labelled from 1.
    EXPECT_EQ(first->GetComponentInChildren<Text>()->text(), "第 1 项 · Item 1");
    // The click listener holds clicks by reference, and tw, declared earlier, outlives clicks; the
    // objects are therefore destroyed here.
    tw.world().DestroyAllRoots();
}

}  // namespace
}  // namespace engine::uitest
