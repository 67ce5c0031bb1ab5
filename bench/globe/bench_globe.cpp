// In-process micro-benchmarks of the globe scene, on packaged content, offscreen at 1280 x 720.
// They are not what a person meets: the view in a window from exec to the first screen that
// shows the globe with its markers, its paced frames, its CPU when still and while dragged and
// its peak memory are measured by bench/user/measure.sh, side by side with a raw GL ES floor and
// with a peer globe. These isolate parts of it:
//   SpinningFrame/glow:1     one frame of the loaded scene while the globe turns by itself, run
//                            unpaced in this process (no window, no UI swap)
//   SpinningFrame/glow:0     the same with the outline glow feature switched off: the difference
//                            is what the globe's glow costs
// The frame cases also report the last frame's draw calls, batches and triangles, and the
// thread CPU (ms) of the frame's step (update plus GL submission) and of the read-back.
//   StartAgainstSilentService  the headless player from exec to the end of its loading pipeline
//                            (its "加载完成" log line) with a content service that never answers,
//                            as a ratio to the same start on packaged content: the configuration
//                            deadline is what the child waits for
// Each reports the peak resident memory (getrusage) as a counter: of the player processes for
// the starts, of this process for the frames. Run: bench_globe [--benchmark_repetitions=N]
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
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
#include <vector>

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

// Runs the headless player until it logs the end of the loading pipeline; seconds since exec,
// and the child's peak resident memory in MB once it has been stopped. `extra` goes on its
// command line.
bool PlayerToLoaded(double& seconds, double& peakMb, std::vector<std::string> extra) {
    std::vector<std::string> args = {GLOBE_PLAYER, "--headless", "--scene", "Earth1.1", "--frames", "20000"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return false;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        execv(argv[0], argv.data());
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

// A port that takes connections into its backlog and never reads or answers them: the content
// service at its worst.
class SilentService {
public:
    SilentService() {
        _fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(_fd, 16);
        socklen_t len = sizeof a;
        getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &len);
        _port = ntohs(a.sin_port);
    }
    ~SilentService() { close(_fd); }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(_port); }

private:
    int _fd = -1;
    int _port = 0;
};

// Start to "加载完成" with a content service that never answers, against the start on packaged
// content, both paced to real time (no --fast) so that the configuration deadline is real seconds
// as it is in a window. The time is the silent start; the counters give both and their ratio.
void StartAgainstSilentService(benchmark::State& state) {
    SilentService silent;
    double packagedSum = 0, silentSum = 0, peak = 0;
    int runs = 0;
    for (auto _ : state) {
        double packaged = 0, slow = 0;
        if (!PlayerToLoaded(packaged, peak, {}) || !PlayerToLoaded(slow, peak, {"--content-base", silent.Base()})) {
            state.SkipWithError("the player did not finish loading");
            return;
        }
        packagedSum += packaged;
        silentSum += slow;
        ++runs;
        state.SetIterationTime(slow);
    }
    state.counters["packaged_ms"] = 1000.0 * packagedSum / runs;
    state.counters["silent_ms"] = 1000.0 * silentSum / runs;
    state.counters["ratio"] = silentSum / packagedSum;
}
BENCHMARK(StartAgainstSilentService)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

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
