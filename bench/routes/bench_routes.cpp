// Frames of the globe scene with the packaged content at 1280 x 720, drawn offscreen and read
// back (the scene update, the routines and tweens, the UI layout and the pixels; without GL the
// null renderer, and so no pixels):
//   FrameWithoutRoute   a frame with no route playing, the globe still
//   FrameDrawingRoute   a frame while the packaged route with the most vertices draws all its
//                       polylines (the camera following its stops); the route restarts, outside
//                       the timing, whenever it has ended
// The ratio of the two is the cost a drawing route adds to a frame.
// Run: bench_routes [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "app/AppComponents.h"
#include "app/globe/CamOp.h"
#include "app/globe/EarthLine.h"
#include "app/globe/LineManager.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "app/startup/HostBridge.h"
#include "engine/core/SceneObject.h"
#include "engine/net/WebClient.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/UIRenderer.h"

using namespace engine;

namespace {

class Scene {
public:
    Scene() {
        Screen::width = 1280;
        Screen::height = 720;
        RegisterAppComponents();
        GraphicsOptions o;
        o.width = 1280;
        o.height = 720;
        o.headless = true;
        gl = GraphicsContext::Create(o);
        tw = std::make_unique<TestWorld>();
        if (gl->hasGL()) {
            gl->MakeCurrent();
            pipeline = RenderPipeline::Create(*gl);
            RenderPipeline::Install(tw->world());
            UIRenderer::Install();
        }
        ViewSettings::Current().contentBase = "";
        ViewSettings::Current().audioBase =
            "file://" + std::filesystem::absolute(Paths::Packaged("audioAndlrc")).lexically_normal().string();
        HostBridge::Install(std::make_shared<RecordingHostBridge>());
        InstallWebPump(tw->world());
        if (!tw->LoadScene("Earth1.1")) return;
        MainManager* mm = MainManager::Instance;
        for (int i = 0; i < 5000 && mm && !mm->loadDone && !mm->loadFailed; ++i) tw->Step();
        if (!mm || !mm->loadDone || !LineManager::Instance) return;
        CamOp::Intance->IsModleContinuousRotate = false;
        size_t most = 0;
        for (int i = 0; i < LineManager::Instance->LineCount(); ++i) {
            EarthLine* l = LineManager::Instance->GetEarthLine(i);
            size_t n = 0;
            for (const auto& p : l->_aniLines) n += size_t(p->GetComponent<LineRenderer>()->positionCount());
            if (n > most) {
                most = n;
                route = l;
                vertices = n;
            }
        }
        tw->Step(30);
    }
    ~Scene() {
        tw->world().DestroyAllRoots();
        tw.reset();
        pipeline.reset();
        gl.reset();
        WebClient::Default().CloseIdleConnections();
        HostBridge::Install(nullptr);
    }
    bool ok() const { return route != nullptr; }

    // Plays the route and steps through its first flight: from here every frame draws.
    void StartDrawing() {
        LineManager::Instance->PlayLine(route->id, "bench");
        for (int i = 0; i < 600 && !route->play; ++i) tw->Step();
    }

    // One frame, waited for to its last pixel.
    void Frame() {
        tw->Step();
        if (pipeline) pipeline->ReadScreen(img);
    }

    std::unique_ptr<GraphicsContext> gl;
    std::unique_ptr<TestWorld> tw;
    std::unique_ptr<RenderPipeline> pipeline;
    Image img;
    EarthLine* route = nullptr;
    size_t vertices = 0;
};

Scene& TheScene() {
    static Scene s;
    return s;
}

void FrameWithoutRoute(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.ok()) return state.SkipWithError("the globe scene did not load its routes");
    LineManager::Instance->StopLine();
    LineManager::Instance->HideAllLine();
    s.tw->Step(120);  // the end step's fades and zoom have settled
    for (auto _ : state) s.Frame();
    state.counters["gl"] = s.pipeline ? 1 : 0;
}
BENCHMARK(FrameWithoutRoute)->Unit(benchmark::kMicrosecond);

void FrameDrawingRoute(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.ok()) return state.SkipWithError("the globe scene did not load its routes");
    s.StartDrawing();
    for (auto _ : state) {
        if (!s.route->play) {
            state.PauseTiming();
            s.StartDrawing();
            state.ResumeTiming();
        }
        s.Frame();
    }
    state.counters["vertices"] = double(s.vertices);
    state.counters["polylines"] = double(s.route->_aniLines.size());
    LineManager::Instance->StopLine();
}
BENCHMARK(FrameDrawingRoute)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
