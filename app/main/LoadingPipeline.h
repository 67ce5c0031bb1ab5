#pragma once
// What the globe scene loads before it comes alive, in its fixed order: the globe's scene
// contract, the host's "view is up", the globe textures, the atlases, every marker, the routes,
// the lists, the label materials; then the globe turns, the menus and the sound switches start
// and the download screen goes. A tracked load that fails ends the run with the download
// screen's failure view. The content update that may run first (the update list, its bundles)
// lives here too.
//
// Lifetime: made inside one of the main controller's routines (MainManager::Load, DoUpdate)
// and living in that routine's frame, so it ends with the routine; the routine belongs to the
// controller, which therefore outlives it. Everything it loads or creates is kept in the
// controller's fields, never here: the pipeline holds no state of its own beyond the reference.
//
// Nothing here throws: a step that cannot go on logs why and returns, and the run decides
// from the step's result whether it continues.
#include <cstdint>
#include <string>

#include "engine/assets/Handle.h"
#include "engine/routine/Routine.h"

class MainManager;

namespace engine {
class SceneObject;
}

namespace Entities {
struct AllData;
struct Root;
}  // namespace Entities

class LoadingPipeline {
public:
    explicit LoadingPipeline(MainManager& mm) : _mm(mm) {}

    // The whole load; the controller's loadStep, loadFailed and loadDone tell how it went.
    engine::Routine Run();

    // Reads the configuration texts into the documents and the update list from the catalog;
    // false after logging the first that is missing or does not decode (the documents read
    // before it keep their new values).
    bool ReadUpdateList();
    // Downloads the changed bundles of the update list, dropping the keys with nothing to
    // download; false when a download fails.
    engine::Routine DownloadUpdates(bool& ok);

private:
    // False, with the failure view shown, when the scene has no globe.
    bool BindScene();
    // The waiting rule of the five tracked loads; false when the run must end.
    engine::Routine WaitTracked(engine::Handle<void> handle, std::string key, int step, bool& ok);
    // The untracked loads: awaited, their fraction logged while they run.
    engine::Routine WaitUntracked(engine::Handle<void> handle);
    void CreateCountryMarkers(engine::SceneObject* parent);
    void CreateItemMarkers(int group, const Entities::Root& root, int firstCategory, engine::SceneObject* parent);
    // Starts an animated marker's frames; the reason it could not, or empty.
    std::string Animate(engine::SceneObject& marker, const Entities::AllData& item, int group);
    void LoadRoutes();
    void ComeAlive();

    MainManager& _mm;
};
