// The main UI on the globe scene with the packaged content (offscreen 1280 x 720 when GL is there,
// else the null renderer):
//   CountryLargeList       building the full-screen country list (every group's title and rows
//                          of six), cleared between builds outside the timing
//   LargestItemList        building the full-screen item list of the category with the most items
//   LyricTick40            one 0.1 s lyric tick on a 40-line lyric: the body rebuilt with the lit
//                          line and measured, the scroll position set (UpdateLyric); each tick
//                          lights another line, so nothing is reused from the tick before
//   SidePanelFrame         one frame with the side list open (a category list) and read back;
//                          reports closed_ms, the same frame with the list out of sight, and
//                          open_over_closed, what the open panel costs as a ratio
// Run: bench_ui_main [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppComponents.h"
#include "app/audio/AudioManager.h"
#include "app/audio/Lyric.h"
#include "app/globe/CamOp.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "app/startup/HostBridge.h"
#include "app/ui/UIMain.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/net/WebClient.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Texture.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRenderer.h"

using namespace engine;

namespace {

// The globe scene, loaded and still, with or without an offscreen GL context.
class Scene {
public:
    explicit Scene(bool wantGl) {
        Screen::width = 1280;
        Screen::height = 720;
        if (wantGl) {
            GraphicsOptions o;
            o.width = 1280;
            o.height = 720;
            o.headless = true;
            gl = GraphicsContext::Create(o);
            if (gl && gl->hasGL()) gl->MakeCurrent();
        }
        RegisterAppComponents();
        tw = std::make_unique<TestWorld>();
        // The packaged documents and audio storage, as the player has them with no settings file.
        ViewSettings::Current().contentBase = "";
        ViewSettings::Current().audioBase =
            "file://" + std::filesystem::absolute(Paths::Packaged("audioAndlrc")).lexically_normal().string();
        HostBridge::Install(std::make_shared<RecordingHostBridge>());
        if (gl && gl->hasGL()) {
            pipeline = RenderPipeline::Create(*gl);
            RenderPipeline::Install(tw->world());
            UIRenderer::Install();
        }
        InstallWebPump(tw->world());
        if (!tw->LoadScene("Earth1.1")) return;
        mm = MainManager::Instance;
        for (int i = 0; i < 5000 && mm && !mm->loadDone && !mm->loadFailed; ++i) tw->Step();
        if (!mm || !mm->loadDone) return;
        ui = UIMain::Instance;
        CamOp::Intance->IsModleContinuousRotate = false;
        tw->Step(5);
    }
    ~Scene() {
        tw->world().DestroyAllRoots();
        tw.reset();
        pipeline.reset();
        WebClient::Default().CloseIdleConnections();
        HostBridge::Install(nullptr);
    }
    bool ok() const { return ui != nullptr; }
    bool hasGl() const { return pipeline != nullptr; }
    // One frame, waited for on the GPU when there is one.
    void Frame() {
        tw->Step();
        if (pipeline) pipeline->ReadScreen(img);
    }

