/*
 * Runs the program's scenes in a simulated world and checks the way from the splash scene to the
 * globe scene: the order of the log lines, the frame of the switch and its cancellation. Time
 * moves only as the tests step the world, at 1/60 s a frame, so delays can be checked as exact
 * frame counts. Component types are registered before a scene is loaded.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppComponents.h"
#include "app/main/MainManager.h"
#include "engine/core/Time.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "tests/support/SceneLookups.h"

using namespace engine;

namespace {
struct StartupTest : ::testing::Test {
    void SetUp() override { RegisterAppComponents(); }
};
}  // namespace

TEST_F(StartupTest, SplashLogsItsStagesAndHandsOverAfterOneTenthOfASecond) {
    TestWorld tw;
    globe_test::RecordSceneLookups lookups;
    ASSERT_TRUE(tw.LoadScene("Splash")) << tw.log().Joined();
    int64_t loadedAt = -1;
    // Added once the splash scene is loaded, so the listener sees just the scenes that follow it.
    SceneManager::AddSceneLoadedListener([&](const std::string& name) {
        if (name == "Earth1.1") loadedAt = Time::frameCount;
    });
    ASSERT_TRUE(tw.RunUntil([&] { return loadedAt >= 0; }, 30));

    auto& log = tw.log();
    int awake = log.IndexOf("启动场景 Awake");
    int enable = log.IndexOf("启动场景 OnEnable");
    int start = log.IndexOf("启动场景 Start");
    int load = log.IndexOf("加载主场景");
    int loaded = log.IndexOf("Scene \"Earth1.1\" loaded");
    // The first index must not be negative, and the rising chain below then holds the other four
    // to the same.
    ASSERT_GE(awake, 0);
    EXPECT_LT(awake, enable);
    EXPECT_LT(enable, start);
    EXPECT_LT(start, load);
    EXPECT_LT(load, loaded);
    // "启动场景 Awake" is followed directly by "yyyy-MM-dd HH:mm:ss fff".
    const std::string& line = log.Records()[size_t(awake)].text;
    // The date takes 10 characters, the time 8, the milliseconds 3 and the two spaces 2, which
    // makes 23, with the spaces at 10 and 19.
    std::string stamp = line.substr(std::string("启动场景 Awake").size());
    ASSERT_EQ(stamp.size(), 23u) << line;
    EXPECT_EQ(stamp[4], '-');
    EXPECT_EQ(stamp[10], ' ');
    EXPECT_EQ(stamp[19], ' ');
    EXPECT_EQ(loadedAt, 6) << "enabled at load, 0.1 s of 1/60 s frames later the globe scene follows";
    EXPECT_EQ(SceneManager::GetActiveSceneName(), "Earth1.1");
    EXPECT_NE(MainManager::Instance, nullptr);
    engine::OptionalLookup gone;  // the splash scene's object is meant to be gone
    EXPECT_EQ(SceneObject::Find("SplashSceneScript"), nullptr);
}

TEST_F(StartupTest, DisablingTheSplashBeforeTheDelayCancelsTheSwitch) {
    TestWorld tw;
    ASSERT_TRUE(tw.LoadScene("Splash"));
    // Three frames are 0.05 s, half the delay. The 30 after the splash is disabled are 0.5 s, long
    // enough for a switch that was still pending to show.
    tw.Step(3);
    SceneObject::Find("SplashSceneScript")->SetActive(false);
    tw.Step(30);
    EXPECT_EQ(SceneManager::GetActiveSceneName(), "Splash");
    EXPECT_FALSE(tw.log().Contains("加载主场景"));
}

TEST_F(StartupTest, DeveloperSceneKeys) {
    TestWorld tw;
    ASSERT_TRUE(tw.LoadScene("EmptyScene"));
    tw.Step();
    // The counter is shared by the whole process, so the difference is checked and not the total.
    int before = Resources::UnloadRequests();
    tw.PressKey(KeyCode::T);
    tw.Step(3);
    EXPECT_EQ(Resources::UnloadRequests(), before + 1);
    EXPECT_EQ(SceneManager::GetActiveSceneName(), "EmptyScene");
    tw.PressKey(KeyCode::P);
    tw.Step();
    EXPECT_EQ(SceneManager::GetActiveSceneName(), "Earth1.1");
}

TEST_F(StartupTest, EveryPackagedSceneFileLoads) {
    // The scene files are the contract with the code: each must load with every path it names.
    TestWorld tw;
    int n = 0;
    for (auto& entry : std::filesystem::directory_iterator(TestWorld::PackagedDataDir() + "/scenes")) {
        if (entry.path().extension() != ".json") continue;
        std::string name = entry.path().stem().string();
        EXPECT_TRUE(tw.LoadScene(name)) << name << ": " << tw.log().Joined();
        tw.Step();
        ++n;
    }
    // Keeps an empty scene folder from passing.
    EXPECT_GE(n, 3);
}
