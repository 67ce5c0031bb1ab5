// The small behaviours of the main UI on a stage of their own (data/scenes/SmallUI.json): the
// tip's fade, the developer switches, the two flip-book animators, the far-side hider, the
// input guard, the frame-rate overlay and the click logger, driven by the test world's fixed
// frames and the real input feed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppComponents.h"
#include "app/globe/CamOp.h"
#include "app/globe/CamRotateControl.h"
#include "app/ui/AniSprite.h"
#include "app/ui/AutoHide.h"
#include "app/ui/CanvasTip.h"
#include "app/ui/LogCanvas.h"
#include "app/ui/OnUIClicked.h"
#include "app/ui/SpriteGif.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "tests/support/Interaction.h"

using namespace engine;

namespace {

// An atlas of 16 x 16 sprites with the given names, in the given order.
std::shared_ptr<SpriteAtlas> MakeAtlas(const std::vector<std::string>& names) {
    std::string json = R"({"pixelsPerUnit": 32, "sprites": [)";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) json += ",";
        json += R"({"name": ")" + names[i] + R"(", "rect": [)" + std::to_string(i * 16) + ", 0, 16, 16]}";
    }
    json += "]}";
    std::string error;
    auto atlas = SpriteAtlas::Parse(json, std::make_shared<Texture>(int(names.size()) * 16, 16), error);
    EXPECT_TRUE(atlas) << error;
    return atlas;
}

class SmallUITest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppComponents();
        ASSERT_TRUE(tw.LoadScene("SmallUI")) << tw.log().Joined();
        tw.Step();
        tip = CanvasTip::Instance;
        ASSERT_NE(tip, nullptr);
        ASSERT_NE(tip->cgTip, nullptr);
        cam = CamOp::Intance;
        ASSERT_NE(cam, nullptr);
        ASSERT_NE(CamRotateControl::Instance, nullptr);
        panel = SceneObject::Find("Canvas/panel");
        ASSERT_NE(panel, nullptr);
        guard = panel->GetComponent<OnUIClicked>();
        ASSERT_NE(guard, nullptr);
    }

    float Alpha() const { return tip->cgTip->alpha; }
    std::string TipText() const { return tip->cgTip->gameObject()->FindChild("Text")->GetComponent<Text>()->text(); }
    float Spin() const { return Mathf::DeltaAngle(0, cam->_transEarth->localEulerAngles().y); }
    bool Stopped() const { return cam->StopEarthOp && CamRotateControl::Instance->StopEarthOp; }
    bool Free() const { return !cam->StopEarthOp && !CamRotateControl::Instance->StopEarthOp; }
    void Seconds(float s) { tw.Step(int(s * 60.0f + 0.5f)); }

    TestWorld tw{std::string(GLOBE_TEST_SOURCE_DIR) + "/tests/app/ui_small/data"};
    CanvasTip* tip = nullptr;
    CamOp* cam = nullptr;
    SceneObject* panel = nullptr;
    OnUIClicked* guard = nullptr;
};

// ---- the tip ----

TEST_F(SmallUITest, ATipFadesInHoldsAboutASecondAndVanishesAtOnce) {
    EXPECT_EQ(Alpha(), 0.0f);
    tip->ShowTip("已切换至世界美景");
    EXPECT_EQ(TipText(), "已切换至世界美景");
    Seconds(0.15f);
    EXPECT_GT(Alpha(), 0.2f);
    EXPECT_LT(Alpha(), 1.0f);
    Seconds(0.2f);
    EXPECT_FLOAT_EQ(Alpha(), 1.0f);
    Seconds(0.6f);  // 0.95 s after the call: still fully shown
    EXPECT_FLOAT_EQ(Alpha(), 1.0f);
    Seconds(0.1f);  // gone in one step, no fade-out
    EXPECT_EQ(Alpha(), 0.0f);
}

TEST_F(SmallUITest, ASecondTipReplacesTheFirstAndStaysASecondFromItsOwnCall) {
    tip->ShowTip("敬请期待");
    Seconds(0.5f);
    tip->ShowTip("已切换至知识百科");
    EXPECT_EQ(TipText(), "已切换至知识百科");
    // The fade-in starts again from where the first tip was: the tip does not blink off.
    tw.Step();
    EXPECT_FLOAT_EQ(Alpha(), 1.0f);
    // The first tip would have gone 1 s after its own call, 0.5 s from here.
    Seconds(0.9f);
    EXPECT_FLOAT_EQ(Alpha(), 1.0f);
    EXPECT_EQ(TipText(), "已切换至知识百科");
    Seconds(0.2f);
    EXPECT_EQ(Alpha(), 0.0f);
}

