// Pointer events: clicks, listener lists, sliders, the UI ray cast and passing a release on.
#include <gtest/gtest.h>

#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "tests/engine/ui/UIFixture.h"

namespace engine::uitest {
namespace {

class Events : public UIFixture {
protected:
    // A button with an image, centred at `centre` (screen pixels: the canvas scale is 1).
    Button* MakeButton(const char* name, Vector2 centre, Vector2 size = {200, 100}, SceneObject* parent = nullptr) {
        RectTransform* rt = MakeAt(name, parent, centre, size);
        rt->gameObject()->AddComponent<UIImage>();
        return rt->gameObject()->AddComponent<Button>();
    }
};

TEST_F(Events, AButtonClicksWhenReleasedOverItself) {
    Button* b = MakeButton("btn", {400, 400});
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    Frame();

    TouchDown({400, 400});
    EXPECT_TRUE(b->isPressed());
    // The pressed look tints the image while the finger is down.
    EXPECT_LT(b->targetGraphic->stateTint.r, 1.0f);
    TouchUp({410, 395});
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b->isPressed());

    // Pressed, then released somewhere else: no click.
    TouchDown({400, 400});
    TouchUp({900, 900});
    EXPECT_EQ(clicks, 1);

    // Not interactable: nothing.
    b->interactable = false;
    TouchDown({400, 400});
    TouchUp({400, 400});
    EXPECT_EQ(clicks, 1);

    // The mouse works as the finger does.
    b->interactable = true;
    Input::FeedMousePosition({420, 410});
    Input::FeedMouseButton(0, true);
    Frame();
    Input::FeedMouseButton(0, false);
    Frame();
    EXPECT_EQ(clicks, 2);
}

TEST_F(Events, ListenersAreAddedRemovedAndReplaced) {
    UIEvent<> ev;
    std::vector<std::string> calls;
    ListenerId a = ev.AddListener([&] { calls.push_back("a"); });
    ev.AddListener([&] { calls.push_back("b"); });
    ev.Invoke();
    EXPECT_TRUE(ev.RemoveListener(a));
    EXPECT_FALSE(ev.RemoveListener(a));
    ev.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "b"}));

    // A reused list cell replaces its handler from inside the handler itself: the run in
    // progress finishes with the old list, the next click reaches only the new handler.
    calls.clear();
    ev.RemoveAllListeners();
    ev.AddListener([&] {
        calls.push_back("old");
        ev.RemoveAllListeners();
        ev.AddListener([&] { calls.push_back("new"); });
    });
    ev.AddListener([&] { calls.push_back("removed before its turn"); });
    ev.Invoke();
    ev.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"old", "new"}));
    EXPECT_EQ(ev.GetListenerCount(), 1);
}

