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

}  // namespace