TEST_F(SmallUITest, ATipDuringTheFadeInGoesOnFromTheCurrentAlpha) {
    tip->ShowTip("一");
    Seconds(0.1f);
    const float reached = Alpha();
    ASSERT_GT(reached, 0.0f);
    tip->ShowTip("二");
    tw.Step();
    EXPECT_GE(Alpha(), reached);
    EXPECT_LT(Alpha(), 1.0f);
}

TEST_F(SmallUITest, AnEmptyTipShowsThePreviousTextAgain) {
    tip->ShowTip("敬请期待");
    Seconds(1.2f);
    ASSERT_EQ(Alpha(), 0.0f);
    tip->ShowTip("");
    Seconds(0.5f);
    EXPECT_EQ(TipText(), "敬请期待");
    EXPECT_FLOAT_EQ(Alpha(), 1.0f);
}

TEST_F(SmallUITest, TheTipSwitchesShowAndHideTheirObjectsTogetherAndMoveTheGlobe) {
    SceneObject* go1 = tw.world().CreateObject("go1");
    tip->go1 = go1;
    SceneObject* moon = SceneObject::Find("MoonPlace")->FindChild("moon");
    ASSERT_FALSE(moon->activeSelf());
    for (bool shown : {true, false, true, false}) {
        tip->Click();
        EXPECT_EQ(go1->activeSelf(), shown);
        EXPECT_EQ(moon->activeSelf(), shown);
    }
    EXPECT_EQ(tip->index, 4);
    tip->OnValueChanged(4.5f);
    EXPECT_EQ(SceneObject::Find("Earth")->transform().position(), Vector3(0, 0, -4.5f));
}

// ---- the flip-book animators ----

TEST_F(SmallUITest, AGlobeSpritePlaysFramesOneToTwelveInOrderAndWraps) {
    // Listed out of order: the frames follow their names, not their places in the atlas.
    auto atlas = MakeAtlas({"3", "1", "2", "10", "4", "5", "6", "7", "8", "9", "11", "12"});
    SceneObject* marker = tw.world().CreateObject("marker");
    auto* sr = marker->AddComponent<SpriteRenderer>();
    auto* gif = marker->AddComponent<SpriteGif>();
    gif->Play(atlas, 120);  // faster than the step clock: a new sprite on every tick
    ASSERT_EQ(gif->sprites.size(), 12u);
    const int tick = 60 / SpriteGif::StepsPerSecond;
    std::vector<std::string> shown;
    for (int i = 0; i < 14; ++i) {
        tw.Step(tick);
        shown.push_back(sr->sprite ? sr->sprite->name : "<none>");
    }
    EXPECT_EQ(shown,
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "1", "2"}));
    // Pickable from its first frame: a thin box of the frame's size about the marker.
    auto* box = marker->GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->center, Vector3(0, 0, 0));
    EXPECT_EQ(box->size, Vector3(0.5f, 0.5f, 0.02f));
    std::vector<BoxCollider*> boxes;
    marker->GetComponents(boxes);
    EXPECT_EQ(boxes.size(), 1u);
}

// Markers of every speed, started at different moments, change their pictures only on the
// ticks of the shared step clock: the fast ones on every tick (never more than three changes
// a second), the slow ones at their own pace, and a hidden one picks up the same ticks when
// it shows again.
TEST_F(SmallUITest, AnimatedMarkersChangeFramesTogether) {
    auto atlas = MakeAtlas({"1", "2", "3", "4"});
    struct Case {
        int32_t speed;
        size_t changes;  // in the 4 s watched
    };
    const std::vector<Case> cases = {{36, 12}, {5, 12}, {5, 12}, {3, 12}, {2, 8}, {1, 4}};
    std::vector<SpriteRenderer*> renderers;
    for (const Case& c : cases) {
        SceneObject* marker = tw.world().CreateObject("marker");
        renderers.push_back(marker->AddComponent<SpriteRenderer>());
        marker->AddComponent<SpriteGif>()->Play(atlas, c.speed);
        tw.Step(7);  // the next one starts 7 frames later
    }
    renderers[2]->gameObject()->SetActive(false);
    const int tick = 60 / SpriteGif::StepsPerSecond;
    std::vector<std::vector<int>> changes(cases.size());
    std::vector<const Sprite*> last(cases.size(), nullptr);
    for (size_t i = 0; i < cases.size(); ++i) last[i] = renderers[i]->sprite.get();
    for (int f = 0; f < 240; ++f) {
        if (f == 30) renderers[2]->gameObject()->SetActive(true);
        tw.Step();
        for (size_t i = 0; i < cases.size(); ++i) {
            if (renderers[i]->sprite.get() != last[i]) changes[i].push_back(f);
            last[i] = renderers[i]->sprite.get();
        }
    }
    ASSERT_FALSE(changes[0].empty());
    for (size_t i = 0; i < cases.size(); ++i) {
        if (i != 2) {
            EXPECT_EQ(changes[i].size(), cases[i].changes) << "speed " << cases[i].speed;
        }
        for (int f : changes[i])
            EXPECT_EQ((f - changes[0].front()) % tick, 0) << "speed " << cases[i].speed << " changed between ticks";
    }
    EXPECT_EQ(changes[1], changes[0]);
    std::vector<int> afterShown;
    for (int f : changes[0])
        if (f > 40) afterShown.push_back(f);
    std::vector<int> third;
    for (int f : changes[2])
        if (f > 40) third.push_back(f);
    EXPECT_EQ(third, afterShown);
}

