// One frame of the world with 1,000 objects, each with a behaviour that turns its object a
// little, as the globe's markers and labels do every frame.
#include <benchmark/benchmark.h>

#include "engine/core/World.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {
struct Spinner : Behaviour {
    float speed = 1.0f;
    void Update() override { transform().localRotation = transform().localRotation * Quaternion::Euler(0, speed, 0); }
};

void BM_FrameOf1000Behaviours(benchmark::State& state) {
    TestWorld tw;
    SceneObject* globe = tw.world().CreateObject("globe");
    for (int i = 0; i < int(state.range(0)); ++i) {
        SceneObject* o = tw.world().CreateObject("marker" + std::to_string(i), globe);
        o->AddComponent<Spinner>()->speed = float(i % 7);
    }
    tw.Step();  // Start runs once, outside the measurement
    for (auto _ : state) tw.Step();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameOf1000Behaviours)->Arg(1000)->Unit(benchmark::kMicrosecond);
}  // namespace
