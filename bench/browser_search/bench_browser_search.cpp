// The category panel's search on the browser's scene with the packaged files and bundles (null
// renderer: what is timed is the request and the layout, not the drawing):
//   SearchRoundTrip   a word sent to the content service on 127.0.0.1 (the packaged category
//                     files) until its countries and places are laid out
//   LayoutLargeAnswer an answer of 100 results (34 countries, 66 places) laid out in place of
//                     the one before, with the old results' end of frame
// Run: bench_browser_search [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <memory>
#include <thread>

#include "app/AppComponents.h"
#include "app/browser/ClickShowOrHide.h"
#include "app/browser/Load.h"
#include "app/browser/SearchBtn.h"
#include "app/browser/UIContro.h"
#include "app/main/ViewSettings.h"
#include "app/startup/HostBridge.h"
#include "engine/core/SceneObject.h"
#include "engine/net/Network.h"
#include "engine/net/WebClient.h"
#include "engine/platform/Paths.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/InputField.h"
#include "server/ContentService.h"

using namespace engine;

namespace {

// Runs the browser scene and the content service it talks to in one process. The constructor may
// return early, which leaves `search` null; ok() reports that, and the destructor still cleans up,
// so callers must check ok() before anything else.
class Scene {
public:
    Scene() {
        RegisterAppComponents();
        tw = std::make_unique<TestWorld>();
        HostBridge::Install(std::make_shared<RecordingHostBridge>());
        InstallWebPump(tw->world());
        // Makes the outcome independent of the machine's own network. It outlasts this object
        // unless the destructor clears it.
        Network::OverrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        globe_server::ServiceOptions options;
        options.streamingDir = Paths::PackagedDataDir() / "streaming";
        options.logRequests = false;
        service = std::make_unique<globe_server::ContentService>(options);
        service->Mount(server);
        // Binding before the thread starts gives the port number at once, and a free port keeps
        // parallel runs from colliding.
        int port = server.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until stop(), hence a thread of its own; the wait below keeps
        // the scene from asking before the server accepts.
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ViewSettings::Current().categoryBase = "http://127.0.0.1:" + std::to_string(port);
        if (!tw->LoadScene("EarthBrowser")) return;
        Load* load = SceneObject::Find("Load")->GetComponent<Load>();
        // Bounded, so that a load that never finishes ends as a skipped benchmark and not as a
        // hang.
        for (int i = 0; i < 5000 && !load->done; ++i) tw->Step();
        if (!load->done) return;
        search = SearchBtn::Instance;
        tw->Step(5);
    }
    // The order matters. The world goes first, while the server still runs. Idle client
    // connections are closed before stop(), since a server worker may otherwise sit on a
    // kept-alive connection and hold up the join. The thread must be joined before its member is
    // destroyed, or the program terminates. The override and the bridge are global and are reset
    // for the next Scene.
    ~Scene() {
        tw->world().DestroyAllRoots();
        tw.reset();
        WebClient::Default().CloseIdleConnections();
        server.stop();
        if (thread.joinable()) thread.join();
        Network::ClearOverride();
        HostBridge::Install(nullptr);
    }
    bool ok() const { return search != nullptr; }

    std::unique_ptr<TestWorld> tw;
    httplib::Server server;
    std::thread thread;
    std::unique_ptr<globe_server::ContentService> service;
    SearchBtn* search = nullptr;
};

void SearchRoundTrip(benchmark::State& state) {
    Scene s;
    if (!s.ok()) return state.SkipWithError("the browser scene did not start");
    s.search->inputField->SetTextWithoutNotify("尼亚");
    for (auto _ : state) {
        s.search->SearchBtn_Post();
        // The wait rests on the post leaving `attractions` empty: were the last pass's places
        // still listed, the loop would end at once and time the post alone. A word that finds only
        // countries would run through all 2000 steps and count as no answer.
        for (int i = 0; i < 2000 && s.search->attractions.empty(); ++i) s.tw->Step();
        if (s.search->attractions.empty()) return state.SkipWithError("no answer");
    }
    state.counters["countries"] = double(s.search->countries.size());
    state.counters["places"] = double(s.search->attractions.size());
}
BENCHMARK(SearchRoundTrip)->Unit(benchmark::kMillisecond);

void LayoutLargeAnswer(benchmark::State& state) {
    Scene s;
    if (!s.ok()) return state.SkipWithError("the browser scene did not start");
    // Built by hand in the form of an answer: entry 0 holds the countries, entry 1, of type 1, the
    // places.
    SearchRoot root;
    root.hasTypeList = true;
    root.TypeList.resize(2);
    root.TypeList[1].type = 1;
    for (const auto& [key, country] : ClickShowOrHide::Instance->countryData) {
        if (root.TypeList[0].EarthExplainList.size() == 34) break;
        root.TypeList[0].EarthExplainList.push_back(country);
    }
    const auto& places = UIContro::Instance->RootModelOf(4).content.EarthExplainList;
    // Wraps around when the list is shorter than 66: with 40 places, i = 40 takes place 0 again.
    // The list must not be empty, as the modulo would divide by zero.
    for (int i = 0; i < 66; ++i) root.TypeList[1].EarthExplainList.push_back(places[size_t(i) % places.size()]);
    s.search->SearchScrollView->SetActive(true);
    for (auto _ : state) {
        // The step belongs in the timing: it ends the frame, which is when the results just
        // replaced are dealt with. Only the first pass has none to replace.
        s.search->Layout(root);
        s.tw->Step();
    }
    state.counters["rows"] = double(s.search->countryNum + s.search->itemNum);
}
BENCHMARK(LayoutLargeAnswer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