TEST_F(SmallUITest, AnAtlasWithoutNumberedSpritesGivesEmptyFrames) {
    SceneObject* marker = tw.world().CreateObject("marker");
    auto* sr = marker->AddComponent<SpriteRenderer>();
    auto* gif = marker->AddComponent<SpriteGif>();
    sr->sprite = MakeAtlas({"a"})->GetSprite("a");
    gif->Play(MakeAtlas({"frame1", "frame2", "0"}), 120);
    ASSERT_EQ(gif->sprites.size(), 3u);
    for (auto& s : gif->sprites) EXPECT_EQ(s, nullptr);
    for (int i = 0; i < 4; ++i) {
        tw.Step(60 / SpriteGif::StepsPerSecond);
        EXPECT_EQ(sr->sprite, nullptr);
    }
}

TEST_F(SmallUITest, AUISpriteWritesZeroPaddedFrameNumbersAndWrapsAtCount) {
    auto atlas = MakeAtlas({"play_00", "play_01", "play_02", "play_03"});
    SceneObject* icon = tw.world().CreateObject("icon");
    icon->SetActive(false);
    icon->AddComponent<UIImage>();
    auto* ani = icon->AddComponent<AniSprite>();
    ani->sa = atlas;
    ani->s = "play_{0}";
    ani->count = 3;
    ani->speed = 0.1f;
    ani->_0Count = 2;
    icon->SetActive(true);
    EXPECT_EQ(ani->_0String, "00");
    auto* img = icon->GetComponent<UIImage>();
    std::vector<std::string> shown{img->sprite() ? img->sprite()->name : "<none>"};
    for (int i = 0; i < 30; ++i) {
        tw.Step();
        std::string now = img->sprite() ? img->sprite()->name : "<none>";
        if (now != shown.back()) shown.push_back(now);
    }
    // Shown at once on enabling, then one every 0.1 s; "play_03" lies beyond count.
    EXPECT_EQ(shown, (std::vector<std::string>{"play_00", "play_01", "play_02", "play_00", "play_01", "play_02"}));

    // Disabled it stands still; enabled again it goes on from where it was.
    const int next = ani->_aniSpriteIndex;
    ani->SetEnabled(false);
    tw.Step(20);
    EXPECT_EQ(ani->_aniSpriteIndex, next);
    ani->SetEnabled(true);
    EXPECT_EQ(img->sprite()->name, ani->FrameName(next));
}

TEST(AniSpriteNames, FrameNumbersArePaddedToTheDigitCount) {
    struct Case {
        const char* format;
        int digits, index;
        const char* name;
    };
    const Case cases[] = {
        {"预合成 1_{0}", 5, 0, "预合成 1_00000"},
        {"预合成 1_{0}", 5, 24, "预合成 1_00024"},
        {"f{0}", 2, 7, "f07"},
        {"f{0}", 2, 123, "f123"},
        {"f{0}", 0, 7, "f7"},
        {"still", 2, 3, "still"},
    };
    for (const Case& c : cases) {
        AniSprite a;
        a.s = c.format;
        a._0String.assign(size_t(c.digits), '0');
        EXPECT_EQ(a.FrameName(c.index), c.name) << c.format << " " << c.index;
    }
}

// ---- the far-side hider ----

