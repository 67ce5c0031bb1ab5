/*
 * Scene switching is split in two: a request only stores a name, and the AfterFrame hook set up by
 * Install later performs the load. The load swaps the world's roots, then tells the listeners. The
 * bookkeeping is held per engine as a service, so the static methods act on whichever engine is
 * current.
 */
#include "engine/scene/SceneManager.h"

#include <map>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/scene/SceneLoader.h"
#include "engine/tween/TweenManager.h"

namespace engine {
namespace {
// The engine's scene bookkeeping: the scene shown, the one asked for, who is told of a change.
struct SceneState {
    std::string active;
    std::string pending;
    bool hasPending = false;
    std::map<int, std::function<void(const std::string&)>> listeners;
    int nextListener = 1;
    std::function<void()> unloadHook;
    int unloadRequests = 0;
};

SceneState& State() {
    return Engine::Current().Service<SceneState>();
}
}  // namespace

int Resources::UnloadRequests() {
    return State().unloadRequests;
}

void Resources::SetUnloadUnusedAssetsHook(std::function<void()> fn) {
    State().unloadHook = std::move(fn);
}

void Resources::UnloadUnusedAssets() {
    ++State().unloadRequests;
    Log::Info("Resources.UnloadUnusedAssets");
    if (State().unloadHook) State().unloadHook();
}

// A second request before the hook runs replaces the first; only the last name is loaded.
void SceneManager::LoadScene(const std::string& name) {
    State().pending = name;
    State().hasPending = true;
}

bool SceneManager::HasPendingLoad() {
    return State().hasPending;
}

const std::string& SceneManager::GetActiveSceneName() {
    return State().active;
}

bool SceneManager::LoadSceneImmediate(const std::string& name) {
    World* world = World::Current();
    if (!world) {
        Log::Error("LoadScene " + name + ": no world");
        return false;
    }
    std::string path = SceneLoader::ScenesFolder() + "/" + name + ".json";
    // The file is read in full before anything is destroyed, so the early return below leaves the
    // running scene untouched.
    SceneFileResult r = SceneLoader::LoadSceneFile(path);
    if (!r.ok()) {
        Log::Error("LoadScene " + name + " failed: " + r.error);
        return false;
    }
    world->DestroyAllRoots();
    TweenManager::Default().KillAll(false);
    State().active = name;
    for (auto& root : r.roots) world->Attach(std::move(root));
    Log::Info("Scene \"" + name + "\" loaded");
    // Iterating a copy lets a listener add or remove listeners; one removed during this round is
    // still called.
    auto listeners = State().listeners;
    for (auto& [id, fn] : listeners) fn(name);
    return true;
}

int SceneManager::AddSceneLoadedListener(std::function<void(const std::string&)> fn) {
    // Ids count up and are not reused, so a stale id cannot remove a newer listener.
    int id = State().nextListener++;
    State().listeners[id] = std::move(fn);
    return id;
}

void SceneManager::RemoveSceneLoadedListener(int id) {
    State().listeners.erase(id);
}

void SceneManager::Install(World& world) {
    world.AddPhaseHook(
        FramePhase::Tweens, [] { TweenManager::Default().Step(Time::deltaTime, Time::unscaledDeltaTime); },
        [] { return TweenManager::Default().ActiveCount() > 0 ? 0.0 : kNoFrameNeeded; });
    world.AddPhaseHook(
        FramePhase::AfterFrame,
        [] {
            if (!State().hasPending) return;
            // Cleared before loading, so a file that fails is not retried every frame.
            State().hasPending = false;
            LoadSceneImmediate(State().pending);
        },
        [] { return State().hasPending ? 0.0 : kNoFrameNeeded; });
}

}  // namespace engine
