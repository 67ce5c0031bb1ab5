// Fetch and decode of the five content documents from the local content service process:
// one document at a time over the web layer, all five in a row as the configuration does,
// and the same through the content client in frames.
#include <benchmark/benchmark.h>

#include "app/main/ViewSettings.h"
#include "engine/net/WebClient.h"
#include "engine/net/WebRequest.h"
#include "tests/integration/net/NetTestUtil.h"
#include "tests/integration/net/ServerProcess.h"

using namespace engine;
using namespace net_test;

namespace {

ServerProcess& Server() {
    static ServerProcess server({"--quiet"});
    return server;
}

std::string Fetch(const std::string& url) {
    auto r = WebRequest::Get(url);
    r->Send();
    r->WaitForCompletion(10.0);
    return r->result() == WebResult::Success ? r->text() : std::string();
}

void BM_FetchAndDecodeOne(benchmark::State& state) {
    const int doc = int(state.range(0));
    const std::string url = Server().base() + kDocuments[doc].path;
    size_t bytes = 0;
    for (auto _ : state) {
        std::string body = Fetch(url);
        if (body.empty() || !DecodeError(doc, body).empty()) {
            state.SkipWithError("fetch or decode failed");
            break;
        }
        bytes += body.size();
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.SetLabel(kDocuments[doc].file);
}
BENCHMARK(BM_FetchAndDecodeOne)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_FetchOnlyOne(benchmark::State& state) {
    const int doc = int(state.range(0));
    const std::string url = Server().base() + kDocuments[doc].path;
    size_t bytes = 0;
    for (auto _ : state) bytes += Fetch(url).size();
    state.SetBytesProcessed(int64_t(bytes));
    state.SetLabel(kDocuments[doc].file);
}
BENCHMARK(BM_FetchOnlyOne)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

// One after the other, as the configuration routine asks for them.
void BM_FetchAndDecodeAllFive(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        for (int doc = 0; doc < 5; ++doc) {
            std::string body = Fetch(Server().base() + kDocuments[doc].path);
            if (!DecodeError(doc, body).empty()) state.SkipWithError("decode failed");
            bytes += body.size();
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_FetchAndDecodeAllFive)->Unit(benchmark::kMillisecond);

// The content client in a world whose frames run back to back: the routine resumes in the
// frame after each request ends, so five documents take at least five frames.
void BM_ClientFetchAllFiveInFrames(benchmark::State& state) {
    TestWorld tw;
    InstallWebPump(tw.world());
    ViewSettings::Current().contentBase = Server().base();
    tw.world().CreateObject("EarthWebRequest")->AddComponent<EarthWebRequest>();
    auto* driver = tw.world().CreateObject("driver")->AddComponent<Driver>();
    int64_t frames = 0, runs = 0;
    for (auto _ : state) {
        Outcomes out{};
        bool done = false;
        driver->StartRoutine(FetchAll(&out, &done));
        while (!done) {
            tw.Step();
            ++frames;
        }
        for (const auto& o : out)
            if (!o.decoded) state.SkipWithError("a document failed");
        ++runs;
    }
    state.counters["frames"] = benchmark::Counter(double(frames) / double(std::max<int64_t>(runs, 1)));
}
BENCHMARK(BM_ClientFetchAllFiveInFrames)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!Server().running()) {
        std::fprintf(stderr, "bench_net: the content service did not start\n");
        return 1;
    }
    engine::Log::AddSink([](engine::LogLevel, std::string_view) {});
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
