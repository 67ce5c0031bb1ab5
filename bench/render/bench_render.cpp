// Frame cost of the globe scene: a textured, lit globe with 500 alpha-blended markers from
// one atlas, route lines and labels, at 1280 x 720 offscreen (the GPU work is waited for),
// and the pipeline's CPU side alone (collect, cull, sort, batch) for 1,000 markers on the
// null device. The third argument is the screen's samples per pixel: 4 as the player draws, 0
// without multisampling, so the two frames give the cost of smooth edges as a ratio; the fourth
// is 1 when each frame is presented as a window's is (samples resolved onto the surface), 0 for
// a headless run, which resolves only when the screen is read.
// Run: bench_render [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <cstdio>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/Lighting.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {
// Builds a globe with markers, and optionally routes and labels, then times whole frames of it:
// either drawn through a GL device and waited for, or run on the null pipeline so that only CPU
// work is left. Both benchmarks install the pipeline before filling the world, turn the returned
// globe object before each step, and run one untimed step first. They destroy the world's roots
// while the pipeline still exists. The render components are registered before any benchmark runs.
Vector3 OnGlobe(float lon, float lat, float r) {
    float lo = lon * Mathf::Deg2Rad, la = lat * Mathf::Deg2Rad;
    // Latitude lifts the point along y and longitude turns it from +x towards +z: (0, 0) gives (r,
    // 0, 0) and (90, 0) gives (0, 0, r). The bracketed vector has length 1, so r alone sets the
    // distance.
    return Vector3(std::cos(la) * std::cos(lo), std::sin(la), std::cos(la) * std::sin(lo)) * r;
}

// The globe scene of the budget: globe, `markers` sprites and, with `extras`, 8 lines of 64
// points and 20 labels.
SceneObject* BuildGlobeScene(World& world, int markers, bool extras = true) {
    auto* camGo = world.CreateObject("Main Camera");
    camGo->tag = "MainCamera";
    camGo->transform().localPosition = Vector3(0, 0, -30);
    auto* cam = camGo->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    world.CreateObject("Light")->AddComponent<Light>();

    auto* earth = world.CreateObject("Earth");
    auto* mr = earth->AddComponent<MeshRenderer>();
    mr->mesh = Mesh::Builtin("sphere:10");
    auto mat = std::make_shared<Material>("Globe");
    mat->SetTexture("_MainTex", Texture::Load("textures/render_check_globe.png"));
    mr->SetSharedMaterial(mat);

    auto atlas = SpriteAtlas::Find("renderCheck");
    for (int i = 0; i < markers; ++i) {
        auto* m = world.CreateObject("marker", earth);
        // Spreads markers without random numbers, so each run gets the same scene. Marker 3 lands
        // at longitude 411 % 360 - 180 = -129 and latitude 159 % 140 - 70 = -51. A pair of angles
        // first repeats after 2,520 markers.
        float lon = float((i * 137) % 360) - 180.0f, lat = float((i * 53) % 140) - 70.0f;
        Vector3 p = OnGlobe(lon, lat, 10.3f);
        // p is measured from the globe's centre, so it serves both as the position and as the
        // outward direction below.
        m->transform().localPosition = p;
        m->transform().localRotation = Quaternion::LookRotation(p);  // facing out, as markers do
        m->transform().localScale = Vector3(0.3f, 0.3f, 0.3f);
        auto* sr = m->AddComponent<SpriteRenderer>();
        sr->sprite = atlas ? atlas->GetSprite(i % 2 ? "red" : "blue") : nullptr;
        sr->color = Color(1, 1, 1, 0.8f);
    }
    for (int l = 0; l < (extras ? 8 : 0); ++l) {
        auto* lr = world.CreateObject("route", earth)->AddComponent<LineRenderer>();
        lr->useWorldSpace = false;
        // Points are relative to the globe, so routes turn with it. Routes start 40 degrees apart
        // and span 63 degrees each; latitude climbs from -15 to 14 and drops back to -15 at every
        // 30th point.
        for (int k = 0; k < 64; ++k) lr->positions.push_back(OnGlobe(float(l * 40 + k), float(k % 30) - 15.0f, 10.2f));
        lr->startWidth = lr->endWidth = 0.08f;
    }
    for (int t = 0; t < (extras ? 20 : 0); ++t) {
        auto* go = world.CreateObject("label", earth);
        go->transform().localPosition = OnGlobe(float(t * 18) - 180.0f, 20.0f, 10.5f);
        auto* tm = go->AddComponent<TextMesh>();
        tm->text = t % 2 ? "中国 China" : "太平洋";
        tm->fontSize = 24;
        tm->characterSize = 0.05f;
        tm->anchor = TextAnchor::MiddleCenter;
    }
    return earth;
}

void BM_GlobeFrame1280x720(benchmark::State& state) {
    GraphicsOptions o;
    o.headless = true;
    o.msaa = int(state.range(2));
    auto gfx = GraphicsContext::Create(o);
    if (!gfx->hasGL()) {
        state.SkipWithError("no GL ES 3 context");
        return;
    }
    Screen::width = 1280;
    Screen::height = 720;
    TestWorld tw;
    auto pipeline = RenderPipeline::Create(*gfx);
    RenderPipeline::Install(tw.world());
    SceneObject* earth = BuildGlobeScene(tw.world(), int(state.range(0)), state.range(1) != 0);
    tw.Step();  // uploads, shader builds, glyphs
    pipeline->device().Finish();
    float angle = 0;
    for (auto _ : state) {
        angle += 0.5f;
        earth->transform().localRotation = Quaternion::Euler(0, angle, 0);  // a spinning globe redraws every frame
        tw.Step();
        if (state.range(3)) pipeline->device().Resolve(nullptr);  // as a window's frame is presented
        pipeline->device().Finish();
    }
    state.counters["draws"] = pipeline->stats().drawCalls;
    state.counters["samples"] = pipeline->device().screenSamples();
    state.counters["drawn"] = pipeline->stats().renderersDrawn;
    tw.world().DestroyAllRoots();
}
// {markers, lines and labels, samples, presented}: {500, 0, 0, 1} is the geometry of the raw floor
// measurement.
BENCHMARK(BM_GlobeFrame1280x720)
    ->Args({500, 1, 4, 1})
    ->Args({500, 1, 4, 0})
    ->Args({500, 1, 0, 1})
    ->Args({500, 0, 4, 1})
    ->Args({500, 0, 0, 1})
    ->Args({0, 0, 4, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

void BM_PipelineCpu1000Markers(benchmark::State& state) {
    Screen::width = 1280;
    Screen::height = 720;
    TestWorld tw;
    auto pipeline = RenderPipeline::CreateNull();
    RenderPipeline::Install(tw.world());
    // The extras default to true, so the 8 lines and 20 labels add to the time.
    SceneObject* earth = BuildGlobeScene(tw.world(), int(state.range(0)));
    tw.Step();
    float angle = 0;
    for (auto _ : state) {
        angle += 0.5f;
        earth->transform().localRotation = Quaternion::Euler(0, angle, 0);
        tw.Step();
    }
    // Counts markers only: one frame of 1,000 markers is 1,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    tw.world().DestroyAllRoots();
}
BENCHMARK(BM_PipelineCpu1000Markers)->Arg(1000)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
    RegisterRenderComponents();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
