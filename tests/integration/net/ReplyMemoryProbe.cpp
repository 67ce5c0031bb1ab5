// reply_memory_probe URL: fetches URL as a document through the content client, in a process of
// its own, and prints how that ended and the process's peak resident memory. ReplyLimitsTest
// runs it so that nothing else its own process did counts towards the peak.
//   error: <the text onError was given>
//   log: <each error line of the client>
//   peak_mb: <VmHWM in MB>
#include <cstdio>
#include <fstream>
#include <string>

#include "NetTestUtil.h"
#include "app/content/EarthWebRequest.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/net/WebClient.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {

double PeakResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

Routine Fetch(std::string url, std::string* error, bool* done) {
    co_await EarthWebRequest::Instance->SendGetRequest(
        url, [](const std::string&) { return std::string(); }, [error](const std::string& e) { *error = e; });
    *done = true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: reply_memory_probe URL\n");
        return 2;
    }
    Engine engine;
    bool done = false;
    {
        TestWorld tw;
        InstallWebPump(tw.world());
        WebClient::Default().SetTimeouts({2.0, 5.0});
        tw.world().CreateObject("EarthWebRequest")->AddComponent<EarthWebRequest>();
        auto* driver = tw.world().CreateObject("driver")->AddComponent<net_test::Driver>();
        std::string error;
        driver->StartRoutine(Fetch(argv[1], &error, &done));
        net_test::RunFor(
            tw, [&] { return done; }, 60.0);
        std::printf("error: %s\n", error.c_str());
        for (const LogRecord& r : tw.log().Records())
            if (r.level == LogLevel::Error) std::printf("log: %s\n", r.text.c_str());
    }
    std::printf("peak_mb: %.1f\n", PeakResidentMb());
    return done ? 0 : 1;
}
