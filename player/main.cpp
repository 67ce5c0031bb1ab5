// The desktop player: stands in for the host app on Linux. It opens a window with a GL ES 3
// context (or draws offscreen with --headless), loads the first scene and runs the frame loop.
// With --script FILE the loop's frames run the file's commands instead (player/ScriptRunner),
// and the run ends with the script.
//
// Idle rule: a frame whose picture would not change is not drawn (the render pipeline
// compares what shows with the last drawn frame). When the last frame drew nothing, no input
// arrived and nothing needs the next frame (World::SecondsUntilNextFrame), the window loop
// sleeps in SDL_WaitEventTimeout until the next event or the next routine or timer that is
// due, at most World::kMaxIdleSleep, and runs its next frame as it wakes.
#include <SDL.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "app/AppComponents.h"
#include "app/globe/CamOp.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "app/startup/CrossPlatform.h"
#include "app/startup/HostBridge.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Gestures.h"
#include "engine/input/Input.h"
#include "engine/input/SdlInput.h"
#include "engine/net/WebClient.h"
#include "engine/physics/Collider.h"
#include "engine/platform/HostMessages.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneManager.h"
#include "engine/testing/ScriptDriver.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/UIRenderer.h"
#include "player/DesktopHost.h"
#include "player/ScriptRunner.h"

using namespace engine;

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

struct Options {
    bool headless = false;
    long frames = -1;   // run until asked to stop
    bool fast = false;  // do not pace frames to real time
    std::string scene = "Splash";
    std::string dataDir;
    std::string writableDir;
    std::string screenshot;
    std::string tour;    // folder of the tour's screenshots
    std::string script;  // commands to run instead of waiting for a person
    bool hostStdin = false;
    std::string hostPipe;
    int msaa = 4;  // samples per pixel of the screen; 0 draws without multisampling
};