TEST_F(SmallUITest, AFarSideLabelIsHiddenFromZMinus3Point8On) {
    struct Case {
        float z;
        bool shown;
    };
    for (Case c : {Case{-3.8f, false}, Case{-3.81f, true}, Case{-12.0f, true}, Case{0.0f, false}, Case{5.0f, false}}) {
        SceneObject* stop = tw.world().CreateObject("stop");
        stop->transform().SetPosition({1, 2, c.z});
        auto* sr = stop->AddComponent<SpriteRenderer>();
        auto* label = stop->AddComponent<TextMesh>();
        auto* box = stop->AddComponent<BoxCollider>();
        stop->AddComponent<AutoHide>();
        tw.Step();
        EXPECT_EQ(sr->enabled(), c.shown) << c.z;
        EXPECT_EQ(label->enabled(), c.shown) << c.z;
        EXPECT_EQ(box->enabled, c.shown) << c.z;
        // It follows the object as the globe turns it round.
        stop->transform().SetPosition({1, 2, c.shown ? 0.0f : -6.0f});
        tw.Step();
        EXPECT_EQ(sr->enabled(), !c.shown) << c.z;
        EXPECT_EQ(box->enabled, !c.shown) << c.z;
    }
    // A label alone: the parts it lacks are simply not there.
    SceneObject* text = tw.world().CreateObject("text");
    text->transform().SetPosition({0, 0, 1});
    auto* label = text->AddComponent<TextMesh>();
    text->AddComponent<AutoHide>();
    tw.Step();
    EXPECT_FALSE(label->enabled());
}

// ---- the input guard ----

TEST_F(SmallUITest, ADragThatStartsOnThePanelLeavesTheGlobeStill) {
    const float before = Spin();
    EXPECT_TRUE(Succeeded(tw.Drag({200, 360}, {900, 420}, 12)));
    EXPECT_FLOAT_EQ(Spin(), before);
    EXPECT_TRUE(Free());
    tw.Step(90);  // no coasting either
    EXPECT_FLOAT_EQ(Spin(), before);
}

TEST_F(SmallUITest, ADragFromTheGlobeAcrossThePanelKeepsTurningIt) {
    const float before = Spin();
    EXPECT_TRUE(Succeeded(tw.Drag({1000, 360}, {100, 360}, 12)));
    EXPECT_GT(std::fabs(Mathf::DeltaAngle(before, Spin())), 10.0f);
    EXPECT_TRUE(Free());
}

TEST_F(SmallUITest, APinchThatStartsOnThePanelLeavesTheZoomAlone) {
    const float before = cam->PathPos();
    EXPECT_TRUE(Succeeded(tw.Pinch({216, 360}, 100, 300, 12)));
    EXPECT_FLOAT_EQ(cam->PathPos(), before);
    EXPECT_TRUE(Free());
    // The same pinch over the globe zooms.
    EXPECT_TRUE(Succeeded(tw.Pinch({800, 360}, 100, 300, 12)));
    EXPECT_GT(cam->PathPos(), before + 0.5f);
}

TEST_F(SmallUITest, AReleaseAnywhereClearsTheFlagsSetByAPressOnThePanel) {
    // A finger: down on the panel, moved off it, lifted far away.
    Input::FeedTouchDown(0, {300, 300});
    tw.Step();
    EXPECT_TRUE(Stopped());
    Input::FeedTouchMove(0, {800, 300});
    tw.Step();
    EXPECT_TRUE(Stopped());
    Input::FeedTouchUp(0, {1200, 600});
    tw.Step();
    EXPECT_TRUE(Free());

    // The mouse, with no touch at all.
    Input::FeedMousePosition({100, 100});
    Input::FeedMouseButton(0, true);
    tw.Step();
    EXPECT_TRUE(Stopped());
    Input::FeedMousePosition({1100, 650});
    tw.Step();
    EXPECT_TRUE(Stopped());
    Input::FeedMouseButton(0, false);
    tw.Step();
    EXPECT_TRUE(Free());

    // A press off the panel sets nothing.
    Input::FeedTouchDown(0, {700, 300});
    tw.Step();
    EXPECT_TRUE(Free());
    Input::FeedTouchUp(0);
    tw.Step();
}

TEST_F(SmallUITest, HidingThePanelDuringAPressFreesTheGlobe) {
    Input::FeedTouchDown(0, {300, 300});
    tw.Step();
    ASSERT_TRUE(Stopped());
    panel->SetActive(false);
    EXPECT_TRUE(Free());
    // With the panel gone, a press where it was is the globe's.
    Input::FeedTouchUp(0);
    tw.Step();
    Input::FeedTouchDown(0, {300, 300});
    tw.Step();
    EXPECT_TRUE(Free());
    Input::FeedTouchUp(0);
    tw.Step();
}

