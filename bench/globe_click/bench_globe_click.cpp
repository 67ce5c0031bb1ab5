// A tap on the globe scene with the packaged content and every marker created (null renderer:
// ray casts and the tap's handling are CPU work):
//   RaycastMarker   the main camera's ray through a country marker against every collider of
//                   the scene (markers, country outlines, the globe, the Moon); reports the
//                   number of colliders
//   RaycastOutline  the same through a country outline away from any marker: the ray reaches
//                   the outlines' triangles
//   TapMarker       the whole tap handler on a knowledge marker: ray, card, overlay cleared,
//                   pulse started; the card closed and a frame between taps, outside the timing
//   TapEmpty        the tap handler where the ray meets nothing (the list stays folded)
// Run: bench_globe_click [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AppComponents.h"
#include "app/content/SpriteID.h"
#include "app/globe/CamOp.h"
#include "app/globe/EarthClick.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "app/startup/HostBridge.h"
#include "app/ui/UIMain.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/net/WebClient.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/EventSystem.h"

using namespace engine;

namespace {

class Scene {
public:
    Scene() {
        Screen::width = 1280;
        Screen::height = 720;
        RegisterAppComponents();
        tw = std::make_unique<TestWorld>();
        ViewSettings::Current().contentBase = "";
        ViewSettings::Current().audioBase =
            "file://" + std::filesystem::absolute(Paths::Packaged("audioAndlrc")).lexically_normal().string();
        HostBridge::Install(std::make_shared<RecordingHostBridge>());
        InstallWebPump(tw->world());
        if (!tw->LoadScene("Earth1.1")) return;
        mm = MainManager::Instance;
        for (int i = 0; i < 5000 && mm && !mm->loadDone && !mm->loadFailed; ++i) tw->Step();
        if (!mm || !mm->loadDone) return;
        ui = UIMain::Instance;
        CamOp::Intance->IsModleContinuousRotate = false;
        // Animated markers get their tap area with their first frame.
        tw->Step(60);
        if (SceneObject* o = tw->world().Find("EarthClick")) click = o->GetComponent<EarthClick>();
        cam = Camera::main();
        // Out of the way: with the list expanded a tap would only fold it.
        ui->ShowPanelList(false, {}, 0);
        tw->Step(2);
    }
    ~Scene() {
        tw->world().DestroyAllRoots();
        tw.reset();
        WebClient::Default().CloseIdleConnections();
        HostBridge::Install(nullptr);
    }
    bool ok() const { return ui && click && cam; }

    bool Free(Vector2 p) const {
        std::vector<RaycastResult> hits;
        EventSystem::RaycastAll(&tw->world(), p, hits);
        return hits.empty() && p.x >= 0 && p.y >= 0 && p.x < float(Screen::width) && p.y < float(Screen::height);
    }
    // The screen point of a marker the camera sees first there and no UI covers.
    bool PointOf(SceneObject& o, Vector2& p) const {
        const Vector3 s = cam->WorldToScreenPoint(o.transform().position());
        p = {s.x, s.y};
        RaycastHit hit;
        return s.z > 0 && Free(p) && Physics::Raycast(cam->ScreenPointToRay(p), hit) && hit.gameObject() == &o;
    }
    template <class Accept>
    bool FindMarker(Accept accept, Vector2& p) const {
        for (const auto& group : mm->earthSprites)
            for (const auto& category : group)
                for (const auto& m : category)
                    if (m && accept(*m) && PointOf(*m, p)) return true;
        return false;
    }
    bool FindOutline(Vector2& p) const {
        SceneObject* gjxq = mm->earth->FindChild("Gjxq");
        for (int c = 0; c < gjxq->childCount(); ++c) {
            SceneObject* outline = gjxq->GetChild(c)->GetChild(0);
            const Mesh* mesh = outline->GetComponent<MeshRenderer>()->mesh.get();
            for (size_t i = 0; mesh && i + 2 < mesh->indices.size(); i += 3) {
                const Vector3 local = (mesh->vertices[mesh->indices[i]] + mesh->vertices[mesh->indices[i + 1]] +
                                       mesh->vertices[mesh->indices[i + 2]]) /
                                      3.0f;
                const Vector3 s = cam->WorldToScreenPoint(outline->transform().TransformPoint(local));
                p = {s.x, s.y};
                RaycastHit hit;
                if (s.z > 0 && Free(p) && Physics::Raycast(cam->ScreenPointToRay(p), hit) &&
                    hit.gameObject() == outline)
                    return true;
            }
        }
        return false;
    }
    bool FindEmpty(Vector2& p) const {
        for (float y = 60; y < float(Screen::height) - 60; y += 40)
            for (float x = 60; x < float(Screen::width) - 60; x += 40) {
                p = {x, y};
                if (Free(p) && !Physics::Raycast(cam->ScreenPointToRay(p))) return true;
            }
        return false;
    }

    std::unique_ptr<TestWorld> tw;
    MainManager* mm = nullptr;
    UIMain* ui = nullptr;
    EarthClick* click = nullptr;
    Camera* cam = nullptr;
};

void RaycastMarker(benchmark::State& state) {
    Scene s;
    if (!s.ok()) return state.SkipWithError("the globe scene did not load");
    Vector2 p;
    if (!s.FindMarker([](SceneObject& m) { return m.GetComponent<SpriteIDEarth>() != nullptr; }, p))
        return state.SkipWithError("no country marker in sight");
    RaycastHit hit;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Physics::Raycast(s.cam->ScreenPointToRay(p), hit));
    }
    int colliders = 0;
    for (Collider* c : Collider::All()) colliders += c->IsQueryable() ? 1 : 0;
    state.counters["colliders"] = colliders;
}
BENCHMARK(RaycastMarker)->Unit(benchmark::kMicrosecond);

void RaycastOutline(benchmark::State& state) {
    Scene s;
    if (!s.ok()) return state.SkipWithError("the globe scene did not load");
    Vector2 p;
    if (!s.FindOutline(p)) return state.SkipWithError("no country outline in sight");
    RaycastHit hit;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Physics::Raycast(s.cam->ScreenPointToRay(p), hit));
    }
}
BENCHMARK(RaycastOutline)->Unit(benchmark::kMicrosecond);

void TapMarker(benchmark::State& state) {
    Scene s;
    if (!s.ok()) return state.SkipWithError("the globe scene did not load");
    Vector2 p;
    if (!s.FindMarker([](SceneObject& m) { return m.GetComponent<SpriteID>() != nullptr; }, p))
        return state.SkipWithError("no knowledge marker in sight");
    for (auto _ : state) {
        s.click->OnTap(p);
        state.PauseTiming();
        // The card's backdrop would take the next tap: closed as a child closes it.
        if (!s.ui->panelTop->activeSelf()) state.SkipWithError("the tap opened no card");
        s.ui->panelTop->SetActive(false);
        s.tw->Step();
        state.ResumeTiming();
    }
}
BENCHMARK(TapMarker)->Unit(benchmark::kMicrosecond);

void TapEmpty(benchmark::State& state) {
    Scene s;
    if (!s.ok()) return state.SkipWithError("the globe scene did not load");
    Vector2 p;
    if (!s.FindEmpty(p)) return state.SkipWithError("no empty point on the screen");
    for (auto _ : state) s.click->OnTap(p);
}
BENCHMARK(TapEmpty)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