void Usage() {
    std::puts(
        "usage: globe [--headless] [--frames N] [--fast] [--scene NAME] [--data DIR] [--data-dir DIR]\n"
        "             [--fullscreen] [--size WxH] [--screenshot FILE.png] [--tour DIR] [--script FILE]\n"
        "             [--host stdin | --host-pipe PATH] [--msaa N]\n"
        "  --headless         draw offscreen, without a window\n"
        "  --frames N         run N frames, then exit\n"
        "  --fast             do not pace frames to real time (headless runs)\n"
        "  --scene NAME       first scene (default Splash)\n"
        "  --data DIR         packaged data folder (default: next to the program)\n"
        "  --data-dir DIR     writable data folder (default: $XDG_DATA_HOME/globe-view)\n"
        "  --screenshot FILE  after the frames, draw the scene once more and save it as a PNG\n"
        "  --tour DIR         the globe scene's tour: download screen, spinning globe, a drag, two\n"
        "                     zooms and back, a country's card, a model from the 3D list and back;\n"
        "                     a PNG of each stage into DIR, then exit\n"
        "  --script FILE      run the commands in FILE, one a line, then exit (window or headless):\n"
        "                       tap PATH | tap X Y, tap-text TEXT, tap-world LAT LNG,\n"
        "                       drag X1 Y1 X2 Y2 SECONDS, wheel N [X Y], type TEXT, wait SECONDS,\n"
        "                       screenshot FILE.png, quit; blank lines and # comments are skipped.\n"
        "                     Points are pixels from the lower-left corner. Exit status 0 at the end\n"
        "                     or quit; 1 with an error line (file, line, command, target) when a\n"
        "                     command's target is not found or not visible, or it is unknown\n"
        "  --host stdin       a host program on standard input: one JSON message a line\n"
        "                     ({\"ID\":1004,\"Data\":{\"EarthRotate\":true}}), each handed to the view\n"
        "                     between frames; the view's words (SUCCESS, BACK_VISTAR) go back one a\n"
        "                     line on standard output, the log to standard error; BACK_VISTAR ends\n"
        "                     the run. Without a host the view logs that no host can be reached\n"
        "  --host-pipe PATH   the same, with the messages read from the named pipe PATH\n"
        "  --msaa N           samples per pixel for smooth edges: 0 (off), 2, 4 (default) or 8;\n"
        "                     a GL that offers fewer gives what it has\n"
        "Settings (flags override the settings file):\n"
        "  --config FILE      settings file (default: globe.json beside the data folder)\n"
        "  --fullscreen       full screen window (F11 toggles); \"fullScreen\" in the file\n"
        "  --size WxH         window or offscreen size in pixels; \"window\" in the file\n"
        "                     (default 1280x720)\n"
        "  --content-base URL content service base address\n"
        "  --category-base URL category service base address\n"
        "  --audio-base URL   audio storage address (http:// or file://)\n"
        "  --catalog-base URL remote asset catalog address\n"
        "  --location LAT,LNG the position this desktop reports, in degrees (e.g. 39.9,116.4);\n"
        "                     \"location\" ({\"latitude\", \"longitude\"}) in the file. Without\n"
        "                     one the my-location button says no position was found\n"
        "  --time ISO8601     the moment the sky shows (day and night, the Moon's phase), e.g.\n"
        "                     2027-01-02T20:00:00+08:00; \"time\" in the file. Without one the\n"
        "                     clock's\n"
        "The file also sets \"connectTimeout\" and \"stallTimeout\" (seconds).\n"
        "With no content service set or reachable, the view runs from its packaged content.");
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
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return false;
        } else if (a == "--tour") {
            if (!value(o.tour)) return false;
        } else if (a == "--script") {
            if (!value(o.script)) return false;
        } else if (a == "--host") {
            if (!value(v)) return false;
            if (v != "stdin") {
                std::fprintf(stderr, "globe: --host takes only stdin (or use --host-pipe PATH)\n");
                return false;
            }
            o.hostStdin = true;
        } else if (a == "--host-pipe") {
            if (!value(o.hostPipe)) return false;
        } else if (a == "--msaa") {
            if (!value(v)) return false;
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (!end || *end || n < 0 || n > 16) {
                std::fprintf(stderr, "globe: --msaa takes a whole number from 0 to 16\n");
                return false;
            }
            o.msaa = int(n);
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
    if (!o.script.empty() && (!o.tour.empty() || o.frames >= 0)) {
        std::fprintf(stderr, "globe: --script runs to the script's end; it takes neither --frames nor --tour\n");
        return false;
    }
    if (o.hostStdin && !o.hostPipe.empty()) {
        std::fprintf(stderr, "globe: one host at a time: --host stdin or --host-pipe\n");
        return false;
    }
    if (!o.hostPipe.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_fifo(o.hostPipe, ec)) {
            std::fprintf(stderr, "globe: --host-pipe %s is not a named pipe\n", o.hostPipe.c_str());
            return false;
        }
    }
    return true;
}

// The window the settings ask for: their size and full-screen choice, flags already over the file.
GraphicsOptions WindowOptions(const ViewSettings& settings, bool headless) {
    GraphicsOptions go;
    go.width = settings.windowWidth;
    go.height = settings.windowHeight;
    go.fullscreen = settings.fullScreen;
    go.headless = headless;
    Log::Info("window: " + std::to_string(go.width) + "x" + std::to_string(go.height) +
              ", full screen: " + (go.fullscreen ? "yes" : "no") + (headless ? ", offscreen" : ""));
    return go;
}

void UpdateScreenSize(GraphicsContext& gfx) {
    int w = Screen::width, h = Screen::height;
    gfx.DrawableSize(w, h);
    Screen::width = std::max(1, w);
    Screen::height = std::max(1, h);
    if (auto* win = static_cast<SDL_Window*>(gfx.sdlWindow())) {
        int pw = 0, ph = 0;
        SDL_GetWindowSize(win, &pw, &ph);
        SdlInput::SetWindowSize(pw, ph, Screen::width, Screen::height);
        float ddpi = 0;
        if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(win), &ddpi, nullptr, nullptr) == 0 && ddpi > 0) {
            Screen::dpi = ddpi;
            Gestures::screenDpi = ddpi;
        }
    }
}

// On the host reader's thread: an event ends the window loop's idle wait, so that a host
// message is delivered on the next frame rather than after the idle time.
void WakeForHost() {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
}

