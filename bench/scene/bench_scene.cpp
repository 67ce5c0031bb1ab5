// One frame of the world with 1,000 objects, each with a behaviour that turns its object to
// face the camera after everything else has moved, as the globe's labels do; and a tap's ray
// cast through 1,000 marker colliders in front of the globe.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {

struct FaceCamera : Behaviour {
    Ref<Transform> camera;
    void LateUpdate() override {
        if (camera) transform().LookAt(camera->position());
    }
};

// Marker places spread over a sphere of radius 10 (a Fibonacci lattice).
Vector3 SpherePoint(int i, int n, float r) {
    const float y = 1.0f - 2.0f * (float(i) + 0.5f) / float(n);
    const float ring = std::sqrt(1.0f - y * y);
    const float a = float(i) * 2.39996323f;
    return Vector3(std::cos(a) * ring, y, std::sin(a) * ring) * r;
}

void BM_SceneUpdate_Behaviours(benchmark::State& state) {
    TestWorld tw;
    SceneObject* cam = tw.world().CreateObject("Main Camera");
    cam->transform().localPosition = {0, 0, -40};
    SceneObject* globe = tw.world().CreateObject("globe");
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        SceneObject* o = tw.world().CreateObject("label" + std::to_string(i), globe);
        o->transform().localPosition = SpherePoint(i, n, 10.1f);
        o->AddComponent<FaceCamera>()->camera = &cam->transform();
    }
    tw.Step();  // Start runs once, outside the measurement
    for (auto _ : state) {
        globe->transform().Rotate(Vector3(0, 0.15f, 0));
        tw.Step();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SceneUpdate_Behaviours)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_TapRaycast_Markers(benchmark::State& state) {
    TestWorld tw;
    SceneObject* globe = tw.world().CreateObject("Earth");
    globe->AddComponent<SphereCollider>()->radius = 10;
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        SceneObject* o = tw.world().CreateObject("marker" + std::to_string(i), globe);
        o->transform().localPosition = SpherePoint(i, n, 10.11f);
        o->transform().localScale = {-0.1f, 0.1f, 1};
        auto* box = o->AddComponent<BoxCollider>();
        box->size = {7, 4, 0.02f};
        box->center = {0, 2, 0};
    }
    tw.Step();
    const Ray ray({0.5f, 0.5f, -40}, Vector3(0, 0, 40) - Vector3(0.5f, 0.5f, -40));
    RaycastHit hit;
    for (auto _ : state) benchmark::DoNotOptimize(Physics::Raycast(ray, hit));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TapRaycast_Markers)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
