// The small UI behaviours in the globe scene as it starts (the real scene files, the loading
// pipeline on the packed test catalog): the tip canvas, the overlay picture and the developer
// overlay where the screens expect them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppComponents.h"
#include "app/content/EarthCore.h"
#include "app/globe/CamOp.h"
#include "app/main/MainManager.h"
#include "app/startup/HostBridge.h"
#include "app/ui/CanvasOverlay.h"
#include "app/ui/CanvasTip.h"
#include "app/ui/LogCanvas.h"
#include "app/ui/PopDetail.h"
#include "app/ui/UIMain.h"
#include "engine/assets/Assets.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/net/Network.h"
#include "engine/net/WebClient.h"
#include "engine/render/Camera.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "tests/support/Interaction.h"
#include "tests/support/SceneLookups.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class SmallUISceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppComponents();
        tw = std::make_unique<TestWorld>();
        lookups = std::make_unique<globe_test::RecordSceneLookups>();
        InstallWebPump(tw->world());
        const fs::path scratch = fs::path(GLOBE_TEST_BINARY_DIR) / "small-ui-scene-test" /
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(scratch);
        Assets::SetCacheFolder(scratch / "cache");
        Network::OverrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        HostBridge::Install(std::make_shared<RecordingHostBridge>());

        ASSERT_TRUE(Assets::Initialize(fs::path(GLOBE_SCENE_CATALOGS) / "globe" / "local" / "catalog.json"));
        ASSERT_TRUE(tw->LoadScene("Earth1.1")) << tw->log().Joined();
        MainManager* mm = MainManager::Instance;
        ASSERT_NE(mm, nullptr);
        // Pictures decode on worker threads: give them a moment between frames.
        ASSERT_TRUE(tw->WaitUntil(
            [&] {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                return mm->loadDone || mm->loadFailed;
            },
            3000));
        ASSERT_TRUE(mm->loadDone) << tw->log().Joined();
        ASSERT_EQ(Screen::width, 1280);
        ASSERT_EQ(Screen::height, 720);
    }
    void TearDown() override {
        lookups.reset();
        tw.reset();
        EarthCore::token.reset();
        HostBridge::Install(nullptr);
    }

    // The reference layout's 24 px margin at this screen's scale.
    static float Margin() { return 24.0f * float(Screen::height) / 1080.0f; }

    std::unique_ptr<TestWorld> tw;
    std::unique_ptr<globe_test::RecordSceneLookups> lookups;
};

TEST_F(SmallUISceneTest, ATipShowsOnADarkCardNearTheTopAndLetsTouchesThrough) {
    CanvasTip* tip = CanvasTip::Instance;
    ASSERT_NE(tip, nullptr);
    ASSERT_NE(tip->cgTip, nullptr);
    EXPECT_EQ(tip->cgTip->alpha, 0.0f) << "no tip at start";
    SceneObject* card = tip->cgTip->gameObject();
    auto* label = card->FindChild("Text")->GetComponent<Text>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->fontSize, 40);

    tip->ShowTip("已切换至世界美景");
    tw->WaitFrames(30);
    EXPECT_FLOAT_EQ(tip->cgTip->alpha, 1.0f);
    EXPECT_EQ(label->text(), "已切换至世界美景");
    EXPECT_EQ(label->lineCount(), 1);

    // Centred, in the upper part of the screen, clear of the outer margin, with room for the text.
    const Rect r = RectTransform::Of(card)->GetWorldRect();
    EXPECT_NEAR(r.center().x, Screen::width / 2.0f, 0.5f);
    EXPECT_GT(r.yMin(), Screen::height * 0.75f);
    EXPECT_LE(r.yMax(), Screen::height - Margin());
    EXPECT_GE(r.xMin(), Margin());
    EXPECT_GT(r.width, label->preferredWidth() * label->canvas()->scaleFactor());
    const auto* bg = card->GetComponent<RoundedImage>();
    ASSERT_NE(bg, nullptr);
    EXPECT_GE(bg->cornerRadius, 24.0f);
    EXPECT_LT(bg->color.r + bg->color.g + bg->color.b, 0.8f) << "a dark card under white text";

    // Nothing of the tip catches a press at its middle.
    std::vector<RaycastResult> hits;
    EventSystem::RaycastAll(&tw->world(), r.center(), hits);
    for (auto& h : hits) EXPECT_FALSE(h.gameObject->transform().IsChildOf(&tip->transform())) << h.gameObject->name;

    tw->WaitFrames(45);
    EXPECT_EQ(tip->cgTip->alpha, 0.0f);
}

TEST_F(SmallUISceneTest, TheOverlayPictureIsOffAtStartAndCoversTheWholeScreen) {
    ASSERT_NE(CanvasOverlay::Instance, nullptr);
    RawImage* overlay = CanvasOverlay::Instance->rawImage;
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->enabled());
    EXPECT_FALSE(overlay->raycastTarget);
    EXPECT_EQ(overlay->rectTransform()->GetWorldRect(), Rect(0, 0, float(Screen::width), float(Screen::height)));
}

