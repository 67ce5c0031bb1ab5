#include "engine/scene/SceneManager.h"

#include <map>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/scene/SceneLoader.h"
#include "engine/tween/TweenManager.h"

namespace engine {
namespace {
std::string g_active;
std::string g_pending;
bool g_hasPending = false;
std::map<int, std::function<void(const std::string&)>> g_listeners;
int g_nextListener = 1;
std::function<void()> g_unloadHook;
}  // namespace

int Resources::unloadRequests = 0;

void Resources::SetUnloadUnusedAssetsHook(std::function<void()> fn) { g_unloadHook = std::move(fn); }

void Resources::UnloadUnusedAssets() {
    ++unloadRequests;
    Log::Info("Resources.UnloadUnusedAssets");
    if (g_unloadHook) g_unloadHook();
}

void SceneManager::LoadScene(const std::string& name) {
    g_pending = name;
    g_hasPending = true;
}

bool SceneManager::HasPendingLoad() { return g_hasPending; }

const std::string& SceneManager::GetActiveSceneName() { return g_active; }

bool SceneManager::LoadSceneImmediate(const std::string& name) {
    World* world = World::Current();
    if (!world) {
        Log::Error("LoadScene " + name + ": no world");
        return false;
    }
    std::string path = SceneLoader::ScenesFolder() + "/" + name + ".json";
    SceneFileResult r = SceneLoader::LoadSceneFile(path);
    if (!r.ok()) {
        Log::Error("LoadScene " + name + " failed: " + r.error);
        return false;
    }
    world->DestroyAllRoots();
    TweenManager::Default().KillAll(false);
    g_active = name;
    for (auto& root : r.roots) world->Attach(std::move(root));
    Log::Info("Scene \"" + name + "\" loaded");
    auto listeners = g_listeners;
    for (auto& [id, fn] : listeners) fn(name);
    return true;
}

int SceneManager::AddSceneLoadedListener(std::function<void(const std::string&)> fn) {
    int id = g_nextListener++;
    g_listeners[id] = std::move(fn);
    return id;
}

void SceneManager::RemoveSceneLoadedListener(int id) { g_listeners.erase(id); }

void SceneManager::Install(World& world) {
    world.AddPhaseHook(FramePhase::Tweens,
                       [] { TweenManager::Default().Step(Time::deltaTime, Time::unscaledDeltaTime); });
    world.AddPhaseHook(FramePhase::AfterFrame, [] {
        if (!g_hasPending) return;
        g_hasPending = false;
        LoadSceneImmediate(g_pending);
    });
}

void SceneManager::Reset() {
    g_active.clear();
    g_pending.clear();
    g_hasPending = false;
    g_listeners.clear();
}

}  // namespace engine