// Returns true when the event was input (or otherwise needs a frame).
bool HandleEvent(const SDL_Event& e, GraphicsContext& gfx, RenderPipeline& pipeline, bool& fullscreen) {
    switch (e.type) {
        case SDL_QUIT:
            Application::Quit();
            return true;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
                UpdateScreenSize(gfx);
                pipeline.Invalidate();
                return true;
            }
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN) {
                pipeline.Invalidate();
                return true;
            }
            return false;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
                fullscreen = !fullscreen;
                gfx.SetFullscreen(fullscreen);
            }
            break;
        default:
            break;
    }
    return SdlInput::HandleEvent(e);
}

int SaveScreenshot(const std::string& path) {
    if (ActionResult r = ScriptDriver::Screenshot(path); !r) {
        Log::Error("screenshot not taken: " + r.error);
        return 1;
    }
    return 0;
}
// The tour of the globe scene: what a child sees in the first seconds, one picture per stage.
// Stages are counted in frames from the first frame; the camera is moved as a pinch would.
struct TourStage {
    long frame;
    const char* shot;  // file name, or null
    float pathPos;     // < 0: leave the zoom alone
    float dragPixels;  // one-finger drag to the right over 20 frames, 0: none
};
constexpr TourStage kTour[] = {
    {9, "01_download.png", -1, 0},    {150, "02_globe.png", -1, 0},    {151, nullptr, -1, 400},
    {200, "03_dragged.png", -1, 0},   {201, nullptr, 4.5f, 0},         {280, "04_zoom_4.5.png", -1, 0},
    {281, nullptr, 9.2f, 0},          {380, "05_zoom_9.2.png", -1, 0}, {381, nullptr, 0.0f, 0},
    {480, "06_far_again.png", -1, 0},
};
constexpr long kTourEnd = 481;

bool RunTourStage(long frame, const std::string& dir) {
    for (const TourStage& s : kTour) {
        if (s.frame != frame) continue;
        if (s.shot) {
            std::string path = dir + "/" + s.shot;
            if (SaveScreenshot(path) != 0) return false;
        }
        if (s.pathPos >= 0 && CamOp::Intance) CamOp::Intance->ChangePathPos(s.pathPos, 1.0f);
        if (s.dragPixels != 0 && CamOp::Intance) {
            // Turned as far as a drag of that many pixels turns it; the self-spin stops as it does at a touch.
            CamOp::Intance->IsModleContinuousRotate = false;
            if (auto* earth = MainManager::Instance ? MainManager::Instance->earth.get() : nullptr)
                earth->transform().Rotate({0, -s.dragPixels * CamOp::Intance->rSpeed, 0});
        }
    }
    return true;
}

// After the first seconds, what a child does next, driven through the real input feed: a tap
// on a country that faces the camera opens its card; a landmark from the 3D list opens in the
// model view; back returns to the globe. A PNG of each into `dir`; 1 with an error line when a
// step's target cannot be reached.
int RunTourTaps(ScriptDriver& driver, const std::string& dir) {
    auto step = [](const char* what, const ActionResult& r) {
        if (!r) Log::Error(std::string("tour: ") + what + ": " + r.error);
        return bool(r);
    };
    // China, the United States, Australia, Brazil, Nigeria, Russia: one of them faces the
    // camera however far the globe has turned, and is not under a bubble of crowded markers.
    constexpr float kPlaces[][2] = {{35, 105}, {39, -98}, {-25, 134}, {-10, -55}, {9, 8}, {60, 90}};
    ActionResult tapped = ActionResult::Fail("no country faces the camera");
    std::string why;
    for (const auto& place : kPlaces)
        if (std::optional<Vector3> country = GlobeWorldPoint(place[0], place[1], why))
            if ((tapped = driver.TapWorld(*country))) break;
    const bool ok =
        step("tap a country", tapped) && step("wait", driver.WaitSeconds(1.5f)) &&
        step("screenshot", ScriptDriver::Screenshot(dir + "/07_country_card.png")) &&
        // The card's see-through backdrop takes the next press and closes it.
        step("close the card", driver.Tap(Vector2(Screen::width * 0.5f, Screen::height * 0.1f))) &&
        step("wait", driver.WaitSeconds(0.5f)) && step("topic chooser", driver.Tap("UIMain/btnMenuTopic")) &&
        step("routes topic", driver.Tap("UIMain/panelTopic/bg/btnLine")) && step("wait", driver.WaitSeconds(1.0f)) &&
        // The first route plays with the side list put away; its end button brings it back.
        step("end the route", driver.Tap("UIMain/btnEndAni")) && step("wait", driver.WaitSeconds(0.5f)) &&
        step("3D list", driver.Tap("UIMain/panelList/bg/panelLine/btn3D")) && step("wait", driver.WaitSeconds(1.0f)) &&
        step("a landmark", driver.TapText("帝国大厦")) && step("wait", driver.WaitSeconds(4.0f)) &&
        step("screenshot", ScriptDriver::Screenshot(dir + "/08_model_view.png")) &&
        step("back", driver.Tap("UI3D/btnBack")) && step("wait", driver.WaitSeconds(1.0f)) &&
        step("screenshot", ScriptDriver::Screenshot(dir + "/09_back_to_the_globe.png"));
    return ok ? 0 : 1;
}

