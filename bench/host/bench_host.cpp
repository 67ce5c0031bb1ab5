// Latency of the host bridge, from the host's call (another thread) to the message's effect
// (the login token the view holds), counted in frames of a running world.
//
//   BM_HostQueued1000: the host queues 1,000 token messages between two frames; the time is that of
//                the frame that delivers them all, "frames" how many frames until the last
//                one's effect shows (1: the next frame).
//   BM_HostOneWhileRunning: the host sends one message while the world runs frames; "frames" is
//                the frames from the one running when the call began to the one that shows
//                the effect (1 or 2: the call lands before or after that frame's delivery).
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/AppComponents.h"
#include "app/content/EarthCore.h"
#include "app/startup/CrossPlatform.h"
#include "engine/core/Engine.h"
#include "engine/core/World.h"
#include "engine/platform/HostMessages.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {

std::string TokenMessage(int i) {
    return R"({"ID":1001,"Data":{"token":"bench-)" + std::to_string(i) + "\"}}";
}

bool Holds(int i) {
    return EarthCore::token && *EarthCore::token == "bench-" + std::to_string(i);
}

void BM_HostQueued1000(benchmark::State& state) {
    Engine engine;
    RegisterAppComponents();
    TestWorld tw;
    tw.world().CreateObject("CrossPlatform")->AddComponent<CrossPlatform>();
    tw.Step();
    int round = 0;
    double frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int base = round++ * 1000;
        std::thread host([base] {
            for (int i = 0; i < 1000; ++i) HostMessages::Send("CrossPlatform", "ReceiveMsg", TokenMessage(base + i));
        });
        host.join();
        state.ResumeTiming();
        int n = 0;
        while (!Holds(base + 999)) {
            tw.Step();
            ++n;
        }
        frames += n;
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.counters["messages"] = benchmark::Counter(1000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    EarthCore::token.reset();
}
BENCHMARK(BM_HostQueued1000)->Unit(benchmark::kMicrosecond);

void BM_HostOneWhileRunning(benchmark::State& state) {
    Engine engine;
    RegisterAppComponents();
    TestWorld tw;
    tw.world().CreateObject("CrossPlatform")->AddComponent<CrossPlatform>();
    tw.Step();
    std::atomic<long> frame = 0;
    int round = 0;
    double frames = 0;
    for (auto _ : state) {
        const int i = round++;
        std::atomic<long> sentAt = -1;
        std::thread host([&, text = TokenMessage(i)] {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            sentAt = frame.load();
            HostMessages::Send("CrossPlatform", "ReceiveMsg", text);
        });
        while (!Holds(i)) {
            tw.Step();
            ++frame;
        }
        host.join();
        frames += double(frame.load() - sentAt.load());
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    EarthCore::token.reset();
}
BENCHMARK(BM_HostOneWhileRunning)->Unit(benchmark::kMicrosecond);

}  // namespace
