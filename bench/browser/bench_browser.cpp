// The category browser on its scene with the packaged files and bundles (offscreen 1280 x 720
// when GL is there, else the null renderer):
//   OpenLargestList    the tab of the list with the most places opened: its cells made or reused,
//                      filled and drawn in one frame (read back); another tab is opened between
//                      iterations, outside the timing
//   ScrollLargestList  one frame of that list scrolling by a drag's worth: cells leaving the view
//                      reused for the ones coming in, and drawn
//   FrameWithoutPanel  the globe turning by itself with the panel folded away, so that every
//                      frame is drawn anew as in the two above: what they are read against on a
//                      machine whose GL is shared
// Run: bench_browser [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <memory>

#include "app/AppComponents.h"
#include "app/browser/Load.h"
#include "app/browser/UIContro.h"
#include "app/globe/CamOp.h"
#include "app/startup/HostBridge.h"
#include "engine/core/SceneObject.h"
#include "engine/net/WebClient.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Texture.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UIRenderer.h"

using namespace engine;

namespace {

class Scene {
public:
    Scene() {
        Screen::width = 1280;
        Screen::height = 720;
        GraphicsOptions o;
        o.width = 1280;
        o.height = 720;
        o.headless = true;
        gl = GraphicsContext::Create(o);
        if (gl && gl->hasGL()) gl->MakeCurrent();
        RegisterAppComponents();
        tw = std::make_unique<TestWorld>();
        HostBridge::Install(std::make_shared<RecordingHostBridge>());
        if (gl && gl->hasGL()) {
            pipeline = RenderPipeline::Create(*gl);
            RenderPipeline::Install(tw->world());
            UIRenderer::Install();
        }
        InstallWebPump(tw->world());
        if (!tw->LoadScene("EarthBrowser")) return;
        Load* load = SceneObject::Find("Load")->GetComponent<Load>();
        for (int i = 0; i < 5000 && !load->done; ++i) tw->Step();
        if (!load->done) return;
        ui = UIContro::Instance;
        CamOp::Intance->IsModleContinuousRotate = false;
        ui->ExplainPanel->SetActive(true);
        // The list with the most places.
        for (const BrowserList& l : UIContro::kLists)
            if (l.id != 1 && ui->RootModelOf(l.id).content.EarthExplainList.size() >
                                 ui->RootModelOf(largest).content.EarthExplainList.size())
                largest = l.id;
        tw->Step(5);
    }
    ~Scene() {
        tw->world().DestroyAllRoots();
        tw.reset();
        pipeline.reset();
        HostBridge::Install(nullptr);
    }
    bool ok() const { return ui != nullptr; }
    void Frame() {
        tw->Step();
        if (pipeline) pipeline->ReadScreen(img);
    }
    void Open(int listId) {
        for (const BrowserList& l : UIContro::kLists)
            if (l.id == listId) ui->ShowOnly(listId);
        if (RecyclingList* view = ui->ListViewOf(listId)) view->RefillCells(0);
        ui->SelectTitle(0);
    }

    std::unique_ptr<GraphicsContext> gl;
    std::unique_ptr<TestWorld> tw;
    std::unique_ptr<RenderPipeline> pipeline;
    UIContro* ui = nullptr;
    int largest = 0;
    Image img;
};

void OpenLargestList(benchmark::State& state) {
    Scene s;
    if (!s.ok()) return state.SkipWithError("the browser scene did not start");
    state.SetLabel(s.pipeline ? "offscreen GL" : "null renderer");
    for (auto _ : state) {
        switch (s.largest) {
            case 4:
                s.ui->OnAnimalBtn();
                break;
            default:
                s.Open(s.largest);
        }
        s.Frame();
        state.PauseTiming();
        s.ui->OnJingXuanBtn();
        s.Frame();
        state.ResumeTiming();
    }
    state.counters["places"] = double(s.ui->RootModelOf(s.largest).content.EarthExplainList.size());
    state.counters["cells"] = double(s.ui->ListViewOf(s.largest)->cellObjectCount());
}
BENCHMARK(OpenLargestList)->Unit(benchmark::kMillisecond);

void ScrollLargestList(benchmark::State& state) {
    Scene s;
    if (!s.ok()) return state.SkipWithError("the browser scene did not start");
    state.SetLabel(s.pipeline ? "offscreen GL" : "null renderer");
    s.Open(s.largest);
    s.Frame();
    RecyclingList* view = s.ui->ListViewOf(s.largest);
    float position = 1;
    float step = -0.01f;
    for (auto _ : state) {
        position += step;
        if (position <= 0 || position >= 1) step = -step;
        view->SetVerticalNormalizedPosition(position);
        s.Frame();
    }
    state.counters["cells"] = double(view->cellObjectCount());
}
BENCHMARK(ScrollLargestList)->Unit(benchmark::kMillisecond);

void FrameWithoutPanel(benchmark::State& state) {
    Scene s;
    if (!s.ok()) return state.SkipWithError("the browser scene did not start");
    state.SetLabel(s.pipeline ? "offscreen GL" : "null renderer");
    s.ui->ExplainPanel->SetActive(false);
    CamOp::Intance->IsModleContinuousRotate = true;
    s.Frame();
    for (auto _ : state) s.Frame();
}
BENCHMARK(FrameWithoutPanel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
