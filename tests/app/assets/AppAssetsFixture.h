#pragma once
// A headless world with the web pump and the app's test catalog, shared by the loader tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/AppComponents.h"
#include "app/main/ViewSettings.h"
#include "engine/assets/Assets.h"
#include "engine/net/WebClient.h"
#include "engine/testing/TestWorld.h"

namespace app_assets_test {

namespace fs = std::filesystem;
inline const fs::path kCatalogs = APP_ASSET_CATALOGS;
inline const fs::path kEngineFixtures = ENGINE_ASSET_FIXTURES;

class AppAssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppComponents();
        // The world's engine is fresh; the asset system is set up inside it.
        tw = std::make_unique<engine::TestWorld>();
        engine::InstallWebPump(tw->world());
        scratch = fs::path(GLOBE_TEST_BINARY_DIR) / "app-assets-test" /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        engine::Assets::SetCacheFolder(scratch / "cache");
        engine::Assets::SetRemoteAddress("");
        ASSERT_TRUE(engine::Assets::Initialize(kCatalogs / "app" / "local" / "catalog.json"));
    }
    void TearDown() override { tw.reset(); }

    // Frames with a little real time between them, so that transfers can move.
    template <class Pred>
    bool StepUntil(Pred done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            tw->Step();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }
    void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    engine::LogCapture& log() { return tw->log(); }

    std::unique_ptr<engine::TestWorld> tw;
    fs::path scratch;
};

}  // namespace app_assets_test
