// The lookup recorder: off by default, one entry per missed lookup with the object it was
// looked up under, nested walks counted once, optional lookups left out.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/LookupRecorder.h"
#include "engine/core/Transform.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {

// The tree Canvas/panel/bg is built anew for each test, and canvas is a plain pointer into the
// world that tw owns, so it must not be used once tw is gone.
struct LookupRecorderTest : ::testing::Test {
    void SetUp() override {
        tw = std::make_unique<TestWorld>();
        World& w = tw->world();
        canvas = w.CreateObject("Canvas");
        SceneObject* panel = w.CreateObject("panel", canvas);
        w.CreateObject("bg", panel);
    }
    LookupRecorder& recorder() { return Engine::Current().Service<LookupRecorder>(); }

    std::unique_ptr<TestWorld> tw;
    SceneObject* canvas = nullptr;
};

TEST_F(LookupRecorderTest, RecordsNothingUntilStarted) {
    EXPECT_EQ(LookupRecorder::Active(), nullptr);
    // This miss comes before the service is first asked for, so the empty list below also shows
    // that nothing was kept from the time before.
    EXPECT_EQ(canvas->FindChild("panel/missing"), nullptr);
    EXPECT_TRUE(recorder().misses().empty());
    EXPECT_EQ(LookupRecorder::Active(), nullptr) << "asking for the service does not start it";
}

TEST_F(LookupRecorderTest, EachLookupFunctionRecordsItsMissOnceWithWhereItLooked) {
    recorder().Start();
    World& w = tw->world();
    // Hits are counted, not listed.
    EXPECT_NE(canvas->FindChild("panel/bg"), nullptr);
    EXPECT_NE(canvas->transform().Find("panel"), nullptr);
    EXPECT_NE(w.Find("Canvas/panel/bg"), nullptr);
    EXPECT_NE(SceneObject::Find("bg"), nullptr);
    // One hit for each of the four functions. World::Find goes through three levels to reach bg
    // and still adds one.
    EXPECT_EQ(recorder().resolvedCount(), 4);
    EXPECT_TRUE(recorder().misses().empty());

    EXPECT_EQ(canvas->FindChild("panel/btnLang"), nullptr);
    EXPECT_EQ(canvas->transform().Find("panel/btnLang"), nullptr);  // the same lookup again
    EXPECT_EQ(w.Find("Canvas/panel/gone"), nullptr);                // walks with FindChild inside
    EXPECT_EQ(SceneObject::Find("Lights"), nullptr);
    const auto& m = recorder().misses();
    // Four failed lookups make three entries, because FindChild and Transform::Find missed the
    // same path under the same object and share one with count 2. The assert also guards the
    // indexing below.
    ASSERT_EQ(m.size(), 3u) << recorder().Report();
    EXPECT_EQ(m[0].path, "panel/btnLang");
    EXPECT_EQ(m[0].under, "/Canvas");
    EXPECT_EQ(m[0].count, 2);
    // The entry holds the whole path handed to World::Find, not just the step that failed inside
    // the walk.
    EXPECT_EQ(m[1].path, "Canvas/panel/gone");
    EXPECT_EQ(m[1].under, "the world");
    EXPECT_EQ(m[2].path, "Lights");
    EXPECT_NE(recorder().Report().find("\"panel/btnLang\" under /Canvas (2 times)"), std::string::npos)
        << recorder().Report();
}

TEST_F(LookupRecorderTest, OptionalLookupsAndStoppedRecordingLeaveNoMiss) {
    recorder().Start();
    EXPECT_EQ(canvas->FindChildOptional("panel/tip"), nullptr);
    {
        // The guard works by scope: until the closing brace, ordinary lookups that miss leave no
        // entry. FindChildOptional above needs no guard.
        OptionalLookup optional;
        EXPECT_EQ(canvas->transform().Find("panel/tip"), nullptr);
        EXPECT_EQ(SceneObject::Find("tip"), nullptr);
    }
    EXPECT_TRUE(recorder().misses().empty()) << recorder().Report();
    EXPECT_EQ(canvas->FindChild("panel/tip"), nullptr) << "outside the scope a miss counts again";
    EXPECT_EQ(recorder().misses().size(), 1u);
    recorder().Stop();
    EXPECT_EQ(canvas->FindChild("panel/other"), nullptr);
    // Still one entry: the miss after Stop is not added, and Stop does not clear what was recorded
    // before it.
    EXPECT_EQ(recorder().misses().size(), 1u);
}

}  // namespace
