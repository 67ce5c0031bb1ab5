#pragma once
// The globe scene "Earth1.1" on the packaged content, in a fresh test world, for tests that
// drive it the way a child does. Scratch folders are named after the running test; a
// recording host stands in for the host app; every scene lookup that finds nothing fails
// the test.
//
//     globe_test::GlobeScene g;
//     g.Prepare("toolbar-test");          // then adjust ViewSettings::Current() if needed
//     ASSERT_TRUE(g.Load());
//     ASSERT_TRUE(engine::Succeeded(g.tw->Tap("UIMain/panelList/bg/btnShowEarthImg")));
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/AppComponents.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "app/startup/HostBridge.h"
#include "app/ui/UIMain.h"
#include "engine/assets/Assets.h"
#include "engine/net/Network.h"
#include "engine/net/WebClient.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/testing/TestWorld.h"
#include "tests/support/FixedSky.h"
#include "tests/support/SceneLookups.h"

namespace globe_test {

class GlobeScene {
public:
    std::unique_ptr<engine::TestWorld> tw;
    std::unique_ptr<RecordSceneLookups> lookups;
    std::shared_ptr<RecordingHostBridge> host;
    std::filesystem::path scratch;
    MainManager* mm = nullptr;
    UIMain* ui = nullptr;

    GlobeScene() = default;
    GlobeScene(const GlobeScene&) = delete;
    GlobeScene& operator=(const GlobeScene&) = delete;
    ~GlobeScene() {
        lookups.reset();
        tw.reset();
        engine::WebClient::Default().CloseIdleConnections();
        HostBridge::Install(nullptr);
    }

    // A fresh world at 1280 x 720 with its own writable and cache folders under `suite`. The
    // view settings are the world's own from here on: change them after this, before Load.
    void Prepare(const std::string& suite) {
        RegisterAppComponents();
        tw = std::make_unique<engine::TestWorld>();
        lookups = std::make_unique<RecordSceneLookups>();
        engine::Screen::width = 1280;
        engine::Screen::height = 720;
        scratch = std::filesystem::path(GLOBE_TEST_BINARY_DIR) / suite /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(scratch);
        engine::Paths::SetWritableDataDir(scratch / "writable");
        engine::Assets::SetCacheFolder(scratch / "cache");
        host = std::make_shared<RecordingHostBridge>();
        HostBridge::Install(host);
        engine::Network::OverrideReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        engine::InstallWebPump(tw->world());
        FixSky();
    }

    // The scene drawn for real on `gl` at w x h: its pipeline installed on the world, after
    // Prepare and before Load. Null when the context gives no GL pipeline.
    std::unique_ptr<engine::RenderPipeline> DrawOn(engine::GraphicsContext& gl, int w, int h) {
        engine::Screen::width = w;
        engine::Screen::height = h;
        auto pipeline = engine::RenderPipeline::Create(gl);
        if (!pipeline->isGL()) return nullptr;
        engine::RenderPipeline::Install(tw->world());
        return pipeline;
    }

    // Loads the scene and runs frames until the loading pipeline is done.
    ::testing::AssertionResult Load() {
        if (!tw) return ::testing::AssertionFailure() << "GlobeScene::Prepare was not called";
        if (!tw->LoadScene("Earth1.1")) return ::testing::AssertionFailure() << tw->log().Joined();
        mm = MainManager::Instance;
        if (!mm) return ::testing::AssertionFailure() << "no MainManager in the scene";
        // Pictures decode on worker threads: give them a moment between frames.
        if (!StepUntil([&] { return mm->loadDone || mm->loadFailed; }))
            return ::testing::AssertionFailure() << "the loading pipeline did not end";
        if (!mm->loadDone)
            return ::testing::AssertionFailure() << "the loading pipeline failed\n" << tw->log().Joined();
        ui = UIMain::Instance;
        if (!ui) return ::testing::AssertionFailure() << "no UIMain in the scene";
        return ::testing::AssertionSuccess();
    }

    // Frames with a little real time between them, so transfers and decodes can move.
    template <class Pred>
    bool StepUntil(Pred done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            tw->Step();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            tw->Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
};

}  // namespace globe_test
