// The globe scene's update with 1,000 sprite markers, no drawing: the globe camera spins the
// globe, every marker faces the camera, and a pinch zoom rescales every marker through the
// camera's path-position notice, as the main controller does.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/globe/CamOp.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/CameraPathRig.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {

// Times one world step of a globe covered in sprite markers, with and without a pinch in progress.
// The scene constructor wires a camera path, a dolly rig, the camera controller and the markers,
// then runs one untimed step. In each step the markers turn to the camera in LateUpdate, after the
// ordinary updates, and a path notice from the controller rewrites every marker's scale. That
// handler holds the scene's address, so the scene must not move while the controller can fire.
struct FaceCameraSprite : Behaviour {
    Ref<Transform> camera;
    void LateUpdate() override {
        if (camera) transform().LookAt(camera->position());
    }
};

Vector3 SpherePoint(int i, int n, float r) {
    // Heights fall in equal steps, and the half step keeps points off the poles: with n = 1000, y
    // runs from 0.999 to -0.999. For i from 0 to n - 1 the square root below therefore gets a
    // positive number.
    const float y = 1.0f - 2.0f * (float(i) + 0.5f) / float(n);
    const float ring = std::sqrt(1.0f - y * y);
    const float a = float(i) * 2.39996323f;
    return Vector3(std::cos(a) * ring, y, std::sin(a) * ring) * r;
}

struct GlobeScene {
    TestWorld tw;
    CamOp* cam = nullptr;
    std::vector<Transform*> markers;

    explicit GlobeScene(int n) {
        SceneObject* path = tw.world().CreateObject("CameraPath");
        auto* smooth = path->AddComponent<SmoothPath>();
        // Eleven evenly spaced points lead from (0, 6, -60) down and in to (0, 1, -16).
        for (int i = 0; i <= 10; ++i) smooth->waypoints.push_back({0, 6 - i * 0.5f, -60 + i * 4.4f});
        SceneObject* pivot = tw.world().CreateObject("EarthPivot");
        SceneObject* earth = tw.world().CreateObject("Earth", pivot);
        SceneObject* rig = tw.world().CreateObject("CM vcam");
        rig->AddComponent<PathDolly>()->path = smooth;
        rig->AddComponent<VirtualCamera>()->lookAt = &pivot->transform();
        SceneObject* camera = tw.world().CreateObject("Main Camera");
        camera->AddComponent<CameraDirector>();

        SceneObject* holder = tw.world().CreateObject("CamOp");
        // The object stays inactive while the component is added and its references are filled in,
        // so it becomes active only once they are all set.
        holder->SetActive(false);
        cam = holder->AddComponent<CamOp>();
        cam->cvc = rig->GetComponent<VirtualCamera>();
        cam->csp = smooth;
        cam->_transEarth = &earth->transform();
        cam->IsModleContinuousRotate = true;
        holder->SetActive(true);

        auto sprite = Sprite::Create(Texture::White());
        SceneObject* img = tw.world().CreateObject("Img", earth);
        for (int i = 0; i < n; ++i) {
            SceneObject* o = tw.world().CreateObject("marker" + std::to_string(i), img);
            o->transform().localPosition = SpherePoint(i, n, 10.11f);
            o->AddComponent<SpriteRenderer>()->sprite = sprite;
            auto* box = o->AddComponent<BoxCollider>();
            box->size = {7, 4, 0.02f};
            box->center = {0, 2, 0};
            o->AddComponent<FaceCameraSprite>()->camera = &camera->transform();
            // Raw pointers are enough because no marker is destroyed while the scene is in use.
            markers.push_back(&o->transform());
        }
        // The main controller's zoom handler: marker scale follows the zoom.
        cam->onPathChanged.Add([this](float, float) {
            // The factor is worked out once per notice and shared by all markers. Negating it for
            // x mirrors the sprite left to right.
            const float k = cam->GetLerpF(0.12f, 0.05f);
            for (Transform* m : markers) m->localScale = {-k, k, 1};
        });
        tw.Step();
    }
};

void BM_SceneUpdate_Sprites(benchmark::State& state) {
    GlobeScene scene(int(state.range(0)));
    for (auto _ : state) scene.tw.Step();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SceneUpdate_Sprites)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Every frame a wheel step of zoom, alternating in and out: each one rescales every marker.
void BM_SceneUpdate_SpritesWhilePinching(benchmark::State& state) {
    GlobeScene scene(int(state.range(0)));
    scene.cam->SetPathPos(5);
    bool in = true;
    for (auto _ : state) {
        // Fed before the step that is to handle it. The two factors multiply to 1, so each pair of
        // frames cancels out and the zoom does not drift towards an end of the path.
        Input::FeedPinch(in ? 1.05f : 1.0f / 1.05f);
        in = !in;
        scene.tw.Step();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SceneUpdate_SpritesWhilePinching)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
