#pragma once
// Scene switching by name, in single mode: the current scene's objects are destroyed and the
// new file's objects take their place at the end of the frame. A file that fails to load is
// reported and the current scene stays.
#include <functional>
#include <string>

namespace engine {

class World;

class SceneManager {
public:
    // Asks for the switch; it happens after the frame's deferred destroys.
    static void LoadScene(const std::string& name);
    // Loads now; for start-up and tests, never from inside a frame.
    static bool LoadSceneImmediate(const std::string& name);
    static const std::string& GetActiveSceneName();
    static bool HasPendingLoad();

    // Runs after each successful load with the scene's name.
    static int AddSceneLoadedListener(std::function<void(const std::string&)> fn);
    static void RemoveSceneLoadedListener(int id);

    // Installs the frame hooks of the standard engine modules on a world: tween stepping and
    // the pending scene load.
    static void Install(World& world);
};

// Releases loaded assets that nothing references any more; the asset system sets the hook.
struct Resources {
    static void SetUnloadUnusedAssetsHook(std::function<void()> fn);
    static void UnloadUnusedAssets();
    static int UnloadRequests();  // how many times it was asked, for tests and diagnostics
};

}  // namespace engine
