// The globe scene on packaged content, offscreen at 1280 x 720, flown to Genoa at the nearest
// zoom and turned a little every frame, so that each frame is drawn:
//   NearFrame/tiles:0   the view on the surface alone
//   NearFrame/tiles:1   the same with the near tiles laid over it (all the view asks for shown)
// The difference is what the tiles cost a frame (their patches are drawn over the globe). Each
// reports the tiles held and their texture bytes (RGBA with mipmaps, as uploaded), the thread
// CPU of the frame's step and read-back, and the process's peak resident memory (it only rises,
// so the second case's figure less the first's is what the tiles add).
// Run: bench_tiles [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "app/AppComponents.h"
#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "app/globe/EarthTiles.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "app/startup/HostBridge.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/net/WebClient.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {

void NearFrame(benchmark::State& state) {
    GraphicsOptions o;
    o.width = 1280;
    o.height = 720;
    o.headless = true;
    auto gl = GraphicsContext::Create(o);
    if (!gl->hasGL()) {
        state.SkipWithError("no GL context");
        return;
    }
    gl->MakeCurrent();
    Screen::width = 1280;
    Screen::height = 720;
    RegisterAppComponents();
    ViewSettings::Current().contentBase = "";
    ViewSettings::Current().hasTime = true;
    ViewSettings::Current().time = *ViewSettings::ParseTime("2027-06-21T11:00:00Z");
    HostBridge::Install(std::make_shared<RecordingHostBridge>());
    TestWorld tw;
    auto pipeline = RenderPipeline::Create(*gl);
    RenderPipeline::Install(tw.world());
    InstallWebPump(tw.world());
    if (!tw.LoadScene("Earth1.1")) {
        state.SkipWithError("the globe scene did not load");
        return;
    }
    MainManager* mm = MainManager::Instance;
    for (int i = 0; i < 5000 && mm && !mm->loadDone && !mm->loadFailed; ++i) tw.Step();
    SceneObject* holder = mm && mm->loadDone ? mm->earth->FindChild("EarthTiles") : nullptr;
    EarthTiles* tiles = holder ? holder->GetComponent<EarthTiles>() : nullptr;
    if (!tiles) {
        state.SkipWithError("no loaded globe with tiles");
        return;
    }
    tiles->SetEnabled(state.range(0) != 0);
    CamOp& cam = *CamOp::Intance;
    cam.IsModleContinuousRotate = false;
    // To the nearest zoom, tilted so that Genoa comes to the middle of the screen.
    const float level = float(cam.maxZoomIndex);
    const float lo = CamOp::GetClampFloatByPath(level, cam.minXRotates);
    const float hi = CamOp::GetClampFloatByPath(level, cam.maxXRotates);
    cam.Move(EarthExtention::Conversion({8.93f, 44.41f}), level, ((lo + hi) * 0.5f - 44.41f - lo) / (hi - lo), nullptr,
             0.3f);
    for (int i = 0; i < 600 && cam._isMove; ++i) tw.Step();
    for (int i = 0; i < 600 && state.range(0) != 0; ++i) {
        bool shown = !tiles->Wanted().empty();
        for (const auto& id : tiles->Wanted()) shown = shown && tiles->IsShown(id);
        if (shown) break;
        tw.Step();
    }
    Transform& globe = mm->earth->transform();
    const Vector3 start = globe.localEulerAngles();
    auto threadMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
    };
    Image img;
    double stepMs = 0, readMs = 0;
    int frame = 0;
    for (auto _ : state) {
        // A slow turn back and forth over a tenth of a degree: drawn every frame, the same tiles.
        globe.SetLocalEulerAngles(start + Vector3(0, 0.1f * float(frame++ % 20) / 20.0f, 0));
        const double t0 = threadMs();
        tw.Step();
        const double t1 = threadMs();
        pipeline->ReadScreen(img);
        stepMs += t1 - t0;
        readMs += threadMs() - t1;
    }
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["tiles"] = tiles->ResidentCount();
    state.counters["tile_texture_MB"] = tiles->ResidentCount() * 512.0 * 512.0 * 4.0 * 4.0 / 3.0 / 1048576.0;
    state.counters["peak_rss_MB"] = double(ru.ru_maxrss) / 1024.0;
    state.counters["step_cpu_ms"] = stepMs / n;
    state.counters["read_cpu_ms"] = readMs / n;
    state.counters["draws"] = pipeline->stats().drawCalls;
    tw.world().DestroyAllRoots();
    HostBridge::Install(nullptr);
}
BENCHMARK(NearFrame)->ArgName("tiles")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
