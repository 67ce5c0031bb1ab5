// The model view on the globe scene with the packaged content, offscreen at 1280 x 720 with its
// UI drawn, as the player draws it:
//   ModelViewFrame/ao:1   one frame of the model view opened from the 3D list (the first model),
//                         turning by itself, its panel and the ambient occlusion on; reports
//                         globe_ms, the spinning globe's frame in the same process just before,
//                         and model_over_globe, the model view's frame as a ratio to it
//   ModelViewFrame/ao:0   the same with the ambient occlusion switched off: the difference is
//                         what the occlusion costs
// Each frame is read back, so the GPU's work is inside the timing. Also reported: the last
// frame's draw calls and triangles. Run: bench_model_view [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "app/AppComponents.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "app/startup/HostBridge.h"
#include "app/ui/UI3D.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/net/WebClient.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Texture.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/UIRenderer.h"

using namespace engine;

namespace {

void ModelViewFrame(benchmark::State& state) {
    GraphicsOptions o;
    o.width = 1280;
    o.height = 720;
    o.headless = true;
    auto gl = GraphicsContext::Create(o);
    if (!gl->hasGL()) return state.SkipWithError("no GL context");
    gl->MakeCurrent();
    Screen::width = 1280;
    Screen::height = 720;
    RegisterAppComponents();
    ViewSettings::Current().contentBase = "";
    ViewSettings::Current().audioBase =
        "file://" + std::filesystem::absolute(Paths::Packaged("audioAndlrc")).lexically_normal().string();
    HostBridge::Install(std::make_shared<RecordingHostBridge>());
    auto tw = std::make_unique<TestWorld>();
    auto pipeline = RenderPipeline::Create(*gl);
    RenderPipeline::Install(tw->world());
    UIRenderer::Install();
    InstallWebPump(tw->world());
    if (!tw->LoadScene("Earth1.1")) return state.SkipWithError("the globe scene did not load");
    MainManager* mm = MainManager::Instance;
    for (int i = 0; i < 5000 && mm && !mm->loadDone && !mm->loadFailed; ++i) tw->Step();
    if (!mm || !mm->loadDone) return state.SkipWithError("the pipeline did not finish");

    Image img;
    auto frame = [&] {
        tw->Step();
        pipeline->ReadScreen(img);
    };
    using Clock = std::chrono::steady_clock;
    // The globe as it starts: turning by itself.
    for (int i = 0; i < 30; ++i) frame();
    const int kGlobe = 300;
    const auto t0 = Clock::now();
    for (int i = 0; i < kGlobe; ++i) frame();
    const double globeMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kGlobe;

    // What a 3D list tile does.
    if (!mm->_3dRoot.content || mm->_3dRoot.content->empty()) return state.SkipWithError("no 3D list");
    const Entities::_3D::Content& c = mm->_3dRoot.content->front();
    mm->Show3DModel(c);
    mm->Load3DData(c);
    SceneObject* model = nullptr;
    for (int i = 0; i < 600 && !model; ++i) {
        frame();
        model = mm->modelParent->gameObject()->FindChildOptional(c.modelUrl.value_or(""));
    }
    if (!model) return state.SkipWithError("the model did not load");
    for (int i = 0; i < 60; ++i) frame();  // the camera's swing in
    if (state.range(0) == 0) mm->SetSSAO(false);

    const auto t1 = Clock::now();
    for (auto _ : state) frame();
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double modelMs = std::chrono::duration<double, std::milli>(Clock::now() - t1).count() / n;
    state.counters["globe_ms"] = globeMs;
    state.counters["model_ms"] = modelMs;
    state.counters["model_over_globe"] = modelMs / globeMs;
    state.counters["ao"] = pipeline->features()[1]->isActive() ? 1 : 0;
    const RenderStats& rs = pipeline->stats();
    state.counters["draws"] = rs.drawCalls;
    state.counters["ktris"] = double(rs.triangles) / 1000.0;
    tw->world().DestroyAllRoots();
    tw.reset();
    pipeline.reset();
    WebClient::Default().CloseIdleConnections();
    HostBridge::Install(nullptr);
}
BENCHMARK(ModelViewFrame)->ArgName("ao")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
