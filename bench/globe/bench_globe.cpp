// The globe scene end to end, on packaged content, offscreen at 1280 x 720:
//   StartToFirstMarkerFrame  the desktop player from exec to the end of the loading pipeline
//                            (every country, knowledge and scenic marker exists; the frame
//                            that follows draws them), read from the player's own log line
//   SpinningFrame/glow:1     one frame of the loaded scene while the globe turns by itself
//   SpinningFrame/glow:0     the same with the outline glow feature switched off: the difference
//                            is what the globe's glow costs
// The frame cases also report the last frame's draw calls, batches and triangles, and the
// thread CPU (ms) of the frame's step (update plus GL submission) and of the read-back.
// Both report the peak resident memory (getrusage) as a counter: of the player process for the
// first, of this process for the second. Run: bench_globe [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "app/AppComponents.h"
#include "app/globe/CamOp.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "app/startup/HostBridge.h"
#include "engine/assets/Assets.h"
#include "engine/net/WebClient.h"
#include "engine/render/Camera.h"
#include "engine/render/Effects.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {

// Runs the player until it logs the end of the loading pipeline; seconds since exec, and the
// child's peak resident memory in MB once it has been stopped.
bool PlayerToLoaded(double& seconds, double& peakMb) {
    int out[2];
    if (pipe(out) != 0) return false;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        execl(GLOBE_PLAYER, GLOBE_PLAYER, "--headless", "--fast", "--scene", "Earth1.1", "--frames", "2000",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[4096];
    bool loaded = false;
    while (f && std::fgets(line, sizeof line, f)) {
        if (std::string(line).find("加载完成") != std::string::npos) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            loaded = true;
            break;
        }
    }
    kill(pid, SIGTERM);
    if (f) fclose(f);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    peakMb = double(ru.ru_maxrss) / 1024.0;
    return loaded;
}

void StartToFirstMarkerFrame(benchmark::State& state) {
    double peak = 0;
    for (auto _ : state) {
        double s = 0;
        if (!PlayerToLoaded(s, peak)) {
            state.SkipWithError("the player did not finish loading");
            return;
        }
        state.SetIterationTime(s);
    }
    state.counters["peak_rss_MB"] = peak;
}
BENCHMARK(StartToFirstMarkerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void SpinningFrame(benchmark::State& state) {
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
    if (!mm || !mm->loadDone) {
        state.SkipWithError("the pipeline did not finish");
        return;
    }
    if (state.range(0) == 0)
        if (RenderFeature* glow = pipeline->FindFeature("OutlineGlow")) glow->SetActive(false);
    tw.Step(30);
    Image img;
    auto threadMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
    };
    double stepMs = 0, readMs = 0;
    for (auto _ : state) {
        const double t0 = threadMs();
        tw.Step();
        const double t1 = threadMs();
        // Wait for the GPU: read the frame back.
        pipeline->ReadScreen(img);
        stepMs += t1 - t0;
        readMs += threadMs() - t1;
    }
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_rss_MB"] = double(ru.ru_maxrss) / 1024.0;
    state.counters["spinning"] = CamOp::Intance && CamOp::Intance->IsModleContinuousRotate ? 1 : 0;
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["step_cpu_ms"] = stepMs / n;
    state.counters["read_cpu_ms"] = readMs / n;
    // What the last frame asked of the GPU: a rise here explains a slower frame.
    const RenderStats& rs = pipeline->stats();
    state.counters["cameras"] = rs.cameras;
    state.counters["drawn"] = rs.renderersDrawn;
    state.counters["draws"] = rs.drawCalls;
    state.counters["batches"] = rs.batches;
    state.counters["ktris"] = double(rs.triangles) / 1000.0;
    tw.world().DestroyAllRoots();
    HostBridge::Install(nullptr);
}
BENCHMARK(SpinningFrame)->ArgName("glow")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
