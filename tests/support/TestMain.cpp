// The main of every test binary: each case runs in an engine of its own, made before the
// case and ended after it, so cases can run in any order in one process and none inherits
// what another left behind.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Engine.h"

namespace {

class FreshEngine : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override { _engine = std::make_unique<engine::Engine>(); }
    void OnTestEnd(const testing::TestInfo&) override { _engine.reset(); }

private:
    std::unique_ptr<engine::Engine> _engine;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshEngine);
    return RUN_ALL_TESTS();
}