TEST_F(Events, SliderFollowsTheFingerAndReportsPressAndRelease) {
    // Track 400 px wide from x = 200; the handle slides in a child area of the same width.
    RectTransform* track = MakeAt("Slider", nullptr, {400, 300}, {400, 40});
    track->gameObject()->AddComponent<UIImage>();  // the background catches the press
    auto* slider = track->gameObject()->AddComponent<Slider>();
    RectTransform* area = Make("Handle Slide Area", track->gameObject(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
    RectTransform* handle = Make("Handle", area->gameObject(), {0, 0}, {0, 1}, {0, 0}, {88, 0});
    handle->gameObject()->AddComponent<UIImage>();
    slider->handleRect = handle;
    std::vector<float> values;
    int downs = 0, ups = 0;
    slider->onValueChanged.AddListener([&](float v) { values.push_back(v); });
    slider->onPointerDown.AddListener([&] { ++downs; });
    slider->onPointerUp.AddListener([&] { ++ups; });
    Frame();

    TouchDown({300, 300});
    EXPECT_NEAR(slider->value(), 0.25f, 1e-4f);
    EXPECT_EQ(downs, 1);
    TouchMove({500, 305});
    EXPECT_NEAR(slider->value(), 0.75f, 1e-4f);
    TouchMove({900, 305});  // past the end
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);
    EXPECT_EQ(ups, 0);
    TouchUp({900, 305});
    EXPECT_EQ(ups, 1);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_NEAR(values[1], 0.75f, 1e-4f);
    // The handle sits at the value.
    EXPECT_NEAR(handle->GetWorldRect().center().x, 600, 0.01f);

    // Setting the value from code moves the handle and notifies; the silent form does not notify.
    slider->SetValue(0.5f);
    EXPECT_EQ(values.size(), 4u);
    EXPECT_NEAR(handle->GetWorldRect().center().x, 400, 0.01f);
    slider->SetValueWithoutNotify(0.1f);
    EXPECT_EQ(values.size(), 4u);
    EXPECT_EQ(downs, 1);
}

TEST_F(Events, RaycastFindsEveryElementUnderThePointTopmostFirst) {
    RectTransform* back = MakeAt("back", nullptr, {500, 500}, {400, 400});
    back->gameObject()->AddComponent<UIImage>();
    RectTransform* middle = MakeAt("middle", nullptr, {500, 500}, {300, 300});
    middle->gameObject()->AddComponent<UIImage>();
    RectTransform* front = MakeAt("front", middle->gameObject(), {0, 0}, {100, 100});
    front->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    front->SetAnchoredPosition({0, 0});
    front->gameObject()->AddComponent<UIImage>();
    // Not targets: an image that ignores rays, one in a group that lets them through, and one
    // clipped away by its mask.
    MakeAt("decor", nullptr, {500, 500}, {50, 50})->gameObject()->AddComponent<UIImage>()->raycastTarget = false;
    RectTransform* ghost = MakeAt("ghost", nullptr, {500, 500}, {60, 60});
    ghost->gameObject()->AddComponent<UIImage>();
    ghost->gameObject()->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    RectTransform* frame = MakeAt("frame", nullptr, {800, 800}, {100, 100});
    frame->gameObject()->AddComponent<UIImage>();
    frame->gameObject()->AddComponent<Mask>()->showMaskGraphic = false;
    Make("overflow", frame->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {-250, -250}, {100, 100})
        ->gameObject()
        ->AddComponent<UIImage>();
    // A second canvas drawn on top of the first.
    SceneObject* top = world().CreateObject("Top");
    top->AddComponent<Canvas>()->sortingOrder = 5;
    top->GetComponent<Canvas>()->UpdateLayout();
    Make("popup", top, {0, 0}, {0, 0}, {500, 500}, {20, 20})->gameObject()->AddComponent<UIImage>();
    Frame();

    std::vector<RaycastResult> hits;
    EventSystem::RaycastAll(&world(), {500, 500}, hits);
    std::vector<std::string> names;
    for (auto& h : hits) names.push_back(h.gameObject->name);
    EXPECT_EQ(names, (std::vector<std::string>{"popup", "front", "middle", "back"}));

    // The masked child reaches outside its frame at (550, 550), but is not hit there; the
    // non-drawing mask itself still is.
    EventSystem::RaycastAll(&world(), {550, 550}, hits);
    ASSERT_FALSE(hits.empty());
    for (auto& h : hits) EXPECT_NE(h.gameObject->name, "overflow");
    EventSystem::RaycastAll(&world(), {800, 800}, hits);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front().gameObject->name, "frame");
}

TEST_F(Events, AReleaseOnAnOverlayIsPassedToTheButtonBeneath) {
    Button* below = MakeButton("国家", {600, 600});
    int belowClicks = 0;
    below->onClick.AddListener([&] { ++belowClicks; });
    // A full-screen backdrop over it that closes on release and hands the release on.
    RectTransform* backdrop = Make("backdrop", nullptr, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    backdrop->gameObject()->AddComponent<UIImage>()->color = Color(0, 0, 0, 0.3f);
    auto* trigger = backdrop->gameObject()->AddComponent<EventTrigger>();
    int backdropUps = 0;
    SceneObject* passedTo = nullptr;
    trigger->onPointerUp.AddListener([&](PointerEventData& e) {
        ++backdropUps;
        passedTo = es->PassClickBeneath(e, backdrop->gameObject());
    });
    Frame();

    TouchDown({600, 600});
    EXPECT_FALSE(below->isPressed());  // the backdrop took the press
    TouchUp({600, 600});
    EXPECT_EQ(backdropUps, 1);
    EXPECT_EQ(passedTo, below->gameObject());
    EXPECT_EQ(belowClicks, 1);

    // Released where nothing lies beneath: nobody gets it.
    TouchDown({1500, 200});
    TouchUp({1500, 200});
    EXPECT_EQ(backdropUps, 2);
    EXPECT_EQ(passedTo, nullptr);
    EXPECT_EQ(belowClicks, 1);
}

TEST_F(Events, CanvasGroupsSwitchInteractionOffForASubtree) {
    RectTransform* panel = MakeAt("panel", nullptr, {500, 500}, {600, 600});
    auto* group = panel->gameObject()->AddComponent<CanvasGroup>();
    Button* b = MakeButton("btn", {0, 0}, {200, 100}, panel->gameObject());
    RectTransform::Of(b->gameObject())->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    RectTransform::Of(b->gameObject())->SetAnchoredPosition({0, 0});
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    Frame();
    group->interactable = false;
    TouchDown({500, 500});
    TouchUp({500, 500});
    EXPECT_EQ(clicks, 0);
    group->interactable = true;
    TouchDown({500, 500});
    TouchUp({500, 500});
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace engine::uitest