TEST_F(SmallUITest, ThePanelsScreenRectangleIncludesItsLowerLeftEdgesOnly) {
    // 1280 x 720 shows the 1920 x 1080 layout at 2/3: the panel spans x 16..416, y 16..704.
    ASSERT_EQ(Screen::width, 1280);
    ASSERT_EQ(Screen::height, 720);
    struct Case {
        Vector2 p;
        bool inside;
    };
    const Case cases[] = {
        {{16, 16}, true},    {{15.9f, 300}, false}, {{415.9f, 703.9f}, true}, {{416, 300}, false},
        {{200, 704}, false}, {{200, 15.9f}, false}, {{200, 360}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(guard->Contains(c.p), c.inside) << c.p.x << ", " << c.p.y;
    // A scaled element is tested at its scaled size.
    panel->transform().localScale = {0.5f, 0.5f, 1};
    EXPECT_TRUE(guard->Contains({215, 360}));
    EXPECT_FALSE(guard->Contains({217, 360}));
}

// ---- the frame-rate overlay ----

TEST_F(SmallUITest, TheOverlayShowsTheAverageFrameRateEveryInterval) {
    struct Case {
        float dt, timeScale;
        const char* text;
    };
    for (Case c :
         {Case{1.0f / 60, 1, "60.00FPS"}, Case{1.0f / 30, 1, "30.00FPS"}, Case{1.0f / 120, 0.5f, "120.00FPS"}}) {
        SceneObject* o = tw.world().CreateObject("LogCanvas");
        auto* text1 = o->AddComponent<Text>();
        auto* fps = o->AddComponent<LogCanvas>();
        fps->text1 = text1;
        Time::timeScale = c.timeScale;
        int frames = 0;
        while (text1->text().empty() && frames < 400) {
            tw.Step(1, c.dt);
            ++frames;
        }
        Time::timeScale = 1;
        EXPECT_EQ(text1->text(), c.text) << c.dt;
        EXPECT_EQ(fps->fpsFormat, c.text);
        EXPECT_EQ(fps->_frames, 0);
        EXPECT_FLOAT_EQ(fps->_timeLeft, 1.0f);
        tw.world().Destroy(o);
        tw.Step();
    }
}

TEST_F(SmallUITest, TheOverlayLogsTimedLinesWhileShownAndToTheEngineLogOtherwise) {
    SceneObject* o = tw.world().CreateObject("LogCanvas");
    auto* log = o->AddComponent<Text>();
    SceneObject* line = tw.world().CreateObject("Text1", o);
    auto* text1 = line->AddComponent<Text>();
    auto* overlay = o->AddComponent<LogCanvas>();
    overlay->text = log;
    overlay->text1 = text1;

    overlay->Log("加载完成");
    overlay->Log("second");
    const std::string& t = log->text();
    // "\n2026/12/24 17:05:09:加载完成\n2026/12/24 17:05:10:second"
    ASSERT_EQ(t.size(), 2 + 2 * 20 + std::string("加载完成").size() + 6);
    EXPECT_EQ(t[0], '\n');
    EXPECT_EQ(t.substr(20, std::string(":加载完成").size()), ":加载完成");
    EXPECT_EQ(t.substr(t.size() - 7), ":second");

    o->SetActive(false);
    overlay->Log("hidden");
    EXPECT_EQ(log->text(), t);
    EXPECT_TRUE(tw.log().Contains(":hidden"));

    overlay->LogNew("正在下载");
    EXPECT_EQ(text1->text(), "正在下载");
}

// ---- the click logger ----

TEST_F(SmallUITest, TheClickLoggerNamesWhatAPressLandsOn) {
    struct Case {
        Vector2 p;
        const char* line;
    };
    // The box stands in the middle of the screen; the panel covers the left.
    for (Case c :
         {Case{{640, 360}, "Click Object:Box"}, Case{{1100, 600}, "Click Null"}, Case{{200, 360}, "当前点击在UI上"}}) {
        tw.log().Clear();
        EXPECT_TRUE(Succeeded(tw.Tap(c.p)));
        EXPECT_EQ(tw.log().CountContaining(c.line), 1) << "finger: " << c.line << "\n" << tw.log().Joined();
        // The same with the mouse.
        tw.log().Clear();
        Input::FeedMousePosition(c.p);
        Input::FeedMouseButton(0, true);
        tw.Step();
        Input::FeedMouseButton(0, false);
        tw.Step();
        EXPECT_EQ(tw.log().CountContaining(c.line), 1) << "mouse: " << c.line << "\n" << tw.log().Joined();
    }
}

}  // namespace