// With GLOBE_SWAP_LOG=FILE every swap appends its steady-clock time (ns) to FILE: the
// side-by-side measurement in bench/user reads frame times from it.
void LogSwap() {
    static FILE* f = [] {
        const char* path = std::getenv("GLOBE_SWAP_LOG");
        return path ? std::fopen(path, "w") : nullptr;
    }();
    if (!f) return;
    std::fprintf(f, "%lld\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count()));
    std::fflush(f);
}

int Run(int argc, char** argv) {
    Options opt;
    // The view's settings flags (--config, --content-base, --size, ...) are taken out first.
    std::string settingsError;
    if (!ViewSettings::TakeArgs(argc, argv, settingsError)) {
        std::fprintf(stderr, "globe: %s\n", settingsError.c_str());
        return 2;
    }
    if (!Parse(argc, argv, opt)) return 2;
    const bool host = opt.hostStdin || !opt.hostPipe.empty();
    Log::AddConsoleSink(/*allToStandardError=*/host);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    if (!opt.dataDir.empty()) Paths::SetPackagedDataDir(opt.dataDir);
    if (!opt.writableDir.empty()) Paths::SetWritableDataDir(opt.writableDir);
    std::string data = Paths::PackagedDataDir().string();
    SceneLoader::SetFolders(data + "/scenes", data + "/templates");
    Shader::SetFolder(data + "/shaders");
    ViewSettings::LoadCurrent();
    Application::isHeadless = opt.headless;

    GraphicsOptions go = WindowOptions(ViewSettings::Current(), opt.headless);
    go.msaa = opt.msaa;
    auto gfx = GraphicsContext::Create(go);
    Screen::width = go.width;
    Screen::height = go.height;
    UpdateScreenSize(*gfx);
    auto pipeline = RenderPipeline::Create(*gfx);
    const bool events = gfx->sdlWindow() != nullptr;

    RegisterRenderComponents();
    RegisterAppComponents();
    UIRenderer::Install();
    UseRendererMeshesForColliders();
    int code = 0;
    {
        World world;
        SceneManager::Install(world);
        world.AddPhaseHook(FramePhase::Input, [] { Input::BeginFrame(); });
        Gestures::Install(world);
        RenderPipeline::Install(world);
        InstallWebPump(world);
        InstallHostMessages(world);
        if (host) {
            // Closing the view is the host's business; the player's host closes it at once.
            HostBridge::Install(std::make_shared<DesktopHostBridge>([] { Application::Quit(); }));
            if (events) HostMessages::SetWakeHandler(&WakeForHost);
            StartDesktopHostReader(opt.hostPipe);
        } else {
            // No host app to hear "BACK_VISTAR": the back button still ends the player.
            CrossPlatform::onBackWithoutHost = [] { Application::Quit(); };
        }
        // Sound through SDL; headless runs, and machines where no output opens, use the null device.
        auto audio = InstallAudio(world, /*nullDevice=*/Application::isHeadless);
        if (!SceneManager::LoadSceneImmediate(opt.scene)) return 1;

        const bool fixedStep = opt.headless;
        auto last = std::chrono::steady_clock::now();
        auto next = last;
        bool fullscreen = go.fullscreen;
        if (!opt.tour.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(opt.tour, ec);
            if (opt.frames < 0 || opt.frames > kTourEnd) opt.frames = kTourEnd;
        }
        // Time slept since the last frame: a headless run's fixed step takes it in, so its clock
        // keeps up with the real one across a sleep.
        double idled = 0;
        // What a still view costs, in the log at the end: frames run, drawn, and sleeps between them.
        long framesRun = 0, framesDrawn = 0, idleSleeps = 0;
        // One frame of the window loop. `mayIdle`: sleep while nothing is due, as a person's
        // player does (a script's player too, between its touches, so that a still view costs
        // what it costs a person); an unpaced run never sleeps.
        auto runFrame = [&](bool mayIdle) {
            bool input = false;
            if (events) {
                SDL_Event e;
                while (SDL_PollEvent(&e)) input |= HandleEvent(e, *gfx, *pipeline, fullscreen);
            }
            auto now = std::chrono::steady_clock::now();
            float dt = fixedStep ? 1.0f / 60.0f + float(idled) : std::chrono::duration<float>(now - last).count();
            idled = 0;
            last = now;
            world.Frame(dt);
            ++framesRun;
            if (pipeline->lastFrameDrawn()) {
                ++framesDrawn;
                pipeline->Present(*gfx);
                LogSwap();
            }

            // Sleep until the next input or the next work that is due (a routine, a timer, a
            // tween, a request, a held touch, the frame after a drawn one: World::IdleSleepSeconds).
            const double sleep = mayIdle && !opt.fast && !input ? world.IdleSleepSeconds(1.0 / 60.0) : 0.0;
            if (sleep > 0) {
                // Whole milliseconds, rounded up: a wake before the work is due costs a frame for nothing.
                const int ms = int(std::ceil(sleep * 1000.0));
                ++idleSleeps;
                const auto before = std::chrono::steady_clock::now();
                if (events)
                    SDL_WaitEventTimeout(nullptr, ms);  // a host message wakes it (WakeForHost)
                else
                    HostMessages::WaitForMessage(ms / 1000.0);
                next = std::chrono::steady_clock::now();
                if (fixedStep) idled = std::chrono::duration<double>(next - before).count();
            } else if (!opt.fast) {
                // The scene's target frame rate (60 when it sets none).
                int fps = Application::targetFrameRate > 0 ? Application::targetFrameRate : 60;
                next += std::chrono::microseconds(1000000 / fps);
                auto t = std::chrono::steady_clock::now();
                if (next < t) next = t;  // never try to catch up on frames already lost
                std::this_thread::sleep_until(next);
            }
        };
        if (!opt.script.empty()) {
            // The script's frames are the player's frames; closing the window or a quit from
            // the view ends them.
            ScriptDriver driver(world, [&] {
                if (g_stop || Application::quitRequested) return false;
                runFrame(true);
                return true;
            });
            code = RunScriptFile(opt.script, driver);
        } else {
            for (long frame = 0; (opt.frames < 0 || frame < opt.frames) && !g_stop && !Application::quitRequested;
                 ++frame) {
                if (!opt.tour.empty() && !RunTourStage(frame, opt.tour)) code = 1;
                runFrame(true);
            }
            if (!opt.tour.empty() && code == 0 && !g_stop && !Application::quitRequested) {
                ScriptDriver driver(world, [&] {
                    if (g_stop || Application::quitRequested) return false;
                    runFrame(true);
                    return true;
                });
                code = RunTourTaps(driver, opt.tour);
            }
        }
        if (!opt.screenshot.empty()) {
            const int shot = SaveScreenshot(opt.screenshot);
            if (code == 0) code = shot;
        }
        Log::Info("frames: " + std::to_string(framesRun) + " run, " + std::to_string(framesDrawn) + " drawn, " +
                  std::to_string(idleSleeps) + " idle sleeps");
        world.DestroyAllRoots();
    }
    pipeline.reset();
    gfx.reset();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // Large blocks (decoded pictures and their mipmap levels, freed once uploaded; the driver's
    // own texture copies) always come from and go back to the system. Left to itself, glibc
    // raises this threshold after the first large free, and the later pictures, decoded on the
    // workers, then stay resident in the workers' heaps after they are freed: the peak varied
    // by about 70 MB from run to run.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // One engine for the whole run, made before anything touches engine state and ended before
    // main returns, so its services end in their order rather than among the process's statics.
    // Run ends the render pipeline (which lets the engine's GPU caches go) and then the GL
    // context before the engine itself ends.
    int code = 0;
    {
        Engine engine;
        code = Run(argc, argv);
    }
    return code;
}
