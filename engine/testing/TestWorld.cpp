#include "engine/testing/TestWorld.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Gestures.h"
#include "engine/physics/Collider.h"
#include "engine/platform/HostMessages.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneManager.h"

#ifndef GLOBE_PACKAGED_DATA_DIR
#define GLOBE_PACKAGED_DATA_DIR "data"
#endif

namespace engine {

std::string TestWorld::PackagedDataDir() {
    return GLOBE_PACKAGED_DATA_DIR;
}

TestWorld::TestWorld(std::string dataDir) {
    if (dataDir.empty()) dataDir = PackagedDataDir();
    SceneLoader::SetFolders(dataDir + "/scenes", dataDir + "/templates");
    _world = std::make_unique<World>();
    SceneManager::Install(*_world);
    _world->AddPhaseHook(FramePhase::Input, [] { Input::BeginFrame(); });
    Gestures::Install(*_world);
    // Host messages arrive between frames, as in the player.
    InstallHostMessages(*_world);
    UseRendererMeshesForColliders();
    _audio = InstallAudio(*_world, /*nullDevice=*/true);
}

// The world ends first, while the engine it lived in still runs; the engine ends last, with
// everything the test left in it.
TestWorld::~TestWorld() {
    _world.reset();
}

void TestWorld::Step(int frames, float dt) {
    for (int i = 0; i < frames; ++i) _world->Frame(dt);
}

bool TestWorld::RunUntil(const std::function<bool()>& done, int maxFrames, float dt) {
    for (int i = 0; i < maxFrames; ++i) {
        _world->Frame(dt);
        if (done()) return true;
    }
    return false;
}

bool TestWorld::LoadScene(const std::string& name) {
    return SceneManager::LoadSceneImmediate(name);
}

ScriptDriver& TestWorld::driver() {
    if (!_driver)
        _driver = std::make_unique<ScriptDriver>(*_world, [this] {
            _world->Frame(kFrame);
            return true;
        });
    return *_driver;
}

void TestWorld::PressKey(KeyCode key) {
    Input::FeedKey(key, true);
    // Released before the frame after next, so the key is "down" in exactly one frame.
    _world->routines().Invoke([key] { Input::FeedKey(key, false); }, 0.0f, this, {});
}

}  // namespace engine