TEST_F(SmallUISceneTest, TheDeveloperOverlayIsThereButSwitchedOff) {
    SceneObject* o = nullptr;
    for (const auto& root : tw->world().roots())
        if (root->name == "LogCanvas") o = root.get();
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(o->activeSelf());
    auto* overlay = o->GetComponent<LogCanvas>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_NE(overlay->text, nullptr);
    EXPECT_NE(overlay->text1, nullptr);
    // Switched on, it reports the frame rate within its interval.
    o->SetActive(true);
    tw->WaitFrames(62);
    EXPECT_EQ(overlay->text1->text(), "60.00FPS");
}

TEST_F(SmallUISceneTest, TheMiniPlayersMarkerIsTheMainUIsChildUntilItGoes) {
    ASSERT_NE(UIMain::Instance, nullptr);
    PopDetail* marker = PopDetail::Instance();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->gameObject()->name, "PopDetail");
    EXPECT_EQ(marker->gameObject()->parent(), UIMain::Instance->gameObject());
    marker->curIndex1 = 1;
    marker->curIndex2 = 3;
    EXPECT_EQ(PopDetail::Instance(), marker);
    tw->world().Destroy(marker->gameObject());
    tw->WaitFrames(1);
    EXPECT_EQ(PopDetail::Instance(), nullptr);
}

// The input guard on the main UI's panels, with scripted drags as a finger makes them.
class GuardOnTheGlobeTest : public SmallUISceneTest {
protected:
    void SetUp() override {
        SmallUISceneTest::SetUp();
        if (HasFatalFailure()) return;
        cam = CamOp::Intance;
        ASSERT_NE(cam, nullptr);
        globe = cam->_transEarth;
        ASSERT_NE(globe, nullptr);
        // Still, so that only the drags turn it.
        cam->IsModleContinuousRotate = false;
        centre = Vector2(Camera::main()->WorldToScreenPoint(globe->position()));
    }

    float Heading() const { return globe->eulerAngles().y; }
    static SceneObject* Ui(const char* path) {
        SceneObject* ui = SceneObject::Find("UIMain");
        SceneObject* o = ui ? ui->FindChild(path) : nullptr;
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    static Vector2 Middle(const char* path) {
        SceneObject* o = Ui(path);
        return o ? RectTransform::Of(o)->GetWorldRect().center() : Vector2{};
    }
    // A tap on the first category of the menu shown slides the side list in with its list.
    void ShowSideList() {
        SceneObject* menu = Ui("panelMenu2/knMenu/Viewport/Content");
        if (!menu || !menu->activeInHierarchy()) menu = Ui("panelMenu2/scMenu/Viewport/Content");
        ASSERT_NE(menu, nullptr);
        ASSERT_GT(menu->childCount(), 0);
        ASSERT_TRUE(Succeeded(tw->Tap(menu->GetChild(0)->GetPath().substr(1))));
        RectTransform* bg = RectTransform::Of(Ui("panelList/bg"));
        ASSERT_TRUE(tw->WaitUntil([&] { return bg->anchoredPosition().x == 0; }, 120));
    }

    CamOp* cam = nullptr;
    Transform* globe = nullptr;
    Vector2 centre;
};

TEST_F(GuardOnTheGlobeTest, ADragThatStartsOnAPanelLeavesTheGlobeAsItWas) {
    ShowSideList();
    Ui("panelTop")->SetActive(true);
    tw->WaitFrames(2);
    struct Case {
        const char* panel;
        Vector2 by;  // the drag, from the panel's middle
    };
    const Case cases[] = {
        {"panelMenu2", {500, 40}},
        {"btnMenuTopic", {400, -300}},
        {"panelList/bg", {-600, 60}},
        {"panelTop/bg", {-200, -300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        const Vector2 from = Middle(c.panel);
        const float heading = Heading(), tilt = cam->eulerAngleX;
        ASSERT_TRUE(Succeeded(tw->Drag(from, from + c.by, 20)));
        tw->WaitFrames(60);  // nor does it coast afterwards
        EXPECT_FLOAT_EQ(Heading(), heading);
        EXPECT_FLOAT_EQ(cam->eulerAngleX, tilt);
        EXPECT_FALSE(cam->StopEarthOp) << "the release frees the globe";
    }
    // Two fingers coming down on the side list do not zoom the globe.
    const float zoom = cam->PathPos();
    ASSERT_TRUE(Succeeded(tw->Pinch(Middle("panelList/bg"), 120, 360, 20)));
    EXPECT_FLOAT_EQ(cam->PathPos(), zoom);
}

TEST_F(GuardOnTheGlobeTest, ADragFromTheGlobeAcrossAPanelKeepsTurningIt) {
    ShowSideList();
    tw->WaitFrames(2);
    const float perPixel = CamOp::GetClampFloatByPath(cam->PathPos(), cam->MOVEXTHRESHHOLDs);
    for (const char* panel : {"panelList/bg", "panelMenu2"}) {
        SCOPED_TRACE(panel);
        const Vector2 to(Middle(panel).x, centre.y);
        const float heading = Heading();
        ASSERT_TRUE(Succeeded(tw->Drag(centre, to, 20)));
        // Every pixel turns it, those over the panel as well as those over the globe.
        EXPECT_NEAR(Mathf::DeltaAngle(heading, Heading()), -(to.x - centre.x) * perPixel, 0.5f);
        tw->WaitFrames(60);
    }
}

}  // namespace
