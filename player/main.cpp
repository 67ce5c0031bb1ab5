// The desktop player: stands in for the host app on Linux. It loads the splash scene and runs
// the frame loop; with --headless it runs without a window.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/AppComponents.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/platform/Paths.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneManager.h"

using namespace engine;

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

struct Options {
    bool headless = false;
    long frames = -1;  // run until asked to stop
    bool fast = false;  // do not pace frames to real time
    std::string scene = "Splash";
    std::string dataDir;
    std::string writableDir;
};

void Usage() {
    std::puts(
        "usage: globe [--headless] [--frames N] [--fast] [--scene NAME] [--data DIR] [--data-dir DIR]\n"
        "  --headless     run without a window\n"
        "  --frames N     run N frames, then exit\n"
        "  --fast         do not pace frames to real time (headless runs)\n"
        "  --scene NAME   first scene (default Splash)\n"
        "  --data DIR     packaged data folder (default: next to the program)\n"
        "  --data-dir DIR writable data folder (default: $XDG_DATA_HOME/globe-view)");
}

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "globe: %s needs a value\n", a.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--fast") {
            o.fast = true;
        } else if (a == "--frames") {
            if (!value(v)) return false;
            char* end = nullptr;
            o.frames = std::strtol(v.c_str(), &end, 10);
            if (!end || *end || o.frames < 0) {
                std::fprintf(stderr, "globe: --frames takes a whole number\n");
                return false;
            }
        } else if (a == "--scene") {
            if (!value(o.scene)) return false;
        } else if (a == "--data") {
            if (!value(o.dataDir)) return false;
        } else if (a == "--data-dir") {
            if (!value(o.writableDir)) return false;
        } else if (a == "--help" || a == "-h") {
            Usage();
            std::exit(0);
        } else {
            std::fprintf(stderr, "globe: unknown option %s\n", a.c_str());
            Usage();
            return false;
        }
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!Parse(argc, argv, opt)) return 2;
    Log::AddConsoleSink();
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    if (!opt.dataDir.empty()) Paths::SetPackagedDataDir(opt.dataDir);
    if (!opt.writableDir.empty()) Paths::SetWritableDataDir(opt.writableDir);
    std::string data = Paths::PackagedDataDir().string();
    SceneLoader::SetFolders(data + "/scenes", data + "/templates");

    if (!opt.headless) {
        // The window arrives with the renderer; until a display can be opened the player runs headless.
        Log::Info("no renderer in this build: running headless");
        opt.headless = true;
    }
    Application::isHeadless = opt.headless;

    RegisterAppComponents();
    World world;
    SceneManager::Install(world);
    world.AddPhaseHook(FramePhase::Input, [] { Input::BeginFrame(); });
    if (!SceneManager::LoadSceneImmediate(opt.scene)) return 1;

    const float dt = 1.0f / 60.0f;
    auto next = std::chrono::steady_clock::now();
    for (long frame = 0; (opt.frames < 0 || frame < opt.frames) && !g_stop && !Application::quitRequested; ++frame) {
        world.Frame(dt);
        if (!opt.fast) {
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
    }
    return 0;
}