    std::unique_ptr<GraphicsContext> gl;
    std::unique_ptr<TestWorld> tw;
    std::unique_ptr<RenderPipeline> pipeline;
    MainManager* mm = nullptr;
    UIMain* ui = nullptr;
    Image img;
};

void DestroyChildren(SceneObject* parent) {
    std::vector<SceneObject*> gone;
    for (const auto& c : parent->children()) gone.push_back(c.get());
    for (SceneObject* c : gone) engine::Destroy(c);
}

void CountryLargeList(benchmark::State& state) {
    Scene s(false);
    if (!s.ok()) return state.SkipWithError("the globe scene did not load");
    SceneObject* content = s.ui->gameObject()->FindChild("panelCountry/bg/Scroll View/Viewport/Content");
    if (!content) return state.SkipWithError("no large country list");
    size_t rows = 0;
    for (auto _ : state) {
        s.ui->LoadCountryLargeList();
        state.PauseTiming();
        rows = content->children().size();
        DestroyChildren(content);
        s.tw->Step();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(CountryLargeList)->Unit(benchmark::kMillisecond);

void LargestItemList(benchmark::State& state) {
    Scene s(false);
    if (!s.ok()) return state.SkipWithError("the globe scene did not load");
    const Entities::Content* largest = nullptr;
    size_t most = 0;
    for (const Entities::Root* root : {&s.mm->knRoot, &s.mm->scRoot})
        for (const Entities::Content& c : *root->content)
            if (c.allData && c.allData->size() > most) most = c.allData->size(), largest = &c;
    if (!largest) return state.SkipWithError("no item category");
    for (auto _ : state) {
        s.ui->LoadCommonLargeList(*largest);
        state.PauseTiming();
        s.ui->ClearCommonLargeList();
        s.tw->Step();
        state.ResumeTiming();
    }
    state.counters["items"] = double(most);
}
BENCHMARK(LargestItemList)->Unit(benchmark::kMillisecond);

// 40 lines shaped like the narrations' (two short Chinese sentences a line), one every `step`
// milliseconds from `start`.
std::string MakeLyric(int64_t start, int64_t step) {
    std::string text = "[ti:孟加拉虎]\n[ar:讲解]\n";
    for (int i = 0; i < 40; ++i) {
        const int64_t ms = start + i * step;
        char tag[32];
        std::snprintf(tag, sizeof tag, "[%02d:%02d.%02d]", int(ms / 60000), int(ms / 1000 % 60), int(ms % 1000 / 10));
        text += tag;
        text += "第" + std::to_string(i + 1) + "句：孟加拉虎身上有漂亮的黑色条纹，它们喜欢独自在森林里生活。\n";
    }
    return text;
}

void LyricTick40(benchmark::State& state) {
    Scene s(false);
    if (!s.ok()) return state.SkipWithError("the globe scene did not load");
    UIMain* ui = s.ui;
    AudioManager* am = AudioManager::Instance;
    // An item's detail as its list opens it, its narration played from the packaged storage.
    const Entities::AllData& item = (*(*s.mm->knRoot.content)[1].allData)[0];
    ui->SetCurIndex(0, 1);
    ui->LoadDetail(item, 0.1f, true);
    ui->isDetailOn(true);
    ui->ShowPanel(2);
    ui->ShowPanelList(true, nullptr, 0);
    // Decoding and the transfers run beside the frames: give them a moment between frames.
    for (int i = 0; i < 3000 && !(am->IsItemValid() && am->asItem->source().clip->IsStreamComplete() &&
                                  !ui->lyric->GetItems().empty());
         ++i) {
        s.tw->Step();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    if (!am->IsItemValid() || ui->lyric->GetItems().empty()) {
        std::fprintf(stderr, "%s\n", s.tw->log().Joined().c_str());
        return state.SkipWithError("the narration did not load");
    }
    am->asItem->source().Pause();
    // Two lyrics of the narration's length, half a line apart: at one position each lights
    // another line, so swapping them makes every tick rebuild and measure the whole body.
    const int64_t step = int64_t(am->GetItemLength() * 1000 / 41);
    auto a = std::make_unique<Lyric>(), b = std::make_unique<Lyric>();
    a->ParseText(MakeLyric(0, step));
    b->ParseText(MakeLyric(step / 2, step));
    am->SetItemPos(float(step * 20 + step / 4) / 1000.0f);
    ui->UpdateLyricPos(true);
    ui->lyric = std::move(a);
    std::unique_ptr<Lyric> other = std::move(b);
    for (auto _ : state) {
        std::swap(ui->lyric, other);
        ui->UpdateLyric();
        benchmark::DoNotOptimize(ui->_detailText->text().data());
    }
    state.counters["lines"] = double(ui->lyric->GetItems().size());
    state.counters["body_kB"] = double(ui->_detailText->text().size()) / 1024.0;
}
BENCHMARK(LyricTick40)->Unit(benchmark::kMicrosecond);

void SidePanelFrame(benchmark::State& state) {
    Scene s(true);
    if (!s.ok()) return state.SkipWithError("the globe scene did not load");
    state.SetLabel(s.hasGl() ? "offscreen GL" : "null renderer");
    // The view as it starts: the side list out of sight.
    for (int i = 0; i < 30; ++i) s.Frame();
    using Clock = std::chrono::steady_clock;
    const int kClosed = 300;
    auto t0 = Clock::now();
    for (int i = 0; i < kClosed; ++i) s.Frame();
    const double closedMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kClosed;
    // The knowledge topic's animals, its list slid in.
    s.ui->ChangeTopic(0);
    s.ui->MenuKnClick(1);
    for (int i = 0; i < 40; ++i) s.Frame();
    if (!s.ui->IsPanelExpand()) return state.SkipWithError("the side list did not open");
    auto t1 = Clock::now();
    for (auto _ : state) s.Frame();
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - t1).count() / n;
    state.counters["closed_ms"] = closedMs;
    state.counters["open_ms"] = openMs;
    state.counters["open_over_closed"] = openMs / closedMs;
}
BENCHMARK(SidePanelFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
