// Scripted interaction through the real input feed: taps that find their target by what the
// screen shows (and refuse the ones a person could not tap), the gallery driven by its labels,
// places in the world tapped through the camera, and the one-command-a-line script language.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/Gestures.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPipeline.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "tests/engine/ui/UIFixture.h"
#include "tests/support/Interaction.h"

namespace engine::uitest {
namespace {

::testing::AssertionResult FailsWith(const ActionResult& r, const std::string& fragment) {
    // A result counts as true when the action worked, which is a failure here, whatever its reason
    // field holds.
    if (r) return ::testing::AssertionFailure() << "it succeeded";
    // The reason only has to contain the fragment, so one result can be checked for several facts,
    // such as the cause and the target's path.
    if (r.error.find(fragment) == std::string::npos)
        return ::testing::AssertionFailure() << "the reason \"" << r.error << "\" lacks \"" << fragment << "\"";
    return ::testing::AssertionSuccess();
}

// A labelled button on a panel in the middle of the screen.
class Taps : public UIFixture {
protected:
    // The base fixture goes first, because Build needs its world and its canvas.
    void SetUp() override {
        UIFixture::SetUp();
        Build();
    }
    // The panel anew, for a case that spoils it.
    void Build() {
        // Both leftovers are destroyed at once. The cover hangs on the canvas and not on the
        // panel, so it has to be found by name; left in place, it would take the taps of the next
        // case.
        if (panel) world().DestroyImmediate(panel);
        if (SceneObject* cover = canvasObject->FindChild("cover")) world().DestroyImmediate(cover);
        clicks = 0;
        RectTransform* p = Make("panel", nullptr, {0, 0}, {1, 1}, {0, 0}, {0, 0});
        panel = p->gameObject();
        // Centred on (960, 540) with a size of 300 x 120, the button covers x from 810 to 1110 and
        // y from 480 to 600. The cases below rely on these edges.
        RectTransform* b = MakeAt("btn", panel, {960, 540}, {300, 120});
        b->gameObject()->AddComponent<UIImage>();
        button = b->gameObject()->AddComponent<Button>();
        button->onClick.AddListener([this] { ++clicks; });
        RectTransform* l = Make("label", b->gameObject(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
        label = l->gameObject()->AddComponent<Text>();
        // The colour tag is part of the stored text but not of what is shown, so lookups have to
        // use the text without it.
        label->SetText("<color=#FF7732>按我</color> Press");
        // The label lies over the button and takes no part in raycasts, so a tap lands on the
        // button's own image.
        label->raycastTarget = false;
        Frame();
    }

    // Null until the first Build, which is how Build knows that there is no old panel to destroy.
    SceneObject* panel = nullptr;
    Button* button = nullptr;
    Text* label = nullptr;
    // Clicks received since the last Build, which sets the count back to zero.
    int clicks = 0;
};

TEST_F(Taps, ALabelIsTappedAtTheCentreOfItsButtonThroughTheEventSystem) {
    EXPECT_TRUE(Succeeded(tw.TapText("按我 Press")));  // as shown, without the colour tag
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(Succeeded(tw.Tap("Canvas/panel/btn")));
    EXPECT_EQ(clicks, 2);
    // A button with its centre off the screen is tapped in the middle of the part that shows.
    RectTransform::Of(button->gameObject())->SetAnchoredPosition({1980, 540});
    Vector2 at;
    ASSERT_TRUE(Succeeded(tw.driver().LocateText("按我 Press", at)));
    // The button now reaches from 1980 - 150 = 1830 past the screen edge at 1920, so the middle of
    // the part that shows is 1875, while its own centre at 1980 could not be tapped.
    EXPECT_NEAR(at.x, (1830 + 1920) / 2.0f, 0.5f);
    EXPECT_TRUE(Succeeded(tw.TapText("按我 Press")));
    EXPECT_EQ(clicks, 3);
}

// Every reason a person could not tap the button: the tap fails naming it, and nothing is fed.
TEST_F(Taps, WhatAPersonCouldNotTapFailsWithTheReason) {
    struct Case {
        const char* name;
        // The lambdas capture the fixture and not the pointers in it. The loop rebuilds the panel
        // for each case, so panel and button must be read when spoil runs; pointers copied into
        // this table would refer to destroyed objects.
        std::function<void()> spoil;
        const char* reason;
    } cases[] = {
        {"switched off", [this] { panel->SetActive(false); }, "is switched off (Canvas/panel is inactive)"},
        {"no size",
         [this] {
             // The height stays at 120: one side of zero is enough to leave nothing to tap.
             RectTransform::Of(button->gameObject())->SetSizeDelta({0, 120});
         },
         "has no size"},
        {"off screen",
         [this] {
             // The left edge is now at 2400 - 150 = 2250, beyond 1920, so no part shows, unlike
             // the half-visible button of the test above.
             RectTransform::Of(button->gameObject())->SetAnchoredPosition({2400, 540});
         },
         "is off the screen"},
        {"faded out", [this] { panel->AddComponent<CanvasGroup>()->alpha = 0; }, "is faded out"},
        {"group not interactable", [this] { panel->AddComponent<CanvasGroup>()->interactable = false; },
         "is not interactable"},
        {"button disabled", [this] { button->interactable = false; }, "is not interactable (Canvas/panel/btn"},
        {"taps pass through", [this] { panel->AddComponent<CanvasGroup>()->blocksRaycasts = false; },
         "the canvas group on Canvas/panel lets them through"},
        {"clipped",
         [this] {
             // The panel shrinks to 0.4 of the 1920 wide canvas and ends at x = 768, while the
             // button begins at 810, so the mask hides all of it.
             panel->AddComponent<Mask>();
             RectTransform::Of(panel)->SetAnchors({0, 0}, {0.4f, 1});
         },
         "is out of sight: the mask on Canvas/panel clips it away"},
        {"covered",
         [this] {
             // Created after the panel and directly under the canvas, the cover lies on top, and
             // its 400 x 400 hide the whole button.
             MakeAt("cover", nullptr, {960, 540}, {400, 400})->gameObject()->AddComponent<UIImage>();
         },
         "lands on Canvas/cover"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: a fresh panel, so that no earlier spoil is left on it, then the
        // change, then a frame before the tap looks at the screen.
        Build();
        c.spoil();
        Frame();
        const ActionResult byText = tw.TapText("按我 Press");
        EXPECT_TRUE(FailsWith(byText, c.reason));
        // The same result has to name the target as well as the cause, here the label's path
        // together with the text that was looked for.
        EXPECT_TRUE(FailsWith(byText, "the label Canvas/panel/btn/label showing \"按我 Press\""));
        EXPECT_TRUE(FailsWith(tw.Tap("Canvas/panel/btn"), c.reason));
        // A refused tap must not leave a touch behind. The extra frame gives a click fed by
        // mistake time to arrive before the count is checked.
        EXPECT_EQ(Input::touchCount(), 0);
        Frame();
        EXPECT_EQ(clicks, 0);
    }
}

TEST_F(Taps, MissingAndAmbiguousTargetsAreNamed) {
    EXPECT_TRUE(FailsWith(tw.Tap("Canvas/panel/btnGone"), "\"Canvas/panel/btnGone\" not found"));
    // The lookup compares the whole shown text, so a part of it matches nothing; the message then
    // lists the labels that contain it.
    EXPECT_TRUE(FailsWith(tw.TapText("按"), "no label shows \"按\" (labels with it in their text: \"按我 Press\")"));
    SceneObject* twin = world().Instantiate(*button->gameObject(), panel);
    twin->name = "btn2";
    // At y = 300 the copy covers 240 to 360, clear of the original at 480 to 600. Both can be
    // tapped, so the text alone does not decide between them.
    RectTransform::Of(twin)->SetAnchoredPosition({960, 300});
    Frame();
    EXPECT_TRUE(FailsWith(tw.TapText("按我 Press"), "is shown by 2 labels that can be tapped"));
    EXPECT_EQ(clicks, 0);
    // Transparent labels show nothing.
    world().DestroyImmediate(twin);
    // The copy has to be gone first, or its label would still show the text and be the one tapped.
    label->color.a = 0;
    EXPECT_TRUE(FailsWith(tw.TapText("按我 Press"), "is transparent"));
}

TEST(GalleryTaps, ButtonsByTheirLabelsFieldsByTypingListsByWheelAndDrag) {
    // This is a plain test without the UI fixture, so it registers the components and sets the
    // screen size itself before the scene loads.
    RegisterUIComponents();
    Screen::width = 1280;
    Screen::height = 720;
    TestWorld tw;
    ASSERT_TRUE(tw.LoadScene("UIGallery"));
    tw.Step();
    SceneObject* canvas = tw.world().Find("Canvas");
    ASSERT_NE(canvas, nullptr);
    // Two counters, so that a tap which reaches the neighbouring button is noticed too.
    int starts = 0, settings = 0;
    canvas->FindChild("Buttons/btnStart")->GetComponent<Button>()->onClick.AddListener([&] { ++starts; });
    canvas->FindChild("Buttons/btnSettings")->GetComponent<Button>()->onClick.AddListener([&] { ++settings; });

    EXPECT_TRUE(Succeeded(tw.TapText("开始 Start")));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(settings, 0);
    const ActionResult missing = tw.TapText("结束 Stop");
    EXPECT_TRUE(FailsWith(missing, "no label shows \"结束 Stop\""));
    // The label exists and is found, but its button refuses input, so the reason differs from that
    // of a missing label.
    EXPECT_TRUE(FailsWith(tw.TapText("敬请期待 Coming soon"), "is not interactable"));
    EXPECT_EQ(starts + settings, 1);

    // A tap on the field focuses it; typing fills it.
    auto* field = canvas->FindChild("Buttons/InputField")->GetComponent<InputField>();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(Succeeded(tw.Tap("Canvas/Buttons/InputField")));
    EXPECT_TRUE(field->isFocused());
    // Typed text goes to the focused field, so the tap above has to come first.
    EXPECT_TRUE(Succeeded(tw.Type("中国")));
    EXPECT_EQ(field->text(), "中国");

    // The list scrolls under the wheel and under a finger pushing it up.
    auto* list = canvas->FindChild("List/Scroll View")->GetComponent<ScrollRect>();
    ASSERT_NE(list, nullptr);
    const Vector2 centre = RectTransform::Of(list->gameObject())->GetWorldRect().center();
    // The normalized position falls as the list moves on, so the wheel and the drag must each give
    // a smaller value than the one before.
    const float top = list->verticalNormalizedPosition();
    EXPECT_TRUE(Succeeded(tw.Scroll(centre, -2)));
    // The wait lets the wheel's movement play out, so that it is not credited to the drag that
    // follows.
    tw.WaitFrames(30);
    const float wheeled = list->verticalNormalizedPosition();
    EXPECT_LT(wheeled, top);
    EXPECT_TRUE(Succeeded(tw.Drag(centre, centre + Vector2(0, 150), 10)));
    tw.WaitFrames(60);
    EXPECT_LT(list->verticalNormalizedPosition(), wheeled);
    // Destroys the scene while starts and settings, which its listeners refer to, still exist: tw
    // was declared before them and outlives both.
    tw.world().DestroyAllRoots();
}

// A globe with a marker on its near side, seen by the main camera, under a canvas.
class WorldTaps : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        SceneObject* camObj = world().CreateObject("Main Camera");
        camObj->tag = "MainCamera";
        camObj->transform().localPosition = {0, 0, -30};
        cam = camObj->AddComponent<Camera>();
        // The globe has radius 10 around the origin, so the side facing the camera at z = -30
        // reaches z = -10.
        world().CreateObject("Earth")->AddComponent<SphereCollider>()->radius = 10.0f;
        marker = world().CreateObject("marker");
        // This point is about 10.03 from the origin, just outside the sphere, so a ray from the
        // camera meets the thin box before the globe.
        marker->transform().localPosition = {4, 3, -8.7f};
        marker->AddComponent<BoxCollider>()->size = {1, 1, 0.02f};
        taps = std::make_shared<TapGestureRecognizer>();
        // Only the end of a tap is recorded, so one tap adds one point however often the
        // recognizer changes state.
        taps->stateUpdated = [this](GestureRecognizer& g) {
            if (g.state() == GestureRecognizerState::Ended) tapped.push_back(g.focus());
        };
        Gestures::AddGesture(taps);
        Frame();
    }

    // What a tap at the point picks, the way the view picks.
    std::string Picked(Vector2 p) const {
        // The point is turned back into a ray, so a recorded tap is judged by the object it hits
        // and not just by its coordinates.
        RaycastHit hit;
        return Physics::Raycast(cam->ScreenPointToRay(p), hit) ? hit.gameObject()->name : "nothing";
    }

    Camera* cam = nullptr;
    SceneObject* marker = nullptr;
    std::shared_ptr<TapGestureRecognizer> taps;
    // Screen points of the finished taps, oldest first, as the recognizer reported them. They show
    // what really arrived through the input feed, apart from what TapWorld returns.
    std::vector<Vector2> tapped;
};

TEST_F(WorldTaps, PlacesAreTappedWhereTheCameraShowsThemUnlessHidden) {
    ASSERT_TRUE(Succeeded(tw.TapWorld(marker->transform().position())));
    // An assertion that stops the test, because the next line indexes the first entry.
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_EQ(Picked(tapped[0]), "marker");
    EXPECT_TRUE(Succeeded(tw.Tap("marker")));  // an object by its name: the same place
    ASSERT_EQ(tapped.size(), 2u);
    EXPECT_NEAR((tapped[1] - tapped[0]).magnitude(), 0, 0.5f);
    // The near side of the globe takes its tap; the far side is hidden by the near one.
    EXPECT_TRUE(Succeeded(tw.TapWorld({0, -6, -8})));
    // The point (0, -6, -8) lies on the surface, as 36 + 64 = 100, on the side turned to the
    // camera.
    EXPECT_EQ(Picked(tapped.back()), "Earth");

    // With the camera at z = -30, (0, 0, 10) is the far pole behind the globe, z = -40 is behind
    // the camera, and 200 to the side at a depth of 30 is far outside the view.
    struct Case {
        Vector3 at;
        const char* reason;
    } cases[] = {
        {{0, 0, 10}, "is hidden behind Earth"},
        {{0, 0, -40}, "is behind the camera"},
        {{200, 0, 0}, "is off the screen"},
    };
    for (const Case& c : cases) EXPECT_TRUE(FailsWith(tw.TapWorld(c.at), c.reason)) << c.reason;
    MakeAt("panel", nullptr, {960, 540}, {1920, 1080})->gameObject()->AddComponent<UIImage>();
    Frame();
    EXPECT_TRUE(FailsWith(tw.TapWorld(marker->transform().position()), "is under the UI"));
    // Two taps on the marker and one on the globe: none of the refused ones reached the
    // recognizer.
    EXPECT_EQ(tapped.size(), 3u);
}

TEST_F(Taps, ScriptsRunLineByLineAndStopAtTheFirstFailureNamingIt) {
    struct Case {
        const char* script;
        int failedLine;  // 0: runs to its end or quits
        const char* reason;
        // Lines before a failure keep their effect and later ones do not run. In the first script
        // the text and the point (960, 540) both hit the button, which makes 2; in the second,
        // quit comes before the second tap and leaves 1.
        int clicks;
    } cases[] = {
        {"# a comment\n\ntap-text 按我 Press\nwait 0.25\n  tap 960 540  \n", 0, "", 2},
        {"tap-text 按我 Press\nquit\ntap-text 按我 Press\n", 0, "", 1},
        {"tap-text 按我 Press\n# next\nfly-to 3 4\ntap-text 按我 Press", 3, "unknown command \"fly-to\"", 1},
        {"wait 0.1\ntap Canvas/panel/btnBack\n", 2, "\"Canvas/panel/btnBack\" not found", 0},
        {"tap-text 不在这里\n", 1, "no label shows \"不在这里\"", 0},
        {"drag 10 10 50\n", 1, "expects drag X1 Y1 X2 Y2 SECONDS", 0},
        {"tap-world 30 120\n", 1, "no globe", 0},
        {"screenshot shot.png\n", 1, "there is no GL context", 0},
        {"type 你好\n", 1, "nothing takes the text \"你好\": no field is focused", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The scripts share one panel, which is not rebuilt between them, so the count is reset by
        // hand.
        clicks = 0;
        const ScriptDriver::ScriptOutcome out = tw.RunScript(c.script);
        EXPECT_EQ(clicks, c.clicks);
        if (c.failedLine == 0) {
            EXPECT_TRUE(Succeeded(out));
            continue;
        }
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.line, c.failedLine);
        // Describe puts the line number in front, while error holds the bare reason, so the two
        // are checked apart.
        EXPECT_NE(out.Describe().find("line " + std::to_string(c.failedLine) + ": "), std::string::npos)
            << out.Describe();
        EXPECT_NE(out.error.find(c.reason), std::string::npos) << out.error;
    }
}

TEST_F(Taps, CaptureWithoutGLFailsClearly) {
    EXPECT_TRUE(FailsWith(tw.Capture(), "there is no GL context"));
    auto null = RenderPipeline::CreateNull();
    RenderPipeline::Install(world());
    Frame();
    // Installing a pipeline is not enough for a capture: the reason stays the same as long as
    // there is no GL context.
    EXPECT_TRUE(FailsWith(tw.Capture(), "there is no GL context"));
}

}  // namespace
}  // namespace engine::uitest
