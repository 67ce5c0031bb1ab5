#pragma once
// The real engine, headless and deterministic: fixed 1/60 s frames, injected keys and touches,
// a captured log, audio on the null device. Scene and template files come from the packaged data folder.
//
// Lifetime: a TestWorld makes an Engine of its own, first, and ends it last, so each one starts
// from a clean engine (clock at zero, no tweens, no cached scenes or assets, default settings)
// whatever ran before it, and leaves nothing behind. Set engine state (paths, screen size,
// folders) after making it: what was set before belongs to the engine outside.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/testing/ScriptDriver.h"

namespace engine {

class AudioEngine;

class TestWorld {
public:
    static constexpr float kFrame = 1.0f / 60.0f;

    // `dataDir` holds scenes/ and templates/; empty means the packaged data folder.
    explicit TestWorld(std::string dataDir = {});
    ~TestWorld();
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    World& world() { return *_world; }
    LogCapture& log() { return _log; }
    // Null-device audio stepped by the frame clock: positions follow the simulated frames.
    AudioEngine& audio() { return *_audio; }

    void Step(int frames = 1, float dt = kFrame);
    // Steps until `done` holds (checked after each frame); false when maxFrames ran out first.
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 600, float dt = kFrame);
    bool LoadScene(const std::string& name);

    // Held down during the next frame only (down in one frame, up in the next).
    void PressKey(KeyCode key);

    static std::string PackagedDataDir();

    // ---- interaction, the way a person uses the screen ----
    // Every call feeds the real input feed and runs real frames (see ScriptDriver); a target
    // that cannot be seen or reached fails with a reason naming it and nothing is fed. Check
    // results with EXPECT_TRUE(Succeeded(...)) from tests/support/Interaction.h.
    ActionResult Tap(Vector2 screenPoint) { return driver().Tap(screenPoint); }
    ActionResult Tap(std::string_view path) { return driver().Tap(path); }
    ActionResult TapText(std::string_view text) { return driver().TapText(text); }
    ActionResult TapWorld(Vector3 worldPosition) { return driver().TapWorld(worldPosition); }
    ActionResult Drag(Vector2 from, Vector2 to, int frames) { return driver().Drag(from, to, frames); }
    ActionResult Pinch(Vector2 centre, float startDistance, float endDistance, int frames) {
        return driver().Pinch(centre, startDistance, endDistance, frames);
    }
    ActionResult Scroll(Vector2 point, float notches) { return driver().Scroll(point, notches); }
    ActionResult Type(std::string_view text) { return driver().Type(text); }
    ActionResult WaitFrames(int frames) { return driver().WaitFrames(frames); }
    bool WaitUntil(const std::function<bool()>& condition, int maxFrames) {
        return driver().WaitUntil(condition, maxFrames);
    }
    CaptureResult Capture() { return driver().Capture(); }
    // The player's script language, run on this world's frames.
    ScriptDriver::ScriptOutcome RunScript(std::string_view text, const ScriptDriver::ScriptHooks& hooks = {}) {
        return driver().RunScript(text, hooks);
    }
    // Made on first use; its frames are this world's fixed frames.
    ScriptDriver& driver();

private:
    Engine _engine;  // first made, last ended
    LogCapture _log;
    std::unique_ptr<World> _world;
    std::shared_ptr<AudioEngine> _audio;
    std::unique_ptr<ScriptDriver> _driver;
};

}  // namespace engine
