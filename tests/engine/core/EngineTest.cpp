#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

using engine::Engine;

namespace {

struct Counter {
    int value = 0;
};

// Each service notes its end in a shared record and, while ending, reads the one made before it.
std::vector<std::string>* g_ends = nullptr;

struct First {
    std::string name = "first";
    ~First() { g_ends->push_back(name); }
};

struct Second {
    ~Second() {
        // The earlier service is still alive while this one ends.
        First* first = Engine::Current().FindService<First>();
        g_ends->push_back(first ? "second saw " + first->name : "second saw nothing");
    }
};

struct Third {
    ~Third() { g_ends->push_back("third"); }
};

TEST(Engine, ServicesBelongToTheEngineThatMadeThemAndTheOuterOneComesBack) {
    Engine& outer = Engine::Current();
    outer.Service<Counter>().value = 7;
    engine::Time::frameCount = 42;
    {
        Engine inner;
        EXPECT_EQ(&Engine::Current(), &inner);
        EXPECT_EQ(Engine::Live(), &inner);
        EXPECT_EQ(inner.FindService<Counter>(), nullptr) << "nothing is inherited";
        EXPECT_EQ(inner.Service<Counter>().value, 0);
        inner.Service<Counter>().value = 1;
        EXPECT_EQ(engine::Time::frameCount, 0) << "the clock starts again";
        engine::Time::frameCount = 5;
        engine::World world;
        EXPECT_EQ(engine::World::Current(), &world);
    }
    EXPECT_EQ(&Engine::Current(), &outer);
    EXPECT_EQ(outer.Service<Counter>().value, 7);
    EXPECT_EQ(engine::Time::frameCount, 42) << "the outer clock is put back";
    EXPECT_EQ(engine::World::Current(), nullptr) << "the inner world was the inner engine's";
}

// Engines made one after another often sit at the same address; the second must not be handed
// the first one's (ended) services.
TEST(Engine, AnEngineMadeAfterAnotherEndedStartsEmpty) {
    for (int i = 0; i < 3; ++i) {
        Engine e;
        EXPECT_EQ(e.Service<Counter>().value, 0) << "engine " << i;
        e.Service<Counter>().value = 10 + i;
    }
}

// A holder replaced by a new one (`tw = std::make_unique<TestWorld>()`) makes the new engine
// before it ends the old: the chain stays whole and the outer state still comes back.
TEST(Engine, AnEngineEndedOutOfOrderLeavesTheOthersWhole) {
    Engine& outer = Engine::Current();
    engine::Time::frameCount = 9;
    auto older = std::make_unique<Engine>();
    older->Service<Counter>().value = 1;
    engine::Time::frameCount = 1;
    auto newer = std::make_unique<Engine>();
    newer->Service<Counter>().value = 2;
    engine::Time::frameCount = 2;
    older.reset();
    EXPECT_EQ(&Engine::Current(), newer.get());
    EXPECT_EQ(Engine::Current().Service<Counter>().value, 2);
    EXPECT_EQ(engine::Time::frameCount, 2) << "the newer engine's clock is left alone";
    newer.reset();
    EXPECT_EQ(&Engine::Current(), &outer);
    EXPECT_EQ(engine::Time::frameCount, 9);
}

TEST(Engine, ServicesEndInReverseOrderOfCreation) {
    std::vector<std::string> ends;
    g_ends = &ends;
    {
        Engine e;
        e.Service<First>();
        e.Service<Second>();
        e.Service<Third>();
        EXPECT_FALSE(e.ShuttingDown());
    }
    g_ends = nullptr;
    EXPECT_EQ(ends, (std::vector<std::string>{"third", "second saw first", "first"}));
}

}  // namespace
